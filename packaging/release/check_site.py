# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Checks a site that publish.sh made as its clients read it, and prints
what each offers: apt's Release against every index it names (by hash
too), every Packages entry against its pool file, repomd.xml against every
file it names, every RPM of primary.xml against its checksum, every
version folder against its SHA256SUMS, every local link of the front page;
with the site's public key, every signature (InRelease, Release.gpg,
repomd.xml.asc, each SHA256SUMS.asc) by that key alone. Whatever a client
is offered must be there: each version that apt, dnf, winget or Scoop
offers has its folder. The first fault found is named, and the exit status is 1.

usage: python3 -m release check-site SITE"""

import gzip
import hashlib
import html.parser
import json
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path
from urllib.parse import unquote, urlsplit

from release import declaration as release
from release.check import VERSION

NAME = release.PACKAGE
SUITE = release.DECLARATION["channels"]["apt"]["suite"]


def fail(message):
    sys.exit(f"release check-site: {message}")


def sha256(path):
    if not path.is_file():
        fail(f"{path}: missing")
    with open(path, "rb") as stream:
        return hashlib.file_digest(stream, "sha256").hexdigest()


class Signatures:
    def __init__(self, key, home):
        self.keyring = None
        if key.is_file():
            self.keyring = Path(home) / "key.gpg"
            subprocess.run(["gpg", "--batch", "--homedir", home, "--dearmor", "--output", str(self.keyring), str(key)],
                           check=True, capture_output=True)
        self.home = home

    def verify(self, signature, *signed, output=None):
        if self.keyring is None:
            return
        command = ["gpgv", "--homedir", self.home, "--keyring", str(self.keyring)]
        if output:
            command += ["--output", str(output)]
        result = subprocess.run(command + [str(signature), *map(str, signed)], capture_output=True, text=True)
        if result.returncode != 0:
            fail(f"{signature}: not a good signature by the site's key: {result.stderr.strip()}")


def stanzas(text):
    return [dict(re.findall(r"^([A-Za-z0-9-]+): ?(.*)$", block, re.M)) for block in text.split("\n\n") if block.strip()]


def check_apt(site, signatures, home):
    dists = site / "apt" / "dists" / SUITE
    release = dists / "Release"
    if not release.is_file():
        fail(f"{release}: missing")
    if signatures.keyring:
        signatures.verify(dists / "Release.gpg", release)
        signed = Path(home) / "InRelease.signed"
        signatures.verify(dists / "InRelease", output=signed)
        if signed.read_bytes() != release.read_bytes():
            fail(f"{dists / 'InRelease'}: does not sign its Release")
    text = release.read_text(encoding="utf-8")
    by_hash = "\nAcquire-By-Hash: yes\n" in f"\n{text}"
    listed = re.search(r"^SHA256:\n((?: .*\n?)+)", text, re.M)
    if not listed:
        fail(f"{release}: no SHA256 list")
    offered = set()
    for line in listed[1].splitlines():
        digest, size, name = line.split()
        # A client that fetches by hash reads the index under its hash: the
        # plain name is another pointer, for the clients that do not.
        # A client that does not reads the plain name: both are what the
        # Release names, at every moment.
        index = dists / name
        if sha256(index) != digest or index.stat().st_size != int(size):
            fail(f"{index}: not the file that {release} names")
        if by_hash:
            index = index.parent / "by-hash" / "SHA256" / digest
        if sha256(index) != digest or index.stat().st_size != int(size):
            fail(f"{index}: not the file that {release} names")
        if Path(name).name != "Packages":
            continue
        for entry in stanzas(index.read_text(encoding="utf-8")):
            package = site / "apt" / entry["Filename"]
            if sha256(package) != entry["SHA256"] or package.stat().st_size != int(entry["Size"]):
                fail(f"{package}: not the package that {index} names")
            offered.add(entry["Version"])
    return offered


def check_rpm(site, signatures):
    repodata = site / "rpm" / "repodata"
    repomd = repodata / "repomd.xml"
    if not repomd.is_file():
        fail(f"{repomd}: missing")
    signatures.verify(repodata / "repomd.xml.asc", repomd)
    space = {"repo": "http://linux.duke.edu/metadata/repo", "common": "http://linux.duke.edu/metadata/common"}
    offered = set()
    for data in ElementTree.parse(repomd).getroot().findall("repo:data", space):
        path = site / "rpm" / data.find("repo:location", space).get("href")
        checksum = data.find("repo:checksum", space)
        if checksum.get("type") != "sha256" or sha256(path) != checksum.text:
            fail(f"{path}: not the file that {repomd} names")
        if data.get("type") != "primary":
            continue
        for package in ElementTree.fromstring(gzip.decompress(path.read_bytes())).findall("common:package", space):
            rpm = site / "rpm" / package.find("common:location", space).get("href")
            if sha256(rpm) != package.find("common:checksum", space).text:
                fail(f"{rpm}: not the package that {path} names")
            offered.add(package.find("common:version", space).get("ver"))
    return offered


def check_versions(site, signatures):
    versions = set()
    for folder in sorted(site.iterdir()):
        if not (folder.is_dir() and VERSION.fullmatch(folder.name)):
            continue
        sums = folder / "SHA256SUMS"
        for line in sums.read_text(encoding="utf-8").splitlines():
            digest, name = line.split("  ", 1)
            if sha256(folder / name) != digest:
                fail(f"{folder / name}: not the SHA-256 that {sums} gives it")
        if signatures.keyring:
            signatures.verify(folder / "SHA256SUMS.asc", sums)
        versions.add(folder.name)
    return versions


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.targets = []

    def handle_starttag(self, tag, attributes):
        for attribute, value in attributes:
            if attribute in ("href", "src") and value and not urlsplit(value).scheme and not value.startswith("#"):
                self.targets.append(unquote(urlsplit(value).path))


def check_page(site):
    links = Links()
    links.feed((site / "index.html").read_text(encoding="utf-8"))
    for target in links.targets:
        if not (site / target).exists():
            fail(f"{site / 'index.html'}: links to {target}, which is not there")


def main(argv):
    if len(argv) != 1:
        sys.exit(__doc__.rsplit("\n\n", 1)[1])
    site = Path(argv[0])
    with tempfile.TemporaryDirectory() as home:
        signatures = Signatures(site / f"{NAME}.asc", home)
        folders = check_versions(site, signatures)
        offered = {"apt": check_apt(site, signatures, home), "dnf": check_rpm(site, signatures)}
    scoop = site / "scoop" / f"{NAME}.json"
    offered["scoop"] = {json.loads(scoop.read_text(encoding="utf-8"))["version"]} if scoop.is_file() else set()
    winget = site / release.winget_folder()
    offered["winget"] = {path.name for path in winget.iterdir()} if winget.is_dir() else set()
    check_page(site)
    for client, versions in offered.items():
        if versions - folders:
            fail(f"{client} offers {sorted(versions - folders)}, which the site has no folder of")
        print(client, *sorted(versions, key=lambda v: tuple(map(int, v.split(".")))))

