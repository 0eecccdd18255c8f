#!/usr/bin/python3
"""Checks the winget and Scoop manifests that repositories.sh wrote against
the Windows ZIP that they install.

winget (schema 1.10.0): the version, defaultLocale and installer manifests,
each with the fields that its schema requires, of one package identifier
and version; the version is the ZIP's; InstallerType zip with a portable
nested installer; InstallerSha256 is the ZIP's SHA-256; the nested file's
RelativeFilePath names the program in the ZIP, with a command alias; the
URL is the ZIP's, below the release URL, in its version's folder. Scoop:
the same version, URL and hash; extract_dir is the ZIP's top folder and bin
the program below it; checkver and autoupdate there, and autoupdate, given
this version, gives this URL. And the program's own version resource says
the same version.

Needs Debian's python3-yaml and python3-pefile, hence /usr/bin/python3.

usage: check_manifests.py REPO ZIP [--release-url URL]
"""
import argparse
import hashlib
import json
import os
import re
import sys
import tempfile
import zipfile

import yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_version_resource import faults_of as resource_faults  # noqa: E402

IDENTIFIER = re.compile(r'^[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}$')
REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType",
                "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher",
                      "PackageName", "License", "ShortDescription", "ManifestType",
                      "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType",
                  "ManifestVersion"],
}


def check(repo, zip_path, release_url):
    faults = []
    fault = faults.append
    zip_name = os.path.basename(zip_path)
    found = re.fullmatch(r"temperature-report-(.+)-win64\.zip", zip_name)
    if not found:
        return [f"{zip_name} is not named as the release names the Windows ZIP"]
    version = found.group(1)
    with open(zip_path, "rb") as stream:
        sha256 = hashlib.sha256(stream.read()).hexdigest()
    with zipfile.ZipFile(zip_path) as archive:
        names = archive.namelist()
        programs = [n for n in names if re.fullmatch(r"[^/]+/bin/[^/]+\.exe", n)]
        if len(programs) != 1:
            return [f"{zip_name}: {len(programs)} programs under bin/, not one"]
        program = programs[0]
        with tempfile.TemporaryDirectory() as scratch:
            extracted = archive.extract(program, scratch)
            for text in resource_faults(extracted, version, os.path.basename(program)):
                fault(f"the program in the ZIP: {text}")
    zip_url = f"{release_url.rstrip('/')}/{version}/{zip_name}"

    manifests = {}
    folder = os.path.join(repo, "winget")
    for entry in sorted(os.listdir(folder)):
        with open(os.path.join(folder, entry), encoding="utf-8") as stream:
            manifest = yaml.safe_load(stream)
        kind = manifest.get("ManifestType")
        if kind in manifests:
            fault(f"winget: two {kind} manifests")
        manifests[kind] = manifest
        for field in REQUIRED.get(kind, []):
            if manifest.get(field) in (None, "", []):
                fault(f"winget {entry}: no {field}")
        if manifest.get("ManifestVersion") != "1.10.0":
            fault(f"winget {entry}: ManifestVersion {manifest.get('ManifestVersion')!r}")
    if sorted(manifests) != sorted(REQUIRED):
        return faults + [f"winget: manifests {sorted(manifests, key=str)}, not {sorted(REQUIRED)}"]
    for kind, manifest in manifests.items():
        if not IDENTIFIER.match(str(manifest["PackageIdentifier"])):
            fault(f"winget {kind}: PackageIdentifier {manifest['PackageIdentifier']!r}")
        if manifest["PackageIdentifier"] != manifests["version"]["PackageIdentifier"]:
            fault(f"winget {kind}: another PackageIdentifier")
        if manifest["PackageVersion"] != version:
            fault(f"winget {kind}: PackageVersion {manifest['PackageVersion']!r}, the ZIP's is {version}")
    if manifests["version"]["DefaultLocale"] != manifests["defaultLocale"]["PackageLocale"]:
        fault("winget: DefaultLocale is not the defaultLocale manifest's PackageLocale")
    installer = manifests["installer"]
    if installer.get("InstallerType") != "zip" or installer.get("NestedInstallerType") != "portable":
        fault("winget: not a zip with a portable program in it")
    nested = installer.get("NestedInstallerFiles") or []
    paths = [str(item.get("RelativeFilePath", "")).replace("\\", "/") for item in nested]
    if paths != [program]:
        fault(f"winget: NestedInstallerFiles {paths}, the ZIP's program is {program}")
    if not all(item.get("PortableCommandAlias") for item in nested):
        fault("winget: no PortableCommandAlias")
    installers = installer.get("Installers") or []
    if len(installers) != 1:
        return faults + [f"winget: {len(installers)} installers, not one"]
    if installers[0].get("Architecture") != "x64":
        fault(f"winget: Architecture {installers[0].get('Architecture')!r}")
    if str(installers[0].get("InstallerSha256", "")).lower() != sha256:
        fault(f"winget: InstallerSha256 is not the ZIP's ({sha256})")
    if installers[0].get("InstallerUrl") != zip_url:
        fault(f"winget: InstallerUrl {installers[0].get('InstallerUrl')!r}, not {zip_url}")

    with open(os.path.join(repo, "scoop", "temperature-report.json"), encoding="utf-8") as stream:
        scoop = json.load(stream)
    for field in ("version", "description", "homepage", "license", "architecture", "bin",
                  "checkver", "autoupdate"):
        if not scoop.get(field):
            fault(f"scoop: no {field}")
    if scoop.get("version") != version:
        fault(f"scoop: version {scoop.get('version')!r}, the ZIP's is {version}")
    bits = (scoop.get("architecture") or {}).get("64bit") or {}
    if bits.get("hash", "").lower() != sha256:
        fault("scoop: hash is not the ZIP's")
    if bits.get("url") != zip_url:
        fault(f"scoop: url {bits.get('url')!r}, not {zip_url}")
    top = program.split("/")[0]
    if bits.get("extract_dir") != top:
        fault(f"scoop: extract_dir {bits.get('extract_dir')!r}, the ZIP's top folder is {top}")
    binary = scoop.get("bin")
    binary = binary if isinstance(binary, str) else (binary or [""])[0]
    if f"{bits.get('extract_dir')}/{str(binary).replace(chr(92), '/')}" != program:
        fault(f"scoop: bin {binary!r} below extract_dir is not the ZIP's program {program}")
    later = ((scoop.get("autoupdate") or {}).get("architecture") or {}).get("64bit") or {}
    if str(later.get("url", "")).replace("$version", version) != zip_url:
        fault("scoop: autoupdate's url, given this version, is not this one's")
    if str(later.get("extract_dir", "")).replace("$version", version) != top:
        fault("scoop: autoupdate's extract_dir, given this version, is not this one's")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("repo")
    parser.add_argument("zip")
    parser.add_argument("--release-url", default=os.environ.get(
        "TEMPERATURE_REPORT_RELEASE_URL", "https://temperature-report.example/releases"))
    args = parser.parse_args()
    faults = check(args.repo, args.zip, args.release_url)
    for text in faults:
        print(f"{args.repo}: {text}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
