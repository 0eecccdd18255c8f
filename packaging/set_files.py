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
import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile
from pathlib import Path

# No __pycache__ in the tree: a source archive is packed from its files.
sys.dont_write_bytecode = True
from release import declaration as release  # noqa: E402
from release.declaration import DECLARATION, FIXED, PLACEHOLDER, PROCESSORS, WINDOWS, fill, values_of  # noqa: E402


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


def names(version, signed, minisigned, trial, processors=PROCESSORS):
    conditions = {"signed": signed, "minisigned": minisigned, "trial": trial}
    listed = set()
    for kind in DECLARATION["files"]:
        if "when" in kind and not conditions[kind["when"]]:
            continue
        used = set(PLACEHOLDER.findall(kind["name"])) - {"version"} - set(FIXED)
        # Each processor, Linux's or Windows', whose values fill the name.
        for processor in [values_of(entry) for entry in processors + WINDOWS] if used else [{}]:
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


# What a set or a site holds is read with bounds: a file that the release
# makes is never larger than these.
MAX_SUMS = 64 * 1024
MAX_MANIFEST = 1024 * 1024
MANIFEST_SCHEMA = release.PACKAGING / "manifest.schema.json"
# rpm's query of each header field that release.json gives: a list, its
# items joined by commas, or one value.
RPM_LISTS = {"PROVIDES": "[%{PROVIDENAME} %{PROVIDEVERSION}\x1f]", "OBSOLETES": "[%{OBSOLETENAME}\x1f]",
             "CONFLICTS": "[%{CONFLICTNAME}\x1f]", "TRIGGERNAME": "[%{TRIGGERNAME}\x1f]"}


def read_bounded(path, limit):
    """A regular file's bytes, at most LIMIT of them, never through a link."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    except OSError as error:
        fail(f"{path}: {error.strerror}: it must be a regular file")
    with os.fdopen(descriptor, "rb") as stream:
        if not os.path.stat.S_ISREG(os.fstat(descriptor).st_mode):
            fail(f"{path}: not a regular file")
        data = stream.read(limit + 1)
    if len(data) > limit:
        fail(f"{path}: larger than the {limit} bytes that the release ever writes there")
    return data


def sha256_of(path):
    with open(path, "rb") as stream:
        return hashlib.file_digest(stream, "sha256").hexdigest()


def verify_signatures(folder, key, minisign_key):
    """SHA256SUMS's signatures, before a byte of it is parsed."""
    sums_path = folder / "SHA256SUMS"
    read_bounded(sums_path, MAX_SUMS)
    if key is not None:
        signature = folder / "SHA256SUMS.asc"
        if not signature.is_file() or signature.is_symlink():
            fail(f"{signature}: missing, and the set is published signed")
        read_bounded(signature, MAX_SUMS)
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
        if not signature.is_file() or signature.is_symlink():
            fail(f"{signature}: missing, and the set is published signed with minisign")
        verified = subprocess.run(["minisign", "-V", "-q", "-p", str(minisign_key), "-m", str(sums_path),
                                   "-x", str(signature)], capture_output=True, text=True)
        if verified.returncode != 0:
            fail(f"{signature}: not a good signature of SHA256SUMS by {minisign_key}: "
                 f"{(verified.stderr or verified.stdout).strip()}")


def read_sums(folder):
    sums_path = folder / "SHA256SUMS"
    sums = {}
    try:
        text = read_bounded(sums_path, MAX_SUMS).decode("utf-8")
    except UnicodeDecodeError:
        fail(f"{sums_path}: not UTF-8 text")
    for line in text.splitlines():
        entry = re.fullmatch(r"([0-9a-f]{64})  ([A-Za-z0-9_.+-]{1,128})", line)
        if not entry or entry[2] in sums:
            fail(f"{sums_path}: not a line of sha256sum, or a file listed twice: {line[:200]!r}")
        sums[entry[2]] = entry[1]
    return sums


