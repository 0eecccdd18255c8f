#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""The files of a release set, as release.json declares them, for the
steps that publish it; release.check checks what a set holds, and
release.manifest writes its manifest.

usage: set_files.py fact SET KEY
       set_files.py check SET [--key PUBLIC_KEY] [--minisign-key PUBLIC_KEY] [--site SITE --links LINK...]

fact prints one of the manifest's facts.

check is release.check's check of a set before it is published, and
prints its version; with --site, what publishing it there needs."""

import argparse
import ctypes
import errno
import fcntl
import json
import os
import re
import subprocess
import sys
from pathlib import Path

# No __pycache__ in the tree: a source archive is packed from its files.
sys.dont_write_bytecode = True
from release import declaration as release  # noqa: E402
from release.check import (Refused, check, declared_as, manifest_name, read_manifest, read_sums,  # noqa: E402, F401
                           sha256_of, verify_signatures, VERSION)


def fail(message):
    sys.exit(f"set_files.py: {message}")


def kind_of(name):
    """The kind and processor of which release.json makes a file of NAME."""
    return (declared_as(name) or (None, None))[:2]


def manifest_of(folder):
    """The set's manifest, as the release wrote it."""
    return json.loads((Path(folder) / manifest_name(folder)).read_text(encoding="utf-8"))


def published(site, key):
    """The versions published in SITE, each checked as a set of the site's
    key before its manifest is read: their newest date, and their names."""
    epochs = {}
    for entry in sorted(os.scandir(site), key=lambda entry: entry.name):
        if not VERSION.fullmatch(entry.name):
            continue
        if not entry.is_dir(follow_symlinks=False):
            fail(f"{site / entry.name}: not a folder, where publishing keeps a version's files")
        folder = site / entry.name
        if not (folder / "SHA256SUMS").exists():
            fail(f"{folder}: no SHA256SUMS: not a version that publish.sh published")
        if not any((kind_of(name)[0] or {}).get("kind") == "manifest" for name in os.listdir(folder)):
            fail(f"{folder}: no manifest: this site predates the sets' manifests, and its versions' facts "
                 "cannot be read; publish every version anew into a new site (docs/release.md, Publishing)")
        verify_signatures(folder, key, None)
        sums = read_sums(folder)
        for name, sha256 in sums.items():
            if not (folder / name).is_file() or (folder / name).is_symlink() or sha256_of(folder / name) != sha256:
                fail(f"{folder / name}: not the SHA-256 that its SHA256SUMS gives it: the site was changed")
        manifest = read_manifest(folder, sums)
        if manifest["version"] != entry.name:
            fail(f"{folder}: its manifest is of version {manifest['version']}")
        epochs[entry.name] = manifest["epoch"]
    return epochs


def check_layout(site, allowed_links):
    """Nothing in SITE that publishing would follow or write through: no
    link but the pointers it makes itself, each to a folder beside it, and
    nothing but files and folders."""
    for root, folders, names_here in os.walk(site):
        root = Path(root)
        if root == site / ".publishing":
            folders.clear()
            continue
        for name in folders + names_here:
            path = root / name
            mode = path.lstat().st_mode
            relative = path.relative_to(site).as_posix()
            if os.path.stat.S_ISLNK(mode):
                target = os.readlink(path)
                if relative not in allowed_links or not re.fullmatch(rf"{re.escape(name)}\.[0-9a-f]{{16}}", target) \
                        or not (root / target).is_dir() or (root / target).is_symlink():
                    fail(f"{path}: a link to {target[:200]!r}, where publishing writes: remove it, "
                         "and check the site against a copy you trust")
            elif not (os.path.stat.S_ISDIR(mode) or os.path.stat.S_ISREG(mode)):
                fail(f"{path}: neither a file nor a folder: remove it")
        # A link to a folder is listed with the folders: not walked.
        folders[:] = [name for name in folders if not (root / name).is_symlink()]
    expected_folders = ["apt", "apt/pool", "apt/dists", "rpm", "winget", "scoop"]
    for relative in expected_folders:
        path = site / relative
        if path.exists() and not path.is_dir():
            fail(f"{path}: not a folder, where publishing keeps one")
    for path in [*site.glob("apt/pool/**/*.deb"), *site.glob("rpm/*.rpm"), *site.glob("*.html"),
                 *site.glob("scoop/*.json"), site / ".publish.lock"]:
        if path.exists() and (path.is_dir() or path.is_symlink()):
            fail(f"{path}: not a regular file, where publishing keeps one")


