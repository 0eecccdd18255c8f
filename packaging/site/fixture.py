#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Makes a small site to work on the pages with, in seconds and without a
compiler: two versions, 1.0.0 and 1.1.0, each a set of every file that
release.json declares (the programs stand-ins of a few bytes to a few MiB,
the source archive with this tree's README.md and docs/install.md, each
Linux tarball with this tree's manual page), with its manifest and
SHA256SUMS; an OpenPGP key of its own, a minisign key, and the files of
the repositories and of winget and Scoop that the pages link. The pages
are not written: page.py does that.

usage: fixture.py SITE"""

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

sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from release import declaration as release  # noqa: E402
import set_files  # noqa: E402
from release import manifest as manifests  # noqa: E402

TREE = HERE.parent.parent
NAME = release.PACKAGE
ADDRESS = "https://temperature-report.example/releases"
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
    folder.mkdir(parents=True)
    readme = (TREE / "README.md").read_bytes()
    for index, name in enumerate(set_files.names(version, signed=True, minisigned=True, trial=False)):
        kind, _ = set_files.kind_of(name)
        path = folder / name
        top = name.removesuffix(".tar.gz")
        if kind["kind"] == "source":
            install = (TREE / "docs" / "install.md").read_bytes()
            tarball(path, top, {"README.md": readme, "docs/install.md": install})
        elif kind["kind"] == "tarball":
            page = manual(version, date).encode()
            tarball(path, top, {"README.md": readme, f"share/man/man1/{release.PROGRAM}.1": page,
                                f"bin/{release.PROGRAM}": b"\x7fELF" + bytes(index * 997)})
        elif kind["kind"] not in ("sums", "signature", "manifest"):
            # Sizes of every unit the pages show: bytes, KiB and MiB.
            size = {"msi": 3 << 20, "zip": 2 << 20}.get(kind["kind"], 300 + index * 1500)
            path.write_bytes(hashlib.sha256(name.encode()).digest() * (size // 32))
    manifest = {
        "package": NAME, "version": version, "date": date, "notes": notes, "licence": release.LICENCE,
        "address": ADDRESS, "files": manifests.ordered([manifests.hashed(folder, entry)
                                                       for entry in manifests.present(folder, version)]),
    }
    (folder / release.file_name("manifest", version)).write_text(json.dumps(manifest, indent=2) + "\n")
    listed = sorted(path.name for path in folder.iterdir())
    sums = "".join(f"{hashlib.sha256((folder / name).read_bytes()).hexdigest()}  {name}\n" for name in listed)
    (folder / "SHA256SUMS").write_text(sums)
    (folder / "SHA256SUMS.asc").write_text("a stand-in of an OpenPGP signature\n")
    (folder / "SHA256SUMS.minisig").write_text("a stand-in of a minisign signature\n")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[-1])
    site = Path(sys.argv[1])
    if site.exists():
        sys.exit(f"fixture.py: {site} exists already")
    for version, (date, notes) in VERSIONS.items():
        make_set(site / version, version, date, notes)
    with tempfile.TemporaryDirectory() as home:
        gpg = ["gpg", "--batch", "--quiet", "--homedir", home]
        subprocess.run([*gpg, "--passphrase", "", "--quick-gen-key", "fixture <fixture@example.invalid>",
                        "ed25519", "sign", "never"], check=True, capture_output=True)
        key = subprocess.run([*gpg, "--armor", "--export"], check=True, capture_output=True).stdout
    (site / f"{NAME}.asc").write_bytes(key)
    (site / f"{NAME}.pub").write_text("untrusted comment: minisign public key\nRWQFIXTUREKEY0123456789\n")
    newest = max(VERSIONS, key=lambda version: tuple(map(int, version.split("."))))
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


if __name__ == "__main__":
    main()