def validated(manifest, path):
    """The manifest, checked against the form it says it is of."""
    import jsonschema  # Debian's python3-jsonschema

    schema = json.loads(MANIFEST_SCHEMA.read_text(encoding="utf-8"))
    form = manifest.get("format", 1) if isinstance(manifest, dict) else 1
    if str(form) not in schema["$defs"] or isinstance(form, bool):
        fail(f"{path}: of form {form!r}, which this publisher does not know: publish with a later tree")
    definition = {**schema, "$ref": f"#/$defs/{form}"}
    fault = jsonschema.exceptions.best_match(jsonschema.Draft202012Validator(definition).iter_errors(manifest))
    if fault is not None:
        where = "/".join(str(part) for part in fault.absolute_path) or "the manifest"
        fail(f"{path}: {where}: {fault.message[:300]}")
    kinds = {kind["kind"] for kind in DECLARATION["files"]}
    for entry in manifest["files"]:
        if entry["kind"] not in kinds:
            fail(f"{path}: {entry['name']}: of kind {entry['kind']!r}, which release.json does not declare")
    day = manifest["epoch"] // 86400
    if manifest["date"] != (datetime.date(1970, 1, 1) + datetime.timedelta(days=day)).isoformat():
        fail(f"{path}: epoch {manifest['epoch']} is not the start of its date {manifest['date']}")
    if manifest["epoch"] > time.time():
        fail(f"{path}: dated {manifest['date']}, after today: a release is dated the day it is made")
    return manifest


def read_manifest(folder, sums):
    """The set's manifest, once SHA256SUMS vouches for it, checked for its form."""
    name = manifest_name(folder)
    path = folder / name
    data = read_bounded(path, MAX_MANIFEST)
    if name not in sums or hashlib.sha256(data).hexdigest() != sums[name]:
        fail(f"{path}: not the SHA-256 that SHA256SUMS gives it")
    try:
        manifest = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        fail(f"{path}: not JSON: {error}")
    return validated(manifest, path)


def package_fields(path, tool, fields):
    if tool == "deb":
        command = ["dpkg-deb", "-f", str(path)]
        done = subprocess.run(command, capture_output=True, text=True)
        found = {}
        for line in done.stdout.splitlines():
            # A field's later lines, and the blank line that may end it.
            if line.startswith(" ") or not line:
                continue
            field, separator, value = line.partition(": ")
            if not separator or done.returncode != 0:
                fail(f"{path}: not a Debian package whose control dpkg-deb reads: "
                     f"{(done.stderr or line).strip()[:300]}")
            found[field] = value
        if done.returncode != 0 or not found:
            fail(f"{path}: not a Debian package whose control dpkg-deb reads: {done.stderr.strip()[:300]}")
        return found
    query = "\x1e".join(RPM_LISTS.get(field, f"%{{{field}}}") for field in fields)
    done = subprocess.run(["rpm", "-qp", "--nosignature", "--qf", query, str(path)], capture_output=True, text=True)
    values = done.stdout.split("\x1e")
    if done.returncode != 0 or len(values) != len(fields):
        fail(f"{path}: not an RPM whose header rpm reads: {done.stderr.strip()[:300]}")
    found = {}
    for field, value in zip(fields, values):
        if field in RPM_LISTS:
            items = [item for item in value.split("\x1f") if item]
            # rpm names the package itself once more with its processor:
            # the same name.
            items = sorted({re.sub(r"^([^ (]+)\([^) ]*\)", r"\1", item) for item in items})
            value = ",".join(items)
        found[field] = value
    return found


def package_faults(path, tool, declared, values):
    """The first field of a package that is not the one the release makes."""
    found = package_fields(path, tool, list(declared))
    extra = sorted(set(found) - set(declared))
    if extra:
        return f"fields {extra} that the release does not make"
    for field, pattern in declared.items():
        value = found.get(field)
        if value is None:
            return f"no field {field}"
        if pattern is None:
            if not value.strip():
                return f"an empty {field}"
            continue
        wanted = fill(pattern, values)
        # A .deb's Description goes on with its long lines.
        if (value.split("\n")[0] if field == "Description" else value) != wanted:
            return f"{field} {value[:200]!r}, where the release makes {wanted!r}"
    return None


