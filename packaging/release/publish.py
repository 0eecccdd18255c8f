# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""What publish.sh asks of a set and of the site it publishes into: no
value of either reaches the shell but through here, checked.

usage: python3 -m release publish check SET SITE [--key PUBLIC_KEY] [--minisign-key PUBLIC_KEY]
       python3 -m release publish lock LOCK PROGRAM [ARGUMENT]...
       python3 -m release publish exchange LINK FOLDER
       python3 -m release publish sign-index FILE --gpg-key FINGERPRINT [--clear OUTPUT] [--detached OUTPUT]

check checks the set as the release check does, then the site: its
layout, in which no link is followed but the pointers that publishing
makes, and each version it holds against its signed SHA256SUMS before its
manifest is read. It prints what publishing needs, each fact of one line
and NUL-terminated, in pairs of a name and a value: version, epoch, newest
(the newest epoch of the site and the set, which dates the indices),
summary, address, and of release.json program, suite, component,
metadata_expire and winget (the version's folder) once; published for each other version of the site;
deb and rpm for each package of the set, site-deb and site-rpm for each of
the site's other versions, and architecture for each Debian architecture of
them all, each package's name the one the declaration makes of its
processor and version.

lock runs PROGRAM with LOCK held on descriptor 9, the lock opened without
following a link; exchange swaps LINK and FOLDER in one rename; sign-index
signs a repository's index, inside (--clear) and beside (--detached)."""

import argparse
import ctypes
import errno
import fcntl
import os
import re
import subprocess
import sys
from pathlib import Path

from release import check, declaration, sign


def fail(message):
    sys.exit(f"publish.sh: {message}")


# A version as the manifest writes it: the site's folders of that form
# are its versions.
VERSION = check.VERSION
SUITE = declaration.DECLARATION["channels"]["apt"]["suite"]
# The pointers that publishing makes, links to a folder beside them named
# by its content.
POINTERS = {f"apt/dists/{SUITE}", "rpm/repodata"}
PACKAGES = ("deb", "rpm")


def packages(manifest, where):
    """The manifest's packages, (kind, name, Debian architecture) each, every
    name the one that the declaration makes of its kind, processor and
    version: nothing is learnt from a name."""
    found = []
    for entry in manifest["files"]:
        if entry["kind"] not in PACKAGES:
            continue
        if entry["architecture"] is None:
            fail(f"{where}: {entry['name']}: a package of no processor")
        expected = declaration.file_name(entry["kind"], manifest["version"],
                                         declaration.processor(entry["architecture"]))
        if entry["name"] != expected:
            fail(f"{where}: {entry['name']!r}: not the name {expected} that the release gives its "
                 f"{entry['kind']} of {entry['architecture']}")
        found.append((entry["kind"], entry["name"], entry["architecture"]))
    return found


def published(site, key):
    """The versions published in SITE, each checked as a set of the site's
    key before its manifest is read: their manifests, by version."""
    manifests = {}
    for entry in sorted(os.scandir(site), key=lambda entry: entry.name):
        if not VERSION.fullmatch(entry.name):
            continue
        if not entry.is_dir(follow_symlinks=False):
            fail(f"{site / entry.name}: not a folder, where publishing keeps a version's files")
        folder = site / entry.name
        if not (folder / "SHA256SUMS").exists():
            fail(f"{folder}: no SHA256SUMS: not a version that publish.sh published")
        if not (folder / declaration.file_name("manifest", entry.name)).exists():
            fail(f"{folder}: no manifest: this site predates the sets' manifests, and its versions' facts "
                 "cannot be read; publish every version anew into a new site (docs/release.md, Publishing)")
        check.verify_signatures(folder, key, None)
        sums = check.read_sums(folder)
        for name, sha256 in sums.items():
            if not (folder / name).is_file() or (folder / name).is_symlink() or \
                    check.sha256_of(folder / name) != sha256:
                fail(f"{folder / name}: not the SHA-256 that its SHA256SUMS gives it: the site was changed")
        manifest = check.read_manifest(folder, sums)
        if manifest["version"] != entry.name:
            fail(f"{folder}: its manifest is of version {manifest['version']}")
        manifests[entry.name] = manifest
    return manifests


def check_layout(site):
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
                if relative not in POINTERS or not re.fullmatch(rf"{re.escape(name)}\.[0-9a-f]{{16}}", target) \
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


def any_of(kind, version):
    """A glob of the names of VERSION's files of KIND, whatever their processor."""
    pattern = declaration.kind(kind)["name"]
    return declaration.fill(pattern, {placeholder: "*" for placeholder in declaration.PLACEHOLDER.findall(pattern)
                                      if placeholder not in declaration.FIXED} | {"version": version})


def publishing(site, manifest, key):
    """What publishing a checked set into SITE needs, each fact checked and
    of one line, as (name, value) pairs; the site's layout and each version
    it holds checked first."""
    check_layout(site)
    version = manifest["version"]
    manifests = published(site, key)
    if version not in manifests:
        # Its packages outlive a folder removed by hand: they are what
        # clients hold, and stay.
        left = [path for path in [*site.glob(f"apt/pool/*/*/*/{any_of('deb', version)}"),
                                  *site.glob(f"rpm/{any_of('rpm', version)}"),
                                  site / declaration.winget_folder(version)]
                if path.exists() or path.is_symlink()]
        if left:
            fail(f"{site / version}: missing, but {left[0]} of {version} is published: the version's folder was "
                 "removed by hand, and a published file never changes; put the folder back from a copy "
                 "of the site")
    newest = max([manifest["epoch"], *(other["epoch"] for other in manifests.values())])
    channels = declaration.DECLARATION["channels"]
    facts = [("version", version), ("epoch", manifest["epoch"]), ("newest", newest),
             ("summary", manifest["summary"]), ("address", manifest["address"]), ("program", declaration.PROGRAM),
             ("suite", SUITE), ("component", channels["apt"]["component"]),
             ("metadata_expire", channels["dnf"]["metadata_expire"]), ("winget", declaration.winget_folder(version))]
    facts += [("published", other) for other in sorted(set(manifests) - {version})]
    architectures = set()
    for kind, name, architecture in packages(manifest, f"{version}'s manifest"):
        facts.append((kind, name))
        architectures.add(architecture)
    for other, other_manifest in sorted(manifests.items()):
        if other == version:
            continue
        for kind, name, architecture in packages(other_manifest, site / other):
            facts.append((f"site-{kind}", name))
            architectures.add(architecture)
    facts += [("architecture", architecture) for architecture in sorted(architectures)]
    # The indices list what the manifests do: a package that none lists
    # would leave them unseen.
    listed = {name for kind, name in facts if kind in ("deb", "rpm", "site-deb", "site-rpm")}
    for path in [*site.glob("apt/pool/*/*/*/*.deb"), *site.glob("rpm/*.rpm")]:
        if path.name not in listed:
            fail(f"{path}: a package that no published version's manifest lists: remove it, "
                 "or put its version's folder back from a copy of the site")
    return facts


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


def refused(error):
    """An error of the system, said as what to do about it."""
    where = error.filename or "a file"
    if error.errno == errno.ENOSPC:
        fail(f"{where}: the disk is full: free space and run it again")
    if error.errno == errno.EROFS:
        fail(f"{where}: on a read-only file system: publish into a site that can be written")
    fail(f"{where}: {error.strerror}")


def run(arguments):
    if arguments.command == "lock":
        lock_and_run(arguments.lock, arguments.program)
    elif arguments.command == "exchange":
        exchange(arguments.link, arguments.folder)
    elif arguments.command == "sign-index":
        if arguments.clear:
            sign.clearsign(arguments.file, arguments.clear, arguments.gpg_key)
        if arguments.detached:
            sign.detach(arguments.file, arguments.detached, arguments.gpg_key)
    else:
        _, manifest, _ = check.check(arguments.set, arguments.key, arguments.minisign_key)
        facts = publishing(arguments.site, manifest, arguments.key)
        sys.stdout.write("".join(f"{name}\0{value}\0" for name, value in facts))


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release publish", description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    checking = commands.add_parser("check")
    checking.add_argument("set", type=Path)
    checking.add_argument("site", type=Path)
    checking.add_argument("--key", type=Path)
    checking.add_argument("--minisign-key", type=Path)
    locking = commands.add_parser("lock")
    locking.add_argument("lock", type=Path)
    locking.add_argument("program", nargs=argparse.REMAINDER)
    swapping = commands.add_parser("exchange")
    swapping.add_argument("link", type=Path)
    swapping.add_argument("folder", type=Path)
    signing = commands.add_parser("sign-index")
    signing.add_argument("file", type=Path)
    signing.add_argument("--gpg-key", required=True)
    signing.add_argument("--clear", type=Path)
    signing.add_argument("--detached", type=Path)
    arguments = parser.parse_args(argv)
    if arguments.command == "sign-index" and not (arguments.clear or arguments.detached):
        signing.error("name the signature to write: --clear, --detached or both")
    try:
        run(arguments)
    except check.Refused as refusal:
        fail(refusal)
    except OSError as error:
        refused(error)
    except subprocess.CalledProcessError as error:
        fail(f"{error.cmd[0]} failed: {(error.stderr or b'').decode(errors='replace').strip()[:300]}")
