# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""The release as release.json declares it, for Python and, through this
command, for the shell scripts, which never parse the declaration
themselves; with the one reader here of LICENSE's copyright line and of
CHANGELOG.md's entries. docs/release.md explains each key.

usage: python3 -m release declaration get KEY[.KEY]...
       python3 -m release declaration processors FIELD...
       python3 -m release declaration windows-processors FIELD...
       python3 -m release declaration name KIND VERSION [--processor DEBIAN_ARCHITECTURE | --windows ARCHITECTURE]
       python3 -m release declaration copyright [--holder]
       python3 -m release declaration version
       python3 -m release declaration changelog-date VERSION
       python3 -m release declaration epoch VERSION
       python3 -m release declaration facts VERSION
       python3 -m release declaration winget-folder [VERSION]

get prints one value of the declaration (a list one item a line);
processors prints, for each Linux processor, its FIELDs separated by tabs,
"-" for none, a list's items separated by commas, and windows-processors
the same of each Windows one; name prints the file name of a set's file of
KIND (the bill of materials of a KIND is bom-KIND) for a Linux processor,
by its Debian name, or a Windows one, by Windows' name (x64, arm64);
copyright prints LICENSE's copyright line, or its holder; version the
project's version, as CMakeLists.txt gives it; changelog-date the date of
VERSION's entry in CHANGELOG.md, and epoch that date as
SOURCE_DATE_EPOCH gives it; facts, for CMake, a JSON object of the facts
of VERSION that live beside the declaration: its entry's date, the epoch of
that date and its notes, and LICENSE's copyright line and holder;
winget-folder the site's folder of winget's manifests of the package, or of
its VERSION."""

import argparse
import datetime
import json
import re
import sys
from pathlib import Path

PACKAGING = Path(__file__).resolve().parent.parent
SOURCE = PACKAGING.parent
DECLARATION = json.loads((PACKAGING / "release.json").read_text(encoding="utf-8"))
PROGRAM = DECLARATION["program"]
PACKAGE = DECLARATION["package"]
LICENCE = DECLARATION["licence"]
PROCESSORS = DECLARATION["processors"]
WINDOWS = DECLARATION["windows_processors"]
PLACEHOLDER = re.compile(r"\{([a-z_]+)\}")
# What a name's placeholders are for every file of a set alike.
FIXED = {"package": PACKAGE, "rpm_release": DECLARATION["rpm_release"]}


def fail(message):
    sys.exit(f"release declaration: {message}")


def values_of(processor):
    """A processor's values for the placeholders of a file's name, Linux's or
    Windows' (and, for the latter, the architecture as Windows names it)."""
    if processor in WINDOWS:
        return {"windows": processor["windows"], "msi_architecture": processor["msi_architecture"] or "",
                "windows_architecture": processor["architecture"]}
    return {"system": processor["musl"], "architecture": processor["debian"],
            "rpm_architecture": processor["rpm"] or ""}


def kind(name, of=None):
    """The declaration of the files of a kind: KIND, or bom and OF."""
    found = [entry for entry in DECLARATION["files"] if entry["kind"] == name and entry.get("of") == of]
    if len(found) != 1:
        fail(f"release.json declares {len(found)} files of kind {name}{f' of {of}' if of else ''}, not one")
    return found[0]


def fill(pattern, values):
    values = {**FIXED, **values}
    missing = sorted(set(PLACEHOLDER.findall(pattern)) - set(values))
    if missing:
        fail(f"the name {pattern} needs a processor, for {', '.join(missing)}")
    return PLACEHOLDER.sub(lambda match: values[match[1]], pattern)


def file_name(name, version, processor=None, of=None):
    """The name of a set's file of a kind, for a processor (a declared one)."""
    values = {"version": version, **(values_of(processor) if processor else {})}
    return fill(kind(name, of)["name"], values)


def processor(debian):
    found = [entry for entry in PROCESSORS if entry["debian"] == debian]
    if len(found) != 1:
        fail(f"release.json declares no processor of Debian architecture {debian}")
    return found[0]


def windows_processor(architecture):
    found = [entry for entry in WINDOWS if entry["architecture"] == architecture]
    if len(found) != 1:
        fail(f"release.json declares no Windows processor {architecture}")
    return found[0]


def winget_folder(version=None):
    """The site's folder of winget's manifests, as winget's community
    repository lays them out: below manifests/, the identifier's first
    letter, lower case, then a folder for each of its parts and one for
    each version."""
    winget = DECLARATION["channels"]["winget"]
    folder = f"winget/manifests/{winget['publisher'][0].lower()}/{winget['publisher']}/{winget['package']}"
    return f"{folder}/{version}" if version else folder


def copyright(text=None):
    """LICENSE's copyright line, and its holder: the line without its year;
    of this tree's LICENSE, or of TEXT, a copy of it."""
    if text is None:
        text = (SOURCE / "LICENSE").read_text(encoding="utf-8")
    for line in text.splitlines():
        if match := re.fullmatch(r"Copyright (?:\(c\) )?[0-9, -]+ (.+)", line):
            return line, match[1]
    fail("LICENSE has no line \"Copyright (c) YEAR HOLDER\"")


def version(source=SOURCE):
    """The version, as CMakeLists.txt's project() gives it, of this tree or
    of the tree SOURCE."""
    text = (Path(source) / "CMakeLists.txt").read_text(encoding="utf-8")
    if match := re.search(r"^project\(temperature_report\s+VERSION\s+(\S+)\s", text, re.MULTILINE):
        return match[1]
    fail("CMakeLists.txt's project() names no VERSION")


