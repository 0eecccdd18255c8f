# SPDX-FileCopyrightText: 2027 the temperature_report developers
# SPDX-License-Identifier: MIT

"""The set's manifest: the facts that the steps after the release read of
the set and of nothing else, with every file that the release made, as the
step that made it recorded it.

usage: python3 -m release manifest write SET VERSION --epoch E --address URL --homepage URL
                                         --summary S --description D
       python3 -m release manifest refresh SET VERSION

write writes the manifest of a set made by hand, such as a test's: the
version, its date and notes (CHANGELOG.md's), the licence, the copyright
(LICENSE's), the release's address, home page, summary and description, and
each file of the set that the declaration names for VERSION and one of its
processors, with its kind, system, processor, SHA-256 and size. refresh
writes the files of the manifest of VERSION again, for what the set holds
now, its other facts as they are, as one who holds the keys would before
signing a changed set again."""

import argparse
import hashlib
import json
import sys
from pathlib import Path

from release import declaration

# What the manifest leaves out: what is made after it, and what signs it.
UNLISTED = ("sums", "signature", "manifest", "provenance")


def fail(message):
    sys.exit(f"release manifest: {message}")


def described(version, kind, processor=None, of=None):
    """A file of the set as the manifest describes it, but for its hashes:
    of KIND (a bill of materials: of the kind OF) and of PROCESSOR, a
    declared one, named as the declaration names it."""
    name = declaration.file_name(kind, version, processor, of)
    files = declaration.declared_files(version)
    if name not in files:
        fail(f"{name}: not a file that the declaration names")
    return dict(files[name][1])


def declared(version):
    """Every file that the declaration names for VERSION, with each of its
    processors that fills the name."""
    return [dict(entry) for kind, entry in declaration.declared_files(version).values()
            if kind["kind"] not in UNLISTED]


def present(folder, version):
    """The files of FOLDER that the declaration names for VERSION."""
    return [entry for entry in declared(version) if (Path(folder) / entry["name"]).is_file()]


def hashed(folder, entry):
    with open(Path(folder) / entry["name"], "rb") as stream:
        sha256 = hashlib.file_digest(stream, "sha256").hexdigest()
    return {**entry, "sha256": sha256, "size": (Path(folder) / entry["name"]).stat().st_size}


def ordered(entries):
    """In the order of release.json: the kinds, then the processors."""
    order = {processor["debian"]: index for index, processor in enumerate(declaration.PROCESSORS)}
    kinds = {(kind["kind"], kind.get("of")): index for index, kind in enumerate(declaration.DECLARATION["files"])}
    by_name = {entry["name"]: entry for entry in entries}

    def position(entry):
        of = by_name[entry["of"]]["kind"] if "of" in entry else None
        return kinds[(entry["kind"], of)], order.get(entry["architecture"], -1), entry["name"]

    return sorted(entries, key=position)


def path_of(folder, version):
    return Path(folder) / declaration.file_name("manifest", version)


def write(folder, version, epoch, address, homepage, summary, description, entries):
    """The manifest of the set in FOLDER, of the files that ENTRIES describe."""
    date, lines = declaration.changelog().get(version, (None, []))
    copyright, _ = declaration.copyright()
    manifest = {
        "package": declaration.PACKAGE, "version": version, "date": date, "epoch": epoch,
        "notes": "\n".join(lines).strip(), "licence": declaration.LICENCE, "copyright": copyright,
        "address": address.rstrip("/"), "homepage": homepage, "summary": summary, "description": description,
        "files": ordered([hashed(folder, entry) for entry in entries]),
    }
    save(path_of(folder, version), manifest)


def save(path, manifest):
    with open(path, "w", encoding="utf-8") as stream:
        json.dump(manifest, stream, indent=2)
        stream.write("\n")


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release manifest", description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    writing = commands.add_parser("write")
    writing.add_argument("set", type=Path)
    writing.add_argument("version")
    writing.add_argument("--epoch", type=int, required=True)
    for option in ("address", "homepage", "summary", "description"):
        writing.add_argument(f"--{option}", required=True)
    refreshing = commands.add_parser("refresh")
    refreshing.add_argument("set", type=Path)
    refreshing.add_argument("version")
    arguments = parser.parse_args(argv)
    if arguments.command == "write":
        write(arguments.set, arguments.version, arguments.epoch, arguments.address, arguments.homepage,
              arguments.summary, arguments.description, present(arguments.set, arguments.version))
    else:
        path = path_of(arguments.set, arguments.version)
        if not path.is_file():
            fail(f"{path}: missing")
        manifest = json.loads(path.read_text(encoding="utf-8"))
        entries = present(arguments.set, arguments.version)
        save(path, {**manifest, "files": ordered([hashed(arguments.set, entry) for entry in entries])})