def format_fault(path, kind):
    """Whether a file is what its kind says, by its own structure."""
    top = re.sub(r"\.(tar\.gz|zip)$", "", path.name)
    holds = f"{top}/{kind['holds']}" if "holds" in kind else None
    try:
        if kind.get("format") == "gzip-tar":
            with tarfile.open(path, "r:gz") as archive:
                members = archive.getnames()
            if not members or any(not (member == top or member.startswith(f"{top}/")) for member in members):
                return f"not a tarball whose every member is under {top}/"
            if holds and holds not in members:
                return f"a tarball without {holds}"
        elif kind.get("format") == "zip":
            with zipfile.ZipFile(path) as archive:
                members = archive.namelist()
            if holds and holds not in members:
                return f"a ZIP without {holds}"
        elif kind.get("format") == "json":
            document = json.loads(read_bounded(path, MAX_MANIFEST * 16).decode("utf-8"))
            if not isinstance(document, dict) or not document:
                return "not a JSON object"
        else:
            magic = {"ar": b"!<arch>\n", "rpm": b"\xed\xab\xee\xdb", "msi": b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"}
            with open(path, "rb") as stream:
                start = stream.read(8)
            if kind.get("format") in magic and not start.startswith(magic[kind["format"]]):
                return f"not of the {kind['format']} format that its name says"
    except (OSError, EOFError, tarfile.TarError, zipfile.BadZipFile, UnicodeDecodeError, ValueError) as error:
        return f"not the {kind.get('format')} that its name says: {error}"
    return None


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
        if entry.stat(follow_symlinks=False).st_size == 0:
            fail(f"{shown}: empty, and the release makes no empty file")
        files[entry.name] = kind, values
    versions = {values["version"] for _, values in files.values() if "version" in values}
    if len(versions) != 1:
        fail(f"{folder}: files of versions {sorted(versions)}, not of one")
    (version,) = versions
    for kind in DECLARATION["files"]:
        # A processor's files are called for by the processors the set has (below).
        if set(PLACEHOLDER.findall(kind["name"])) - {"version"} - set(FIXED):
            continue
        if "when" not in kind and not any(found is kind for found, _ in files.values()):
            fail(f"{folder}: no {fill(kind['name'], {'version': version})}")

    verify_signatures(folder, key, minisign_key)
    sums_path = folder / "SHA256SUMS"
    sums = read_sums(folder)
    covered = {name for name, (kind, _) in files.items() if name != "SHA256SUMS" and "signs" not in kind}
    if set(sums) != covered:
        fail(
            f"{sums_path}: lists {sorted(set(sums) - covered)} that the set lacks, "
            f"and not {sorted(covered - set(sums))} that it holds"
        )
    for name, sha256 in sums.items():
        if sha256_of(folder / name) != sha256:
            fail(f"{folder / name}: not the SHA-256 that SHA256SUMS gives it")
    # Its facts, once its signatures hold.
    manifest_path = folder / manifest_name(folder)
    manifest = read_manifest(folder, sums)
    if manifest["version"] != version or manifest["licence"] != release.LICENCE \
            or manifest["package"] != release.PACKAGE:
        fail(f"{manifest_path}: of version {manifest['version']} under {manifest['licence']}, "
             f"not of {version} under release.json's {release.LICENCE}")
    if manifest["files"] != file_entries(folder):
        fail(f"{manifest_path}: does not describe the set's files, their hashes and sizes as they are")

    # Every file that the set's processors call for: a processor that the
    # set holds one file of, it holds all of.
    present = {entry["architecture"] for entry in manifest["files"]} - {None}
    if not present:
        fail(f"{folder}: no file of any processor that release.json declares")
    chosen = [processor for processor in PROCESSORS if processor["debian"] in present]
    missing = sorted(set(names(version, False, False, False, chosen)) - set(files))
    if missing:
        fail(f"{folder}: no {missing[0]}, which the set's processors {sorted(present)} call for")

    for name, (kind, values) in files.items():
        fault = format_fault(folder / name, kind)
        if fault:
            fail(f"{folder / name}: {fault}")
        for tool in ("deb", "rpm"):
            if tool in kind:
                facts = {**values, "licence": manifest["licence"], "homepage": manifest["homepage"],
                         "summary": manifest["summary"]}
                fault = package_faults(folder / name, tool, kind[tool], facts)
                if fault:
                    fail(f"{folder / name}: {fault}")

    return version, manifest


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
        manifest = read_manifest(arguments.set, read_sums(arguments.set))
        if arguments.key not in manifest or isinstance(manifest[arguments.key], (dict, list)):
            fail(f"{arguments.set}: its manifest has no fact {arguments.key}")
        print(manifest[arguments.key])
    else:
        version, _ = check(arguments.set, arguments.key, arguments.minisign_key)
        print(version)


if __name__ == "__main__":
    try:
        main()
    except OSError as error:
        fail(f"{error.filename or 'a file'}: {error.strerror}")
    except subprocess.CalledProcessError as error:
        fail(f"{error.cmd[0]} failed: {(error.stderr or b'').decode(errors='replace').strip()[:300]}")
