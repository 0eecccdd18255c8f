# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Makes a small site to work on the pages with, in seconds and without a
compiler: two versions, 1.0.0 and 1.1.0, each a set of every file that
release.json declares (the programs stand-ins of a few bytes to a few MiB,
the source archive with this tree's README.md and docs/install.md, each
Linux tarball with this tree's manual page), with its manifest and
SHA256SUMS; an OpenPGP key of its own, a minisign key, and the files of
the repositories and of winget and Scoop that the pages link. The pages
are not written: the subcommand pages does that.

usage: python3 -m release fixture SITE"""

import argparse
import gzip
import hashlib
import io
import json
import re
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path

from release import declaration as release
from release import readme
from release import sign

TREE = release.SOURCE
NAME = release.PACKAGE
# The sets' address: the one that this tree's install lines name.
LINES = [TREE / "README.md", TREE / "docs" / "install.md"]
ADDRESS = readme.address({name: lines for path in LINES for name, lines in readme.regions(path).items()}, LINES[-1])
VERSIONS = {
    "1.0.0": ("2026-12-21", "### Added\n\n- The first release."),
    "1.1.0": ("2027-01-04", "### Fixed\n\n- *Faster* start.\n\n1. first\n2. second\n\n> a note"),
}


def manual(version, date):
    """The manual page as the build configures it, with stand-in values."""
    text = (TREE / "docs" / "temperature_report.1.in").read_text(encoding="utf-8")
    values = {"PROJECT_VERSION": version, "TEMPERATURE_REPORT_RELEASE_DATE": date}
    return re.sub(r"@([A-Z_]+)@", lambda match: values.get(match[1], "282"), text)


def tarball(path, top, members):
    """A gzip'd tar of MEMBERS (path under TOP: bytes), the same bytes on
    every run."""
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for name, content in sorted(members.items()):
            entry = tarfile.TarInfo(f"{top}/{name}")
            entry.size, entry.mtime, entry.mode = len(content), 0, 0o644
            archive.addfile(entry, io.BytesIO(content))
    path.write_bytes(gzip.compress(data.getvalue(), mtime=0))


def make_set(folder, version, date, notes):
    """A set of VERSION, its manifest recording each file as it is made."""
    folder.mkdir(parents=True)
    readme_text = (TREE / "README.md").read_bytes()
    # Every file of a signed release, by the name that the declaration
    # makes, in its order: the kinds, then the processors. The order of
    # the names sizes the stand-ins.
    declared = {name: files for name, files in release.declared_files(version).items()
                if files[0].get("when") != "trial"}
    entries = []
    for index, name in enumerate(sorted(declared)):
        kind, entry = declared[name]
        path = folder / name
        top = name.removesuffix(".tar.gz")
        if kind["kind"] == "source":
            install = (TREE / "docs" / "install.md").read_bytes()
            tarball(path, top, {"README.md": readme_text, "docs/install.md": install})
        elif kind["kind"] == "tarball":
            page = manual(version, date).encode()
            tarball(path, top, {"README.md": readme_text, f"share/man/man1/{release.PROGRAM}.1": page,
                                kind["holds"]: b"\x7fELF" + bytes(index * 997)})
        elif kind["kind"] not in ("sums", "signature", "manifest"):
            # Sizes of every unit the pages show: bytes, KiB and MiB.
            size = {"msi": 3 << 20, "zip": 2 << 20}.get(kind["kind"], 300 + index * 1500)
            path.write_bytes(hashlib.sha256(name.encode()).digest() * (size // 32))
        # The provenance, made last, names the manifest among its subjects.
        if kind["kind"] not in ("sums", "signature", "manifest", "provenance"):
            data = path.read_bytes()
            entries.append({**entry, "sha256": hashlib.sha256(data).hexdigest(), "size": len(data)})
    manifest = {
        "package": NAME, "version": version, "date": date, "notes": notes, "licence": release.LICENCE,
        "address": ADDRESS, "files": sorted(entries, key=lambda entry: list(declared).index(entry["name"])),
    }
    (folder / release.file_name("manifest", version)).write_text(json.dumps(manifest, indent=2) + "\n")
    sign.sums(folder)
    (folder / "SHA256SUMS.asc").write_text("a stand-in of an OpenPGP signature\n")
    (folder / "SHA256SUMS.minisig").write_text("a stand-in of a minisign signature\n")


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release fixture", description=__doc__.split("\n\n")[0])
    parser.add_argument("site", type=Path)
    site = parser.parse_args(argv).site
    if site.exists():
        sys.exit(f"release fixture: {site} exists already")
    for version, (date, notes) in VERSIONS.items():
        make_set(site / version, version, date, notes)
    with tempfile.TemporaryDirectory() as home:
        gpg = ["gpg", "--batch", "--quiet", "--homedir", home]
        subprocess.run([*gpg, "--passphrase", "", "--quick-gen-key", "fixture <fixture@example.invalid>",
                        "ed25519", "sign", "never"], check=True, capture_output=True)
        key = subprocess.run([*gpg, "--armor", "--export"], check=True, capture_output=True).stdout
    (site / f"{NAME}.asc").write_bytes(key)
    (site / f"{NAME}.pub").write_text("untrusted comment: minisign public key\nRWQFIXTUREKEY0123456789\n")
    newest = max(VERSIONS, key=release.version_key)
    winget = release.DECLARATION["channels"]["winget"]
    identifier = f"{winget['publisher']}.{winget['package']}"
    stand_ins = {f"apt/{NAME}.sources": "Types: deb\n", f"rpm/{NAME}.repo": f"[{NAME}]\n",
                 f"scoop/{NAME}.json": json.dumps({"version": newest}) + "\n"}
    for version in VERSIONS:
        for suffix in ("", ".installer", ".locale.en-US"):
            stand_ins[f"{release.winget_folder(version)}/{identifier}{suffix}.yaml"] = f"PackageVersion: {version}\n"
    for name, text in stand_ins.items():
        (site / name).parent.mkdir(parents=True, exist_ok=True)
        (site / name).write_text(text)
    print(f"a site of {', '.join(VERSIONS)}: {site}")
