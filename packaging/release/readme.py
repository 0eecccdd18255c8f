# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Prints the code of a file's lines named NAME: each block of code
between the markers "<!-- release: NAME -->" and "<!-- /release: NAME -->",
with the file's address of the release site put as ADDRESS, when given.
The release pages and the release check read the README and
docs/install.md only through these markers, so that their prose can be
reworded freely.

usage: python3 -m release readme FILE NAME [ADDRESS]"""

import argparse
import re
import sys
from pathlib import Path

from release import declaration

# The project's OpenPGP key, as the site publishes it.
KEY = f"{declaration.PACKAGE}.asc"
# A version, as the README's lines name it.
VERSION = rf"(?<![\d.]){declaration.VERSION_PATTERN}(?!\.?\d)"


def fail(message):
    sys.exit(f"release readme: {message}")


def regions(path, text=None):
    """Each marked part of the file at PATH (or of its TEXT, read
    elsewhere), by its name, as lines of Markdown."""
    found = {}
    current = None
    if text is None:
        text = path.read_text(encoding="utf-8")
    for number, line in enumerate(text.splitlines(), 1):
        marker = re.fullmatch(r"<!-- (/?)release: ([\w-]+) -->", line.strip())
        if not marker:
            if current:
                found[current].append(line)
            continue
        closes, name = marker.groups()
        if closes and name != current:
            fail(f"{path}:{number}: closes {name}, while {current or 'nothing'} is open")
        if not closes and current:
            fail(f"{path}:{number}: opens {name} inside {current}")
        if not closes and name in found:
            fail(f"{path}:{number}: {name} is marked twice")
        current = None if closes else name
        if not closes:
            found[name] = []
    if current:
        fail(f"{path}: {current} is not closed")
    return found


def part(found, name, path):
    if name not in found:
        fail(f"{path} has no lines marked {name}")
    return found[name]


def address(found, path):
    """The README's address of the site: where its lines fetch the key from."""
    addresses = {url for lines in found.values() for url in re.findall(rf"(\S+)/{re.escape(KEY)}\b", "\n".join(lines))}
    addresses = {url for url in addresses if "://" in url}
    if len(addresses) != 1:
        fail(f"{path}: its lines fetch {KEY} from {sorted(addresses) or 'nowhere'}, not from one address")
    return addresses.pop()


def version(found, path):
    """The one version that the README's lines are written for."""
    versions = set(re.findall(VERSION, "\n".join(line for lines in found.values() for line in lines)))
    if len(versions) != 1:
        fail(f"{path}: its marked lines name {sorted(versions) or 'no version'}, not one version")
    return versions.pop()


def code(lines):
    """The lines of the blocks of code among LINES of Markdown."""
    out = []
    inside = False
    for line in lines:
        if line.startswith("```"):
            inside = not inside
        elif inside:
            out.append(line)
    return out


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release readme", description=__doc__.split("\n\n")[0])
    parser.add_argument("file", type=Path)
    parser.add_argument("name")
    parser.add_argument("address", nargs="?")
    arguments = parser.parse_args(argv)
    found = regions(arguments.file)
    lines = code(part(found, arguments.name, arguments.file))
    if not lines:
        fail(f"{arguments.file}: the lines marked {arguments.name} hold no block of code")
    text = "\n".join(lines)
    if arguments.address is not None:
        text = text.replace(address(found, arguments.file), arguments.address.rstrip("/"))
    print(text)
