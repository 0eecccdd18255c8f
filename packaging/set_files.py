#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""The files of a release set, as set_files.json declares them: each kind of
file by its name, with {placeholders} for what varies, the kinds that only
a signed set or a trial holds, the signatures that SHA256SUMS does not list,
and the fields a package must carry to match its name.

usage: set_files.py names VERSION [--signed] [--minisigned] [--trial] [--processor SYSTEM ARCHITECTURE RPM]...
       set_files.py check SET [--key PUBLIC_KEY] [--minisign-key PUBLIC_KEY]

names prints the file names of a set of VERSION, one a line, for each
processor (RPM is its RPM architecture, or - where there is no RPM).

check reads a set before it is published, and prints its version: every
file a regular one of a kind the release makes, of one version; SHA256SUMS
listing every file but itself and the signatures, each with its own hash;
every package's fields those of its name; with PUBLIC_KEY (armoured),
SHA256SUMS.asc a good signature by that key alone, and with minisign's,
SHA256SUMS.minisig by that one. The first fault found
is named, with its file, and the exit status is 1."""

import argparse
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

DECLARATION = json.loads(Path(__file__).with_name("set_files.json").read_text(encoding="utf-8"))
PLACEHOLDER = re.compile(r"\{([a-z_]+)\}")


def fail(message):
    sys.exit(f"set_files.py: {message}")


def pattern(name):
    """A kind's name as a regular expression, each placeholder a group."""
    parts, at = [], 0
    for match in PLACEHOLDER.finditer(name):
        parts.append(re.escape(name[at : match.start()]))
        parts.append(f"(?P<{match[1]}>{DECLARATION['placeholders'][match[1]]})")
        at = match.end()
    parts.append(re.escape(name[at:]))
    return re.compile("".join(parts))


def names(version, signed, minisigned, trial, processors):
    conditions = {"signed": signed, "minisigned": minisigned, "trial": trial}
    listed = set()
    for kind in DECLARATION["files"]:
        if "when" in kind and not conditions[kind["when"]]:
            continue
        used = set(PLACEHOLDER.findall(kind["name"])) - {"version"}
        for processor in processors if used else [{}]:
            values = {"version": version, **processor}
            if all(values.get(placeholder) for placeholder in used):
                listed.add(PLACEHOLDER.sub(lambda match: values[match[1]], kind["name"]))
    return sorted(listed)


def kind_of(name):
    for kind in DECLARATION["files"]:
        if match := pattern(kind["name"]).fullmatch(name):
            return kind, match.groupdict()
    return None, None


def package_fields(path, tool, fields):
    if tool == "deb":
        command = ["dpkg-deb", "-f", str(path), *fields]
        text = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        found = dict(line.split(": ", 1) for line in text.splitlines())
    else:
        query = "\n".join(f"%{{{field}}}" for field in fields)
        command = ["rpm", "-qp", "--nosignature", "--qf", query, str(path)]
        text = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        found = dict(zip(fields, text.split("\n")))
    return {field: found.get(field, "") for field in fields}


def check(folder, key, minisign_key):
    files = {}
    for entry in sorted(os.scandir(folder), key=lambda entry: entry.name):
        shown = f"{folder}/{entry.name!r}"
        kind, values = kind_of(entry.name)
        if kind is None:
            fail(f"{shown}: not a file that the release makes")
        if not entry.is_file(follow_symlinks=False):
            fail(f"{shown}: not a regular file")
        if "refused" in kind:
            fail(f"{shown}: {kind['refused']}")
        files[entry.name] = kind, values
    versions = {values["version"] for _, values in files.values() if "version" in values}
    if len(versions) != 1:
        fail(f"{folder}: files of versions {sorted(versions)}, not of one")
    (version,) = versions
    for kind in DECLARATION["files"]:
        if "when" not in kind and not any(found is kind for found, _ in files.values()):
            fail(f"{folder}: no {kind['name'].replace('{version}', version)}")

    sums_path = folder / "SHA256SUMS"
    sums = {}
    for line in sums_path.read_text(encoding="utf-8").splitlines():
        entry = re.fullmatch(r"([0-9a-f]{64})  (.+)", line)
        if not entry or entry[2] in sums:
            fail(f"{sums_path}: not a line of sha256sum, or a file listed twice: {line!r}")
        sums[entry[2]] = entry[1]
    covered = {name for name, (kind, _) in files.items() if name != "SHA256SUMS" and "signs" not in kind}
    if set(sums) != covered:
        fail(
            f"{sums_path}: lists {sorted(set(sums) - covered)} that the set lacks, "
            f"and not {sorted(covered - set(sums))} that it holds"
        )
    for name, sha256 in sums.items():
        with open(folder / name, "rb") as stream:
            if hashlib.file_digest(stream, "sha256").hexdigest() != sha256:
                fail(f"{folder / name}: not the SHA-256 that SHA256SUMS gives it")

    for name, (kind, values) in files.items():
        for tool in ("deb", "rpm"):
            if tool in kind:
                wanted = {field: PLACEHOLDER.sub(lambda match: values[match[1]], value)
                          for field, value in kind[tool].items()}
                found = package_fields(folder / name, tool, list(wanted))
                if found != wanted:
                    fail(f"{folder / name}: its fields are {found}, its name says {wanted}")

    if key is not None:
        signature = folder / "SHA256SUMS.asc"
        if not signature.is_file():
            fail(f"{signature}: missing, and the set is published signed")
        with tempfile.TemporaryDirectory() as home:
            keyring = Path(home) / "key.gpg"
            subprocess.run(["gpg", "--batch", "--homedir", home, "--dearmor", "--output", str(keyring), str(key)],
                           check=True, capture_output=True)
            verified = subprocess.run(["gpgv", "--homedir", home, "--keyring", str(keyring), str(signature),
                                       str(sums_path)], capture_output=True, text=True)
        if verified.returncode != 0:
            fail(f"{signature}: not a good signature of SHA256SUMS by {key}: {verified.stderr.strip()}")
    if minisign_key is not None:
        signature = folder / "SHA256SUMS.minisig"
        if not signature.is_file():
            fail(f"{signature}: missing, and the set is published signed with minisign")
        verified = subprocess.run(["minisign", "-V", "-q", "-p", str(minisign_key), "-m", str(sums_path),
                                   "-x", str(signature)], capture_output=True, text=True)
        if verified.returncode != 0:
            fail(f"{signature}: not a good signature of SHA256SUMS by {minisign_key}: "
                 f"{(verified.stderr or verified.stdout).strip()}")
    return version


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    listing = commands.add_parser("names")
    listing.add_argument("version")
    listing.add_argument("--signed", action="store_true")
    listing.add_argument("--minisigned", action="store_true")
    listing.add_argument("--trial", action="store_true")
    listing.add_argument("--processor", nargs=3, action="append", default=[],
                         metavar=("SYSTEM", "ARCHITECTURE", "RPM"))
    checking = commands.add_parser("check")
    checking.add_argument("set", type=Path)
    checking.add_argument("--key", type=Path)
    checking.add_argument("--minisign-key", type=Path)
    arguments = parser.parse_args()
    if arguments.command == "names":
        processors = [{"system": system, "architecture": architecture, "rpm_architecture": "" if rpm == "-" else rpm}
                      for system, architecture, rpm in arguments.processor]
        print(*names(arguments.version, arguments.signed, arguments.minisigned, arguments.trial, processors),
              sep="\n")
    else:
        print(check(arguments.set, arguments.key, arguments.minisign_key))


if __name__ == "__main__":
    main()