def changelog(path=SOURCE / "CHANGELOG.md"):
    """Each version's date and the lines of its entry, in Keep a Changelog's
    form: "## [1.0.0] - 2026-12-22", then "### Added" and its list."""
    path = Path(path)
    if not path.is_file():
        fail(f"{path} is missing: it gives each version's notes")
    entries = {}
    current = None
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("## "):
            entry = re.match(r"## \[([^\]]+)\](?:\s+-\s+(\d{4}-\d{2}-\d{2}))?", line)
            if not entry:
                fail(f"{path}: a heading that names no version: {line}")
            current = entry.group(1)
            if current in entries:
                fail(f"{path}: {current} has two entries")
            entries[current] = (entry.group(2), [])
        elif re.match(r"\[[^\]]+\]: ", line):
            # The links of the headings, at the end of the file.
            current = None
        elif current is not None:
            entries[current][1].append(line)
    return entries


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release declaration", description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("get").add_argument("key")
    commands.add_parser("processors").add_argument("fields", nargs="+")
    commands.add_parser("windows-processors").add_argument("fields", nargs="+")
    naming = commands.add_parser("name")
    naming.add_argument("kind")
    naming.add_argument("version")
    chosen = naming.add_mutually_exclusive_group()
    chosen.add_argument("--processor")
    chosen.add_argument("--windows")
    commands.add_parser("copyright").add_argument("--holder", action="store_true")
    commands.add_parser("version")
    commands.add_parser("changelog-date").add_argument("version")
    commands.add_parser("epoch").add_argument("version")
    commands.add_parser("facts").add_argument("version")
    commands.add_parser("winget-folder").add_argument("version", nargs="?")
    arguments = parser.parse_args(argv)
    if arguments.command == "get":
        value = DECLARATION
        for part in arguments.key.split("."):
            if not isinstance(value, dict) or part not in value:
                fail(f"release.json has no {arguments.key}")
            value = value[part]
        if isinstance(value, dict):
            fail(f"release.json's {arguments.key} is not a value")
        print(*value if isinstance(value, list) else [value], sep="\n")
    elif arguments.command in ("processors", "windows-processors"):
        for entry in PROCESSORS if arguments.command == "processors" else WINDOWS:
            missing = [field for field in arguments.fields if field not in entry]
            if missing:
                fail(f"release.json: a processor has no {missing}")
            print("\t".join("-" if entry[field] is None else
                            ",".join(entry[field]) if isinstance(entry[field], list) else entry[field]
                            for field in arguments.fields))
    elif arguments.command == "name":
        name, _, of = arguments.kind.partition("-")
        chosen = processor(arguments.processor) if arguments.processor else None
        if arguments.windows:
            chosen = windows_processor(arguments.windows)
        print(file_name(name, arguments.version, chosen, of or None))
    elif arguments.command == "winget-folder":
        print(winget_folder(arguments.version))
    elif arguments.command == "version":
        print(version())
    elif arguments.command == "facts":
        print(json.dumps(facts(arguments.version)))
    elif arguments.command in ("changelog-date", "epoch"):
        date = changelog().get(arguments.version, (None,))[0]
        if not date:
            fail(f"CHANGELOG.md has no dated entry for {arguments.version}")
        print(date if arguments.command == "changelog-date" else epoch(date))
    else:
        line, holder = copyright()
        print(holder if arguments.holder else line)


def epoch(date):
    """The start of DATE (YYYY-MM-DD), UTC, in seconds: what dates a
    release's files."""
    day = datetime.date.fromisoformat(date)
    return int(datetime.datetime.combine(day, datetime.time(), datetime.timezone.utc).timestamp())


def declared_files(version):
    """Every file that a set of VERSION may hold, by the name that the
    declaration makes from its kind, the version and a processor: its
    kind's declaration, and its entry in the manifest but for its hashes
    (kind, system, processor, architecture; of a bill of materials, the
    archive it is of). A name is looked up here, never parsed."""
    found = {}
    for declared in DECLARATION["files"]:
        archive = kind(declared["of"]) if "of" in declared else declared
        varying = set(PLACEHOLDER.findall(declared["name"])) - {"version"} - set(FIXED)
        for chosen in PROCESSORS + WINDOWS if "processor" in archive else [None]:
            values = values_of(chosen) if chosen else {}
            # A processor makes no file of a kind that its values cannot name.
            if not all(values.get(name) for name in varying):
                continue
            entry = {"name": fill(declared["name"], {"version": version, **values}), "kind": declared["kind"],
                     "system": archive.get("system"), "processor": values.get(archive.get("processor")),
                     "architecture": chosen.get("debian") if chosen else None}
            if "of" in declared:
                entry["of"] = file_name(declared["of"], version, chosen)
            found[entry["name"]] = declared, entry
    return found


# A version's number, as the release gives it: three numbers.
VERSION_PATTERN = r"[0-9]+\.[0-9]+\.[0-9]+"


def version_key(version):
    """VERSION's place among versions: 1.10.0 after 1.9.0."""
    return tuple(int(part) for part in version.split("."))


def facts(version):
    """VERSION's date (its entry's in CHANGELOG.md), the epoch of that date
    and its notes, and LICENSE's copyright line and holder. A version in the
    making, without an entry, is dated by the newest entry, with no notes,
    so that it configures and builds."""
    entries = changelog()
    date, lines = entries.get(version, (None, []))
    if not date:
        date = next((dated for dated, _ in entries.values() if dated), None)
        lines = []
    if not date:
        fail("CHANGELOG.md has no dated entry (## [VERSION] - YYYY-MM-DD)")
    line, holder = copyright()
    return {"date": date, "epoch": epoch(date), "notes": "\n".join(lines).strip(), "copyright": line,
            "holder": holder}
