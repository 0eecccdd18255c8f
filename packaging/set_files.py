#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""The files of a release set, as release.json declares them: each kind of
file by its name, with {placeholders} for what varies, the kinds that only
a signed set or a trial holds, the signatures that SHA256SUMS does not list,
and the fields a package must carry to match its name.

usage: set_files.py names VERSION [--signed] [--minisigned] [--trial]
       set_files.py manifest SET VERSION --epoch E --address URL --homepage URL --summary S --description D
       set_files.py refresh SET
       set_files.py fact SET KEY
       set_files.py check SET [--key PUBLIC_KEY] [--minisign-key PUBLIC_KEY]

names prints the file names of a set of VERSION, one a line, for each
processor that release.json declares.

manifest writes the set's manifest, the facts that the steps after the
release read of it: the version, its date and notes (CHANGELOG.md's), the
licence, the copyright (LICENSE's), the release's address, home page,
summary and description, and every other file of the set but SHA256SUMS
and its signatures, with its kind, system, processor, SHA-256 and size.
refresh writes the manifest's files again, for what the set holds now,
as one who holds the keys would before signing a changed set again; fact
prints one of the manifest's facts.

check reads a set before it is published, and prints its version: every
file a regular one of a kind the release makes, of one version; SHA256SUMS
listing every file but itself and the signatures, each with its own hash;
the manifest that of the set's files and of release.json, every
package's fields those of its name and the manifest; with PUBLIC_KEY (armoured),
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

# No __pycache__ in the tree: a source archive is packed from its files.
sys.dont_write_bytecode = True
import release  # noqa: E402
from release import DECLARATION, FIXED, PLACEHOLDER, PROCESSORS, WINDOWS, fill, values_of  # noqa: E402


def fail(message):
    sys.exit(f"set_files.py: {message}")


def pattern(name):
    """A kind's name as a regular expression, each placeholder a group."""
    parts, at = [], 0
    name = PLACEHOLDER.sub(lambda match: FIXED.get(match[1], match[0]), name)
    for match in PLACEHOLDER.finditer(name):
        parts.append(re.escape(name[at : match.start()]))
        parts.append(f"(?P<{match[1]}>{DECLARATION['placeholders'][match[1]]})")
        at = match.end()
    parts.append(re.escape(name[at:]))
    return re.compile("".join(parts))


def names(version, signed, minisigned, trial):
    conditions = {"signed": signed, "minisigned": minisigned, "trial": trial}
    listed = set()
    for kind in DECLARATION["files"]:
        if "when" in kind and not conditions[kind["when"]]:
            continue
        used = set(PLACEHOLDER.findall(kind["name"])) - {"version"} - set(FIXED)
        # Each processor, Linux's or Windows', whose values fill the name.
        for processor in [values_of(entry) for entry in PROCESSORS + WINDOWS] if used else [{}]:
            values = {"version": version, **processor}
            if all(values.get(placeholder) for placeholder in used):
                listed.add(fill(kind["name"], values))
    return sorted(listed)


def kind_of(name):
    for kind in DECLARATION["files"]:
        if match := pattern(kind["name"]).fullmatch(name):
            return kind, match.groupdict()
    return None, None


def described(folder, name):
    """A file of the set as the manifest describes it, but for its hashes."""
    kind, values = kind_of(name)
    entry = {"name": name, "kind": kind["kind"], "system": None, "processor": None, "architecture": None}
    if "of" in kind:
        # A bill of materials is of its archive's system and processor.
        archives = [other for other in os.listdir(folder) if (kind_of(other)[0] or {}).get("kind") == kind["of"]
                    and kind_of(other)[1] == values]
        if len(archives) != 1:
            fail(f"{folder / name}: a bill of materials of {len(archives)} files of the set, not one")
        entry.update({**described(folder, archives[0]), "name": name, "kind": kind["kind"], "of": archives[0]})
    elif "system" in kind:
        entry["system"] = kind["system"]
        # The processor that the name's values are of.
        keys = set(values) - {"version"}
        matches = [processor for processor in PROCESSORS + WINDOWS
                   if all(values_of(processor).get(key) == values[key] for key in keys)]
        if len(matches) != 1:
            fail(f"{folder / name}: of no processor that release.json declares")
        entry["processor"] = values_of(matches[0])[kind["processor"]]
        # The Debian architecture of the release's processor ties its files
        # together; a Windows file is of no such processor.
        entry["architecture"] = matches[0].get("debian")
    return entry


def manifest_name(folder):
    found = [entry.name for entry in os.scandir(folder) if (kind_of(entry.name)[0] or {}).get("kind") == "manifest"]
    if len(found) != 1:
        fail(f"{folder}: {len(found)} manifests, not one")
    return found[0]


def manifest_of(folder):
    """The set's manifest, as the release wrote it."""
    return json.loads((Path(folder) / manifest_name(folder)).read_text(encoding="utf-8"))


def file_entries(folder):
    entries = []
    for name in sorted(os.listdir(folder)):
        kind, _ = kind_of(name)
        # The provenance, made last, names the manifest among its subjects.
        if kind is None or kind["kind"] in ("sums", "signature", "manifest", "provenance"):
            continue
        entry = described(folder, name)
        with open(folder / name, "rb") as stream:
            entry["sha256"] = hashlib.file_digest(stream, "sha256").hexdigest()
        entry["size"] = (folder / name).stat().st_size
        entries.append(entry)
    # In the order of release.json: the kinds, then the processors.
    order = {processor["debian"]: index for index, processor in enumerate(PROCESSORS)}
    kinds = [(kind["kind"], kind.get("of")) for kind in DECLARATION["files"]]
    kind_index = {name: index for index, name in enumerate(kinds)}
    def position(entry):
        of = kind_of(entry["of"])[0]["kind"] if "of" in entry else None
        return kind_index[(entry["kind"], of)], order.get(entry["architecture"], -1), entry["name"]
    return sorted(entries, key=position)


def write_manifest(folder, version, epoch, address, homepage, summary, description):
    date, lines = release.changelog().get(version, (None, []))
    copyright, _ = release.copyright()
    manifest = {
        "package": release.PACKAGE, "version": version, "date": date, "epoch": epoch,
        "notes": "\n".join(lines).strip(), "licence": release.LICENCE, "copyright": copyright,
        "address": address.rstrip("/"), "homepage": homepage, "summary": summary, "description": description,
        "files": file_entries(folder),
    }
    with open(folder / release.file_name("manifest", version), "w", encoding="utf-8") as stream:
        json.dump(manifest, stream, indent=2)
        stream.write("\n")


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
            fail(f"{folder}: no {fill(kind['name'], {'version': version})}")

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
    # Its facts, once its signatures hold.
    manifest_path = folder / manifest_name(folder)
    manifest = manifest_of(folder)
    if manifest.get("version") != version or manifest.get("licence") != release.LICENCE:
        fail(f"{manifest_path}: of version {manifest.get('version')} under {manifest.get('licence')}, "
             f"not of {version} under release.json's {release.LICENCE}")
    if manifest.get("files") != file_entries(folder):
        fail(f"{manifest_path}: does not describe the set's files, their hashes and sizes as they are")

    for name, (kind, values) in files.items():
        for tool in ("deb", "rpm"):
            if tool in kind:
                wanted = {field: fill(value, {**values, "licence": manifest["licence"]})
                          for field, value in kind[tool].items()}
                found = package_fields(folder / name, tool, list(wanted))
                if found != wanted:
                    fail(f"{folder / name}: its fields are {found}, its name and the manifest say {wanted}")

    return version


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    listing = commands.add_parser("names")
    listing.add_argument("version")
    listing.add_argument("--signed", action="store_true")
    listing.add_argument("--minisigned", action="store_true")
    listing.add_argument("--trial", action="store_true")
    writing = commands.add_parser("manifest")
    writing.add_argument("set", type=Path)
    writing.add_argument("version")
    writing.add_argument("--epoch", type=int, required=True)
    for option in ("address", "homepage", "summary", "description"):
        writing.add_argument(f"--{option}", required=True)
    commands.add_parser("refresh").add_argument("set", type=Path)
    fact = commands.add_parser("fact")
    fact.add_argument("set", type=Path)
    fact.add_argument("key")
    checking = commands.add_parser("check")
    checking.add_argument("set", type=Path)
    checking.add_argument("--key", type=Path)
    checking.add_argument("--minisign-key", type=Path)
    arguments = parser.parse_args()
    if arguments.command == "names":
        print(*names(arguments.version, arguments.signed, arguments.minisigned, arguments.trial), sep="\n")
    elif arguments.command == "manifest":
        write_manifest(arguments.set, arguments.version, arguments.epoch, arguments.address, arguments.homepage,
                       arguments.summary, arguments.description)
    elif arguments.command == "refresh":
        path = arguments.set / manifest_name(arguments.set)
        manifest = {**manifest_of(arguments.set), "files": file_entries(arguments.set)}
        with open(path, "w", encoding="utf-8") as stream:
            json.dump(manifest, stream, indent=2)
            stream.write("\n")
    elif arguments.command == "fact":
        manifest = manifest_of(arguments.set)
        if arguments.key not in manifest or isinstance(manifest[arguments.key], (dict, list)):
            fail(f"{arguments.set}: its manifest has no fact {arguments.key}")
        print(manifest[arguments.key])
    else:
        print(check(arguments.set, arguments.key, arguments.minisign_key))


if __name__ == "__main__":
    main()
