# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Sums and signs a release set: SHA256SUMS of every file of SET but the
sums and their signatures, then, with an OpenPGP key, SHA256SUMS.asc, and
with a minisign key, SHA256SUMS.minisig. The release, publishing's
indices and every test that makes a set sign through this module.

usage: python3 -m release sign SET [--gpg-key FINGERPRINT] [--minisign-key FILE --password-file FILE]

The OpenPGP key is one of GNUPGHOME's keyring; minisign's password, if its
key has one, is read from the file. minisign's trusted comment names the
version that the tree's CMakeLists.txt gives."""

import argparse
import hashlib
import os
import subprocess
import sys
from pathlib import Path

from release import declaration


def fail(message):
    sys.exit(f"release sign: {message}")


def _sums_name():
    (entry,) = [entry for entry in declaration.DECLARATION["files"] if entry["kind"] == "sums"]
    return entry["name"]


SUMS = _sums_name()
# The signatures of SHA256SUMS, which it cannot list.
SIGNATURES = {entry["name"]: entry for entry in declaration.DECLARATION["files"] if entry.get("signs") == SUMS}


def _signature(when):
    (name,) = [name for name, entry in SIGNATURES.items() if entry["when"] == when]
    return name


def _run(command, what, stdin=subprocess.DEVNULL):
    # gpg and rpmsign say why they failed on standard error, which a
    # release's log must show.
    done = subprocess.run(command, stdin=stdin, capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"{what}: {command[0]} failed: {(done.stderr or done.stdout).strip()}")


def _listed(name):
    """NAME as sha256sum writes it: a name with a backslash or a line break
    escaped, and its line marked."""
    if "\\" in name or "\n" in name:
        return "\\", name.replace("\\", "\\\\").replace("\n", "\\n")
    return "", name


def sums(folder):
    """Writes FOLDER's SHA256SUMS, for `sha256sum -c`: every file of it but
    the sums and their signatures, by name."""
    folder = Path(folder)
    lines = []
    for name in sorted(os.listdir(folder)):
        if name == SUMS or name in SIGNATURES or (folder / name).is_dir():
            continue
        with open(folder / name, "rb") as stream:
            digest = hashlib.file_digest(stream, "sha256").hexdigest()
        mark, listed = _listed(name)
        lines.append(f"{mark}{digest}  {listed}\n")
    (folder / SUMS).write_text("".join(lines), encoding="utf-8")


def detach(path, output, gpg_key):
    """An armoured detached signature of PATH by GPG_KEY, written to OUTPUT."""
    _run(["gpg", "--batch", "--yes", "--quiet", "--local-user", gpg_key, "--armor", "--detach-sign",
          "--output", str(output), str(path)], f"{path}'s signature")


def clearsign(path, output, gpg_key):
    """PATH's text, signed by GPG_KEY inside it, written to OUTPUT."""
    _run(["gpg", "--batch", "--yes", "--quiet", "--local-user", gpg_key, "--clearsign", "--output", str(output),
          str(path)], f"{path}'s signature")


def minisign(path, output, key, password_file, comment):
    """A minisign signature of PATH by KEY, written to OUTPUT, whose trusted
    comment is COMMENT: minisign's default holds the time, and the set would
    differ on every run."""
    with open(password_file or os.devnull, "rb") as password:
        _run(["minisign", "-S", "-s", str(key), "-m", str(path), "-x", str(output), "-t", comment],
             f"{path}'s minisign signature", stdin=password)


def comment(version, name):
    """minisign's trusted comment of the set's file NAME, as the declaration
    forms it."""
    return declaration.fill(declaration.DECLARATION["minisign_comment"],
                            {"program": declaration.PROGRAM, "version": version, "file": name})


def sign(folder, gpg_key=None, minisign_key=None, password_file=None, version=None):
    """Signs FOLDER's SHA256SUMS: SHA256SUMS.asc by GPG_KEY, and
    SHA256SUMS.minisig by MINISIGN_KEY with the trusted comment of VERSION."""
    folder = Path(folder)
    if gpg_key:
        detach(folder / SUMS, folder / _signature("signed"), gpg_key)
    if minisign_key:
        if not version:
            fail("a minisign signature names its version in its trusted comment: give the version")
        minisign(folder / SUMS, folder / _signature("minisigned"), minisign_key, password_file,
                 comment(version, SUMS))


def rpmsign(paths, gpg_key):
    """Signs each RPM of PATHS in place by GPG_KEY."""
    if not paths:
        return
    # Debian's rpm looks for gpg2; rpmsign talks to gpg on the terminal that
    # a release may lack, and says why it failed only there.
    _run(["rpmsign", "--addsign", "--define", "__gpg /usr/bin/gpg", "--define", f"_gpg_name {gpg_key}",
          *map(str, paths)], "the RPMs' signatures")


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release sign", description=__doc__.split("\n\n")[0])
    parser.add_argument("set", type=Path)
    parser.add_argument("--gpg-key")
    parser.add_argument("--minisign-key", type=Path)
    parser.add_argument("--password-file", type=Path)
    arguments = parser.parse_args(argv)
    if arguments.password_file and not arguments.minisign_key:
        parser.error("--password-file is minisign's key's password: name the key with --minisign-key")
    if not arguments.set.is_dir():
        fail(f"{arguments.set}: not a folder")
    sums(arguments.set)
    sign(arguments.set, arguments.gpg_key, arguments.minisign_key, arguments.password_file,
         declaration.version() if arguments.minisign_key else None)