def lock_and_run(lock, command):
    """COMMAND with LOCK held on descriptor 9; the lock file opened without
    following a link, which the shell cannot do."""
    try:
        descriptor = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_APPEND | os.O_NOFOLLOW | os.O_NONBLOCK, 0o644)
    except OSError as error:
        if error.errno != errno.ELOOP:
            raise
        fail(f"{lock}: a link: the lock must be a regular file of the site; remove the link and publish again")
    if not os.path.stat.S_ISREG(os.fstat(descriptor).st_mode):
        fail(f"{lock}: not a regular file: remove it and publish again")
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        print(f"publish.sh: another publish into {lock.parent} is running: waiting for it to end", file=sys.stderr)
        fcntl.flock(descriptor, fcntl.LOCK_EX)
    os.dup2(descriptor, 9)
    os.execvp(command[0], command)


def exchange(link, folder):
    """Swaps the link and the folder in one rename: the first publish into
    a site whose pointers are folders makes them links, and a client sees
    the one or the other."""
    libc = ctypes.CDLL(None, use_errno=True)
    rename_exchange = 2
    if libc.renameat2(-100, os.fsencode(link), -100, os.fsencode(folder), rename_exchange) != 0:
        number = ctypes.get_errno()
        fail(f"{folder}: cannot be swapped with {link} in one rename ({os.strerror(number)}): the site's "
             "file system must allow it (docs/release.md, Publishing)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    fact = commands.add_parser("fact")
    fact.add_argument("set", type=Path)
    fact.add_argument("key")
    checking = commands.add_parser("check")
    checking.add_argument("set", type=Path)
    checking.add_argument("--key", type=Path)
    checking.add_argument("--minisign-key", type=Path)
    checking.add_argument("--site", type=Path)
    checking.add_argument("--links", nargs="*", default=[])
    locking = commands.add_parser("lock")
    locking.add_argument("lock", type=Path)
    locking.add_argument("program", nargs=argparse.REMAINDER)
    swapping = commands.add_parser("exchange")
    swapping.add_argument("link", type=Path)
    swapping.add_argument("folder", type=Path)
    arguments = parser.parse_args()
    if arguments.command == "fact":
        manifest = read_manifest(arguments.set, read_sums(arguments.set))
        if arguments.key not in manifest or isinstance(manifest[arguments.key], (dict, list)):
            fail(f"{arguments.set}: its manifest has no fact {arguments.key}")
        print(manifest[arguments.key])
    elif arguments.command == "lock":
        lock_and_run(arguments.lock, arguments.program)
    elif arguments.command == "exchange":
        exchange(arguments.link, arguments.folder)
    else:
        version, manifest, _ = check(arguments.set, arguments.key, arguments.minisign_key)
        if arguments.site is None:
            print(version)
        else:
            facts = publishing(arguments.site, manifest, arguments.key, set(arguments.links))
            sys.stdout.write("".join(f"{fact}\0" for fact in facts))


def publishing(site, manifest, key, links):
    """What publishing a checked set into SITE needs, each fact checked
    and of one line: the version, its date, the site's newest, the summary,
    the address, then the other versions that the site holds; the site's
    layout and each version it holds checked first."""
    check_layout(site, links)
    version = manifest["version"]
    epochs = published(site, key)
    if version not in epochs:
        # Its packages outlive a folder removed by hand: they are what
        # clients hold, and stay.
        left = [path for path in [*site.glob(f"apt/pool/*/*/*/*_{version}_*.deb"),
                                  *site.glob(f"rpm/*-{version}-*.rpm"), site / release.winget_folder(version)]
                if path.exists() or path.is_symlink()]
        if left:
            fail(f"{site / version}: missing, but {left[0]} of {version} is published: the version's folder was "
                 "removed by hand, and a published file never changes; put the folder back from a copy "
                 "of the site")
    newest = max([manifest["epoch"], *epochs.values()])
    return [version, manifest["epoch"], newest, manifest["summary"], manifest["address"],
            *sorted(set(epochs) - {version})]


def refused(error):
    """An error of the system, said as what to do about it."""
    where = error.filename or "a file"
    if error.errno == errno.ENOSPC:
        fail(f"{where}: the disk is full: free space and run it again")
    if error.errno == errno.EROFS:
        fail(f"{where}: on a read-only file system: publish into a site that can be written")
    fail(f"{where}: {error.strerror}")


if __name__ == "__main__":
    try:
        main()
    except Refused as refusal:
        fail(refusal)
    except OSError as error:
        refused(error)
    except subprocess.CalledProcessError as error:
        fail(f"{error.cmd[0]} failed: {(error.stderr or b'').decode(errors='replace').strip()[:300]}")
