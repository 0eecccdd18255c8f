#!/usr/bin/python3
"""Checks the winget and Scoop manifests of a site that publish.sh made
against the Windows ZIP that they install.

Each manifest is validated with Debian's python3-jsonschema against its
owner's published schema, in the folder --schemas names (winget's of the
manifest's own ManifestVersion); where a schema is absent the check says so
and goes on with what the release relies on. winget: the version,
defaultLocale and installer manifests of VERSION, in winget/VERSION/, of one
package identifier and of that version, with release notes; a ZIP with a
portable program in it, whose RelativeFilePath names the ZIP's program;
InstallerSha256 the ZIP's SHA-256; InstallerUrl the ZIP's, in its version's
folder below the release address. Scoop: the same version, URL and hash;
extract_dir the ZIP's top folder and bin the program below it; no checkver
or autoupdate, as the manifest at its address is the newest itself.

Needs Debian's python3-yaml and python3-jsonschema, hence /usr/bin/python3.

usage: check_manifests.py SITE VERSION ZIP --release-url URL --schemas FOLDER
"""
import argparse
import hashlib
import json
import os
import re
import sys
import zipfile

import yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_spdx import schema_faults  # noqa: E402


def check(site, version, zip_path, release_url, schemas):
    faults = []
    fault = faults.append
    zip_name = os.path.basename(zip_path)
    with open(zip_path, "rb") as stream:
        sha256 = hashlib.sha256(stream.read()).hexdigest()
    with zipfile.ZipFile(zip_path) as archive:
        programs = [n for n in archive.namelist() if re.fullmatch(r"[^/]+/bin/[^/]+\.exe", n)]
    if len(programs) != 1:
        return [f"{zip_name}: {len(programs)} programs under bin/, not one"]
    program = programs[0]
    zip_url = f"{release_url.rstrip('/')}/{version}/{zip_name}"

    manifests = {}
    folder = os.path.join(site, "winget", version)
    if not os.path.isdir(folder):
        return [f"winget: no folder {folder} of version {version}"]
    for entry in sorted(os.listdir(folder)):
        with open(os.path.join(folder, entry), encoding="utf-8") as stream:
            manifest = yaml.safe_load(stream)
        kind = manifest.get("ManifestType")
        if kind in manifests:
            fault(f"winget: two {kind} manifests")
        manifests[kind] = manifest
        faults += schema_faults(manifest, schemas,
                                f"manifest.{kind}.{manifest.get('ManifestVersion')}.json",
                                f"winget {entry}")
    kinds = ["defaultLocale", "installer", "version"]
    if sorted(manifests, key=str) != kinds:
        return faults + [f"winget: manifests {sorted(manifests, key=str)}, not {kinds}"]
    for kind, manifest in manifests.items():
        if manifest.get("PackageIdentifier") != manifests["version"].get("PackageIdentifier"):
            fault(f"winget {kind}: another PackageIdentifier")
        if manifest.get("PackageVersion") != version:
            fault(f"winget {kind}: PackageVersion {manifest.get('PackageVersion')!r}, not {version}")
    if not manifests["defaultLocale"].get("ReleaseNotes"):
        fault("winget: no ReleaseNotes")
    installer = manifests["installer"]
    if installer.get("InstallerType") != "zip" or installer.get("NestedInstallerType") != "portable":
        fault("winget: not a zip with a portable program in it")
    nested = installer.get("NestedInstallerFiles") or []
    paths = [str(item.get("RelativeFilePath", "")).replace("\\", "/") for item in nested]
    if paths != [program]:
        fault(f"winget: NestedInstallerFiles {paths}, the ZIP's program is {program}")
    installers = installer.get("Installers") or []
    if len(installers) != 1:
        return faults + [f"winget: {len(installers)} installers, not one"]
    if str(installers[0].get("InstallerSha256", "")).lower() != sha256:
        fault(f"winget: InstallerSha256 is not the ZIP's ({sha256})")
    if installers[0].get("InstallerUrl") != zip_url:
        fault(f"winget: InstallerUrl {installers[0].get('InstallerUrl')!r}, not {zip_url}")

    with open(os.path.join(site, "scoop", "temperature-report.json"), encoding="utf-8") as stream:
        scoop = json.load(stream)
    faults += schema_faults(scoop, schemas, "scoop-schema.json", "scoop")
    if scoop.get("version") != version:
        fault(f"scoop: version {scoop.get('version')!r}, not {version}")
    for field in ("checkver", "autoupdate"):
        if field in scoop:
            fault(f"scoop: {field}, which would read the manifest it is in")
    bits = (scoop.get("architecture") or {}).get("64bit") or {}
    if str(bits.get("hash", "")).lower() != sha256:
        fault("scoop: hash is not the ZIP's")
    if bits.get("url") != zip_url:
        fault(f"scoop: url {bits.get('url')!r}, not {zip_url}")
    if f"{bits.get('extract_dir')}/{str(scoop.get('bin')).replace(chr(92), '/')}" != program:
        fault(f"scoop: bin {scoop.get('bin')!r} below extract_dir is not the ZIP's program {program}")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site")
    parser.add_argument("version")
    parser.add_argument("zip")
    parser.add_argument("--release-url", required=True)
    parser.add_argument("--schemas", required=True, help="the folder of the published schemas")
    args = parser.parse_args()
    faults = check(args.site, args.version, args.zip, args.release_url, args.schemas)
    for text in faults:
        print(f"{args.site}: {text}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
