# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Checks the winget and Scoop manifests of a site that publish.sh made
against the Windows files that they install.

Each manifest is validated with Debian's python3-jsonschema against its
owner's published schema, in the folder --schemas names (winget's of the
manifest's own ManifestVersion); where a schema is absent the check says so
and goes on with what the release relies on, but fails under CI (where CI is
set). winget, as its community repository's validation takes a version's
manifests: in manifests/<letter>/<publisher>/<package>/<version>/, the
letter the identifier's first, lower case, and the folders its parts; that
folder holding the three files alone, each named by the identifier and its
kind (the locale's by its PackageLocale, the version's DefaultLocale), each
headed by the comment that names its schema, all of one ManifestVersion;
each installer's address HTTPS; no two installers of the same
architecture, type and scope; the MSI's AppsAndFeaturesEntries its
UpgradeCode alone, which winget cannot read elsewhere. And: the version,
defaultLocale and installer manifests of VERSION, in the site's folder
that release.declaration names, of one
package identifier, whose first part is the Publisher's name, and of that
version; the fields that a user and a reviewer look for; release notes as
flowing text, and their address, the version's section of the front page;
each ZIP's portable program, of its Windows processor (the one whose name
release.json gives the ZIP), whose RelativeFilePath names the ZIP's program,
and, given --msi, the MSI with its ProductCode and UpgradeCode; each
installer's SHA-256 its file's, and its address in its version's folder
below the release address (winget's schema takes no file: address: with
--follow, winget's are left out). Scoop: the same version, and for each
ZIP its architecture's URL and hash, extract_dir the ZIP's top folder and
bin the program below it; checkver and
autoupdate, which a bucket's copy follows the site by. With --follow, what
they find is fetched as Scoop fetches it: the newest version from
checkver's address, which must be VERSION, and each ZIP and its hash in
SHA256SUMS from autoupdate's addresses with that version in them.

Needs Debian's python3-yaml and python3-jsonschema, hence /usr/bin/python3.

usage: python3 -m release check-manifests SITE VERSION ZIP... [--msi MSI] --release-url URL --schemas FOLDER [--follow]
"""
import argparse
import hashlib
import json
import os
import re
import subprocess
import sys
import urllib.request
import zipfile

import yaml

from release import declaration as release
from release.check_spdx import schema_faults

WINGET_SUFFIXES = {"version": "", "installer": ".installer"}


def schema_checked(instance, schemas, name, where):
    """The schema's faults; under CI, an absent schema is one."""
    if os.environ.get("CI") and not os.path.exists(os.path.join(schemas, name)):
        return [f"{where}: no schema {name} in {schemas}, which CI must have"]
    return schema_faults(instance, schemas, name, where)


def sha256_of(path):
    with open(path, "rb") as stream:
        return hashlib.sha256(stream.read()).hexdigest()


def check(site, version, zip_paths, msi_path, release_url, schemas, follow):
    """Each ZIP as the manifests must install it: (its Windows processor,
    path, SHA-256, address, program), then the manifests' faults."""
    zips = []
    for zip_path in zip_paths:
        zip_name = os.path.basename(zip_path)
        of = [processor for processor in release.WINDOWS
              if release.file_name("zip", version, processor) == zip_name]
        if len(of) != 1:
            return [f"{zip_name}: the ZIP of no Windows processor of release.json"]
        with zipfile.ZipFile(zip_path) as archive:
            programs = [n for n in archive.namelist() if re.fullmatch(r"[^/]+/bin/[^/]+\.exe", n)]
        if len(programs) != 1:
            return [f"{zip_name}: {len(programs)} programs under bin/, not one"]
        zips.append((of[0], zip_path, sha256_of(zip_path),
                     f"{release_url.rstrip('/')}/{version}/{zip_name}", programs[0]))
    faults = []
    if not follow:
        faults += winget_faults(site, version, zips, msi_path, release_url, schemas)
    faults += scoop_faults(site, version, zips, schemas)
    if follow and not faults:
        faults += followed(site, version, zips)
    return faults


def winget_faults(site, version, zips, msi_path, release_url, schemas):
    faults = []
    fault = faults.append
    manifests = {}
    folder = os.path.join(site, release.winget_folder(version))
    if not os.path.isdir(folder):
        return [f"winget: no folder {folder} of version {version}"]
    names = {}
    for entry in sorted(os.listdir(folder)):
        with open(os.path.join(folder, entry), encoding="utf-8") as stream:
            text = stream.read()
        manifest = yaml.safe_load(text)
        if not isinstance(manifest, dict):
            fault(f"winget {entry}: not a manifest")
            continue
        kind = manifest.get("ManifestType")
        if kind in manifests:
            fault(f"winget: two {kind} manifests")
        manifests[kind] = manifest
        names[kind] = entry
        schema = f"manifest.{kind}.{manifest.get('ManifestVersion')}"
        if text.split("\n", 1)[0] != f"# yaml-language-server: $schema=https://aka.ms/winget-{schema}.schema.json":
            fault(f"winget {entry}: its first line does not name the schema {schema}")
        faults += schema_checked(manifest, schemas, f"{schema}.json", f"winget {entry}")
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
    identifier = str(manifests["version"].get("PackageIdentifier", ""))
    locale = manifests["defaultLocale"]
    # The community repository's layout, from the manifests' own identifier.
    layout = ["manifests", identifier[:1].lower(), *identifier.split("."), version]
    where = os.path.relpath(folder, os.path.join(site, "winget")).split(os.sep)
    if where != layout:
        fault(f"winget: the manifests are in {'/'.join(where)}, not {'/'.join(layout)}")
    if locale.get("PackageLocale") != manifests["version"].get("DefaultLocale"):
        fault(f"winget: DefaultLocale {manifests['version'].get('DefaultLocale')!r}, "
              f"the locale manifest's is {locale.get('PackageLocale')!r}")
    expected_names = {kind: f"{identifier}{suffix}.yaml" for kind, suffix in WINGET_SUFFIXES.items()}
    expected_names["defaultLocale"] = f"{identifier}.locale.{locale.get('PackageLocale')}.yaml"
    if names != expected_names:
        fault(f"winget: files {sorted(names.values())}, not {sorted(expected_names.values())}")
    if len({manifest.get("ManifestVersion") for manifest in manifests.values()}) != 1:
        fault("winget: the manifests are of more than one ManifestVersion")
    words = re.sub(r"^the ", "", str(locale.get("Publisher", ""))).lower()
    if identifier.split(".")[0].lower() != re.sub(r"[^a-z0-9]", "", words):
        fault(f"winget: identifier {identifier!r} is not of Publisher {locale.get('Publisher')!r}")
    for field in ("Description", "Tags", "Moniker", "LicenseUrl", "PublisherUrl", "ReleaseNotesUrl"):
        if not locale.get(field):
            fault(f"winget: no {field}")
    if any(line[:1].isspace() for line in str(locale.get("ReleaseNotes")).splitlines()):
        fault("winget: ReleaseNotes breaks its sentences across lines")
    notes_url = f"{release_url.rstrip('/')}/{version}.html"
    if locale.get("ReleaseNotesUrl") != notes_url:
        fault(f"winget: ReleaseNotesUrl {locale.get('ReleaseNotesUrl')!r}, not {notes_url}")
    # A site with its pages written has the version's, where ReleaseNotesUrl points.
    if os.path.exists(os.path.join(site, "index.html")) and not os.path.exists(os.path.join(site, f"{version}.html")):
        fault(f"winget: the site has no page of {version}, where ReleaseNotesUrl points")

    installers = manifests["installer"].get("Installers") or []
    for item in installers:
        if not str(item.get("InstallerUrl", "")).startswith("https://"):
            fault(f"winget: InstallerUrl {item.get('InstallerUrl')!r} is not HTTPS")
    kinds_of = [(item.get("Architecture"), item.get("InstallerType"), item.get("Scope")) for item in installers]
    if len(set(kinds_of)) != len(kinds_of):
        fault(f"winget: two installers of the same architecture, type and scope: {kinds_of}")
    by_type = {(item.get("InstallerType"), item.get("Architecture")): item for item in installers}
    expected = [("zip", processor["architecture"]) for processor, *_ in zips]
    if msi_path:
        msi_architecture = [entry["msi_architecture"] for entry in release.WINDOWS if entry["msi_architecture"]]
        expected.append(("wix", msi_architecture[0] if len(msi_architecture) == 1 else None))
    if sorted(by_type, key=str) != sorted(expected, key=str) or len(installers) != len(expected):
        return faults + [f"winget: installers {[(i.get('InstallerType'), i.get('Architecture')) for i in installers]}, "
                         f"not {expected}"]
    files = [(by_type[("wix", expected[-1][1])], msi_path)] if msi_path else []
    for processor, zip_path, _, _, program in zips:
        portable = by_type[("zip", processor["architecture"])]
        files.append((portable, zip_path))
        if portable.get("NestedInstallerType") != "portable":
            fault(f"winget: the {processor['architecture']} ZIP holds no portable program")
        nested = portable.get("NestedInstallerFiles") or []
        paths = [str(item.get("RelativeFilePath", "")).replace("\\", "/") for item in nested]
        if paths != [program]:
            fault(f"winget: NestedInstallerFiles {paths}, the {processor['architecture']} ZIP's program is {program}")
    for item, path in files:
        url = f"{release_url.rstrip('/')}/{version}/{os.path.basename(path)}"
        if str(item.get("InstallerSha256", "")).lower() != sha256_of(path):
            fault(f"winget: InstallerSha256 is not {os.path.basename(path)}'s")
        if item.get("InstallerUrl") != url:
            fault(f"winget: InstallerUrl {item.get('InstallerUrl')!r}, not {url}")
    if msi_path:
        table = subprocess.run(["msiinfo", "export", msi_path, "Property"], check=True,
                               capture_output=True, text=True).stdout
        properties = dict(line.split("\t", 1) for line in table.splitlines() if "\t" in line)
        wix = by_type[("wix", expected[-1][1])]
        entries = wix.get("AppsAndFeaturesEntries")
        if wix.get("ProductCode") != properties.get("ProductCode"):
            fault(f"winget: ProductCode {wix.get('ProductCode')!r}, the MSI's is {properties.get('ProductCode')!r}")
        wanted = [{"UpgradeCode": properties.get("UpgradeCode")}]
        if entries != wanted:
            fault(f"winget: AppsAndFeaturesEntries {entries!r}, not the MSI's UpgradeCode alone: {wanted!r}")
    return faults


def scoop_faults(site, version, zips, schemas):
    faults = []
    fault = faults.append
    with open(os.path.join(site, "scoop", f"{release.PACKAGE}.json"), encoding="utf-8") as stream:
        scoop = json.load(stream)
    faults += schema_checked(scoop, schemas, "scoop-schema.json", "scoop")
    if scoop.get("version") != version:
        fault(f"scoop: version {scoop.get('version')!r}, not {version}")
    for field in ("checkver", "autoupdate"):
        if field not in scoop:
            fault(f"scoop: no {field}, which a bucket's copy follows the site by")
    architectures = scoop.get("architecture") or {}
    if sorted(architectures) != sorted(processor["scoop"] for processor, *_ in zips):
        fault(f"scoop: architectures {sorted(architectures)}, not those of the ZIPs")
    for processor, _, sha256, zip_url, program in zips:
        bits = architectures.get(processor["scoop"]) or {}
        if str(bits.get("hash", "")).lower() != sha256:
            fault(f"scoop: {processor['scoop']}'s hash is not its ZIP's")
        if bits.get("url") != zip_url:
            fault(f"scoop: {processor['scoop']}'s url {bits.get('url')!r}, not {zip_url}")
        if f"{bits.get('extract_dir')}/{str(scoop.get('bin')).replace(chr(92), '/')}" != program:
            fault(f"scoop: bin {scoop.get('bin')!r} below {processor['scoop']}'s extract_dir is not the ZIP's "
                  f"program {program}")
    return faults


def followed(site, version, zips):
    """What a bucket's copy of the site's Scoop manifest finds, as Scoop
    finds it: the newest version at checkver's address, and autoupdate's ZIP
    and its hash with that version in them."""
    with open(os.path.join(site, "scoop", f"{release.PACKAGE}.json"), encoding="utf-8") as stream:
        scoop = json.load(stream)
    try:
        return [fault for processor, _, sha256, _, _ in zips
                for fault in follow_faults(scoop, version, processor["scoop"], sha256)]
    except OSError as error:  # urllib's URLError among them
        return [f"scoop: following checkver and autoupdate: {error}"]


def follow_faults(scoop, version, architecture, sha256):
    faults = []
    checkver = scoop["checkver"]
    found = json.load(urllib.request.urlopen(checkver["url"]))
    for part in checkver.get("jsonpath", "$").split(".")[1:]:
        found = found[part]
    if found != version:
        return [f"scoop: checkver finds {found!r}, not the newest version, {version}"]
    update = scoop["autoupdate"]["architecture"][architecture]
    url = update["url"].replace("$version", found)
    if update.get("extract_dir", "").replace("$version", found) != scoop["architecture"][architecture]["extract_dir"]:
        faults.append("scoop: autoupdate's extract_dir is not the newest ZIP's")
    zip_sha256 = hashlib.sha256(urllib.request.urlopen(url).read()).hexdigest()
    if zip_sha256 != sha256:
        faults.append(f"scoop: autoupdate's {url} is not the newest ZIP")
    baseurl, basename = url.rsplit("/", 1)
    hash_url = update["hash"]["url"].replace("$baseurl", baseurl).replace("$version", found)
    # Scoop's names in a regex: $sha256 a hash, $basename the file's name.
    regex = update["hash"]["regex"].replace("$sha256", "([a-fA-F0-9]{64})").replace("$basename", re.escape(basename))
    text = urllib.request.urlopen(hash_url).read().decode()
    match = re.search(regex, text)
    if not match or match[1].lower() != zip_sha256:
        faults.append(f"scoop: autoupdate's hash in {hash_url} is not {basename}'s")
    return faults


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release check-manifests", description=__doc__.split("\n\n")[0])
    parser.add_argument("site")
    parser.add_argument("version")
    parser.add_argument("zip", nargs="+")
    parser.add_argument("--msi")
    parser.add_argument("--follow", action="store_true", help="follow checkver and autoupdate")
    parser.add_argument("--release-url", required=True)
    parser.add_argument("--schemas", required=True, help="the folder of the published schemas")
    args = parser.parse_args(argv)
    faults = check(args.site, args.version, args.zip, args.msi, args.release_url, args.schemas, args.follow)
    for text in faults:
        print(f"{args.site}: {text}", file=sys.stderr)
    return 1 if faults else 0

