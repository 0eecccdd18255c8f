# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Writes winget's three manifests of a release set's version into
the site's folder of them that release.declaration names (winget's community
repository's layout) and, with --scoop, Scoop's manifest into
SITE/scoop/temperature-report.json: the set's Windows installers, the MSI
(when the set has one) and each ZIP's portable program, one for each Windows processor, with the facts of
the set's manifest.

usage: python3 -m release manifests SET SITE --url URL [--scoop]

Needs Debian's python3-yaml."""

import argparse
import hashlib
import json
import re
import subprocess
import sys
import zipfile
from pathlib import Path

import yaml

from release import check
from release import declaration as release

NAME = release.PACKAGE
WINGET = release.DECLARATION["channels"]["winget"]
SCHEMA = WINGET["schema_version"]
# What winget's search finds the package by, beside its name.
TAGS = ["temperature", "celsius", "fahrenheit", "report", "console", "command-line"]


def sha256_of(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def flowing(notes):
    """The changelog's notes as plain lines, as the packages' changelogs
    give them: a heading ("### Added") as "Added:", no blank line, and the
    lines joined where a sentence goes on, so that a heading and each item
    of a list keep a line of their own."""
    lines = []
    for line in notes.splitlines():
        if not line.strip():
            continue
        if line.startswith("### "):
            lines.append(line[4:].rstrip() + ":")
        elif line.startswith("  ") and lines:
            lines[-1] += " " + line.strip()
        else:
            lines.append(line.rstrip())
    return "\n".join(lines)


def msi_codes(msi):
    """The MSI's ProductCode and UpgradeCode, from its Property table."""
    table = subprocess.run(["msiinfo", "export", str(msi), "Property"], check=True,
                           capture_output=True, text=True).stdout
    properties = dict(line.split("\t", 1) for line in table.splitlines()[3:] if "\t" in line)
    return properties["ProductCode"].strip(), properties["UpgradeCode"].strip()


class _Dumper(yaml.SafeDumper):
    """Block YAML in the order written, every value a double-quoted string,
    which no YAML reader takes for a number, a date or a boolean; the keys,
    winget's own words, plain."""

    def represent_mapping(self, tag, mapping, flow_style=None):
        node = super().represent_mapping(tag, mapping, flow_style)
        for key, _ in node.value:
            key.style = None
        return node


_Dumper.add_representer(str, lambda dumper, text: dumper.represent_scalar("tag:yaml.org,2002:str", text, style='"'))
_Dumper.add_representer(dict, lambda dumper, mapping: dumper.represent_mapping(
    "tag:yaml.org,2002:map", mapping.items()))


def yaml_text(value):
    # No line folded, however long: a folded line is harder to review.
    return yaml.dump(value, Dumper=_Dumper, default_flow_style=False, sort_keys=False, allow_unicode=True,
                     width=2**31 - 1)


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release manifests", description=__doc__.split("\n\n")[0])
    parser.add_argument("set", type=Path)
    parser.add_argument("site", type=Path)
    parser.add_argument("--url", required=True)
    parser.add_argument("--scoop", action="store_true", help="write Scoop's manifest, of the newest version")
    args = parser.parse_args(argv)
    facts = json.loads((args.set / check.manifest_name(args.set)).read_text(encoding="utf-8"))
    version, url = facts["version"], args.url.rstrip("/")
    # Each ZIP by the Windows architecture of its program, in
    # the order of release.json; the MSI, if the set has one, of its own.
    zips = {entry["processor"]: args.set / entry["name"] for entry in facts["files"] if entry["kind"] == "zip"}
    msis = [entry for entry in facts["files"] if entry["kind"] == "msi"]
    if not zips:
        sys.exit(f"{args.set}: no ZIP")
    copyright = facts["copyright"]
    _, holder = release.copyright(copyright)
    identifier = f"{WINGET['publisher']}.{WINGET['package']}"

    installers = []
    for entry in msis:
        msi = args.set / entry["name"]
        product_code, upgrade_code = msi_codes(msi)
        # Of the entry in Apps and Features, only what winget cannot know
        # otherwise: the name, the publisher, the version and the
        # ProductCode are those of the manifests already.
        installers.append({
            "Architecture": entry["processor"], "InstallerType": "wix", "Scope": "machine",
            "InstallerUrl": f"{url}/{version}/{msi.name}", "InstallerSha256": sha256_of(msi).upper(),
            "ProductCode": product_code,
            "AppsAndFeaturesEntries": [{"UpgradeCode": upgrade_code}]})
    scoop_architectures, autoupdate = {}, {}
    programs = set()
    for processor in release.WINDOWS:
        zip_path = zips.get(processor["architecture"])
        if zip_path is None:
            continue
        with zipfile.ZipFile(zip_path) as archive:
            found = [n for n in archive.namelist() if re.fullmatch(r"[^/]+/bin/[^/]+\.exe", n)]
        if len(found) != 1:
            sys.exit(f"{zip_path}: {len(found)} programs under bin/, not one")
        program = found[0]
        top = program.split("/")[0]
        programs.add(program.split("/", 1)[1])
        zip_url = f"{url}/{version}/{zip_path.name}"
        installers.append({
            "Architecture": processor["architecture"], "InstallerType": "zip", "NestedInstallerType": "portable",
            # winget's paths inside an archive are Windows paths.
            "NestedInstallerFiles": [{"RelativeFilePath": program.replace("/", "\\"),
                                      "PortableCommandAlias": release.PROGRAM}],
            "InstallerUrl": zip_url, "InstallerSha256": sha256_of(zip_path).upper()})
        scoop_architectures[processor["scoop"]] = {"url": zip_url, "hash": sha256_of(zip_path),
                                                   "extract_dir": top}
        zip_pattern = release.file_name("zip", "$version", processor).removesuffix(".zip")
        autoupdate[processor["scoop"]] = {
            "url": f"{url}/$version/{zip_pattern}.zip", "extract_dir": zip_pattern,
            "hash": {"url": "$baseurl/SHA256SUMS", "regex": "(?m)^$sha256  $basename$"}}
    if len(programs) != 1:
        sys.exit(f"{args.set}: the ZIPs hold their programs under {len(programs)} paths, not one")

    winget = args.site / release.winget_folder(version)
    winget.mkdir(parents=True, exist_ok=True)
    manifests = {
        "version": {"DefaultLocale": "en-US"},
        "defaultLocale": {
            "PackageLocale": "en-US", "Publisher": holder, "PublisherUrl": facts["homepage"],
            "PackageName": release.PROGRAM, "PackageUrl": facts["homepage"],
            "License": facts["licence"], "LicenseUrl": f"https://spdx.org/licenses/{facts['licence']}.html",
            "Copyright": copyright, "ShortDescription": facts["summary"],
            "Description": " ".join(facts["description"].split()),
            "Moniker": NAME, "Tags": TAGS,
            "ReleaseNotes": flowing(facts["notes"]),
            # The version's page on the site, with its notes.
            "ReleaseNotesUrl": f"{url}/{version}.html"},
        "installer": {"ReleaseDate": facts["date"], "Installers": installers},
    }
    for kind, fields in manifests.items():
        suffix = {"version": "", "defaultLocale": ".locale.en-US", "installer": ".installer"}[kind]
        text = f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.{SCHEMA}.schema.json\n"
        text += yaml_text({"PackageIdentifier": identifier, "PackageVersion": version, **fields,
                           "ManifestType": kind, "ManifestVersion": SCHEMA})
        (winget / f"{identifier}{suffix}.yaml").write_text(text, encoding="utf-8")

    if args.scoop:
        # A bucket's copy follows the site: the newest version is this
        # manifest's at its address, and each ZIP's hash is SHA256SUMS's.
        manifest = {
            "version": version, "description": facts["summary"], "homepage": facts["homepage"],
            "license": facts["licence"],
            "architecture": scoop_architectures,
            "bin": programs.pop().replace("/", "\\"),
            "checkver": {"url": f"{url}/scoop/{NAME}.json", "jsonpath": "$.version"},
            "autoupdate": {"architecture": autoupdate},
        }
        scoop = args.site / "scoop"
        scoop.mkdir(parents=True, exist_ok=True)
        with open(scoop / f"{NAME}.json", "w", encoding="utf-8") as stream:
            json.dump(manifest, stream, indent=4)
            stream.write("\n")

