# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Checks a release set: what publishing reads of it, and, with
--repositories, everything of the set and its site that needs no other
system to run in.

usage: python3 -m release check SET [--key PUBLIC_KEY] [--minisign-key PUBLIC_KEY]
       python3 -m release check SET --repositories SITE --schemas FOLDER [--key PUBLIC_KEY]
                                    [--minisign-key PUBLIC_KEY] [--authenticode-ca CERTIFICATES]
       python3 -m release check SET --rebuilt REBUILT

Every file of the set a regular one, not empty; SHA256SUMS's signatures
good before a byte of it is read (with PUBLIC_KEY, armoured,
SHA256SUMS.asc by that key alone; with minisign's, SHA256SUMS.minisig by
that one); SHA256SUMS listing every file but itself and its signatures,
each with its own hash; the manifest one that SHA256SUMS vouches for, of
the form manifest.schema.json gives, whose every entry is named as
release.json names a file of its kind, version and processor, and which
lists every other file of the set with its hash and size; the set holding
every file of each processor it holds a file of; each file of the format
of its kind, and each package's fields those release.json gives.

With --repositories, the release's own check: every processor that
release.json declares; the signatures exactly those whose keys are given,
minisign's with the trusted comment that release.json gives; the site's
signed indices (apt's Release, InRelease, dnf's repomd.xml) and each RPM
signed by the key; what each archive, package and the MSI holds; the MSI's
dates; the bills of materials, against their schemas and their archives;
the winget and Scoop manifests. The first fault found is named, with its
file, and the exit status is 1; else the version is printed.

With --rebuilt, REBUILT is the set made again from SET's source archive,
which must be the same (rebuilt_fault says how)."""

import argparse
import base64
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

from release import declaration
from release.declaration import DECLARATION, PROCESSORS, WINDOWS, fill, values_of

# What a set or a site holds is read with bounds: a file that the release
# makes is never larger than these.
MAX_SUMS = 64 * 1024
MAX_MANIFEST = 1024 * 1024
MANIFEST_SCHEMA = declaration.PACKAGING / "manifest.schema.json"
# rpm's query of each header field that release.json gives: a list, its
# items joined by commas, or one value.
RPM_LISTS = {"PROVIDES": "[%{PROVIDENAME} %{PROVIDEVERSION}\x1f]", "OBSOLETES": "[%{OBSOLETENAME}\x1f]",
             "CONFLICTS": "[%{CONFLICTNAME}\x1f]", "TRIGGERNAME": "[%{TRIGGERNAME}\x1f]"}


class Refused(Exception):
    """A fault of what is checked, said with its file."""


def fail(message):
    raise Refused(message)


def version_form():
    """The form of a version, as the manifest's schema gives it."""
    schema = json.loads(MANIFEST_SCHEMA.read_text(encoding="utf-8"))
    return re.compile(schema["$defs"]["version"]["pattern"].strip("^$"))


VERSION = version_form()


def kinds():
    """Each kind of file, with the processors whose values fill its name:
    (its declaration, a processor or None)."""
    for kind in DECLARATION["files"]:
        used = set(declaration.PLACEHOLDER.findall(kind["name"])) - {"version"} - set(declaration.FIXED)
        if not used:
            yield kind, None
            continue
        for processor in PROCESSORS + WINDOWS:
            if all(values_of(processor).get(placeholder) for placeholder in used):
                yield kind, processor


def declared_as(name):
    """The kind, processor and version of which release.json makes a file
    of NAME, or None: the name compared with those it makes, the version
    being the only part that may vary."""
    for kind, processor in kinds():
        before, marker, after = fill(kind["name"], {"version": "\0", **(values_of(processor) if processor else {})}) \
            .partition("\0")
        if not marker:
            if name == before:
                return kind, processor, None
        elif name.startswith(before) and name.endswith(after) and len(name) > len(before) + len(after) \
                and VERSION.fullmatch(name[len(before):len(name) - len(after)]):
            return kind, processor, name[len(before):len(name) - len(after)]
    return None


def names(version, signed, minisigned, trial, processors=PROCESSORS):
    """The names of a set of VERSION for PROCESSORS (and every Windows one)."""
    conditions = {"signed": signed, "minisigned": minisigned, "trial": trial}
    return sorted({fill(kind["name"], {"version": version, **(values_of(processor) if processor else {})})
                   for kind, processor in kinds()
                   if not ("when" in kind and not conditions[kind["when"]])
                   and (processor is None or processor in WINDOWS or processor in processors)})


def manifest_name(folder):
    found = [entry.name for entry in os.scandir(folder)
             if (declared_as(entry.name) or [{}])[0].get("kind") == "manifest"]
    if len(found) != 1:
        fail(f"{folder}: {len(found)} manifests, not one")
    return found[0]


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


def gpg_verify(key, signature, signed=None):
    """Whether SIGNATURE (of SIGNED, or clear-signed) is a good one by the
    armoured KEY alone: gpgv's complaint, or None."""
    with tempfile.TemporaryDirectory() as home:
        keyring = Path(home) / "key.gpg"
        subprocess.run(["gpg", "--batch", "--homedir", home, "--dearmor", "--output", str(keyring), str(key)],
                       check=True, capture_output=True)
        verified = subprocess.run(["gpgv", "--homedir", home, "--keyring", str(keyring), str(signature),
                                   *([str(signed)] if signed else [])], capture_output=True, text=True)
    return None if verified.returncode == 0 else verified.stderr.strip()


def minisign_verify(key, signature, signed):
    """minisign's trusted comment of a good signature, or its complaint."""
    verified = subprocess.run(["minisign", "-V", "-p", str(key), "-m", str(signed), "-x", str(signature)],
                              capture_output=True, text=True)
    if verified.returncode != 0:
        return None, (verified.stderr or verified.stdout).strip()
    comments = [line.removeprefix("Trusted comment: ") for line in verified.stdout.splitlines()
                if line.startswith("Trusted comment: ")]
    return comments, None


def verify_signatures(folder, key, minisign_key):
    """SHA256SUMS's signatures, before a byte of it is parsed."""
    sums_path = folder / "SHA256SUMS"
    read_bounded(sums_path, MAX_SUMS)
    if key is not None:
        signature = folder / "SHA256SUMS.asc"
        if not signature.is_file() or signature.is_symlink():
            fail(f"{signature}: missing, and the set is published signed")
        read_bounded(signature, MAX_SUMS)
        complaint = gpg_verify(key, signature, sums_path)
        if complaint is not None:
            fail(f"{signature}: not a good signature of SHA256SUMS by {key}: {complaint}")
    if minisign_key is not None:
        signature = folder / "SHA256SUMS.minisig"
        if not signature.is_file() or signature.is_symlink():
            fail(f"{signature}: missing, and the set is published signed with minisign")
        read_bounded(signature, MAX_SUMS)
        _, complaint = minisign_verify(minisign_key, signature, sums_path)
        if complaint is not None:
            fail(f"{signature}: not a good signature of SHA256SUMS by {minisign_key}: {complaint}")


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
    known = {kind["kind"] for kind in DECLARATION["files"]}
    for entry in manifest["files"]:
        if entry["kind"] not in known:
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


def processor_of(entry, kind):
    """The declared processor that a manifest's entry of KIND says it is of,
    by its system, processor and Debian architecture, or None."""
    if "system" not in kind:
        return None
    found = [processor for processor in PROCESSORS + WINDOWS
             if values_of(processor).get(kind["processor"]) == entry["processor"]
             and processor.get("debian") == entry["architecture"]]
    return found[0] if len(found) == 1 and entry["system"] == kind["system"] else None


def named_entries(manifest, path):
    """Each entry of the manifest with its kind's declaration and its
    processor, its name the one that release.json makes of them."""
    by_name = {entry["name"]: entry for entry in manifest["files"]}
    if len(by_name) != len(manifest["files"]):
        fail(f"{path}: a file listed twice")
    described = {}
    for entry in manifest["files"]:
        of = by_name.get(entry.get("of"))
        if ("of" in entry) != any(kind["kind"] == entry["kind"] and "of" in kind for kind in DECLARATION["files"]) \
                or ("of" in entry and of is None):
            fail(f"{path}: {entry['name']}: a {entry['kind']} of no file of the set")
        kind = declaration.kind(entry["kind"], of["kind"] if of else None)
        # A bill of materials is of its archive's system and processor.
        facts = of if of else entry
        processor = processor_of(facts, declaration.kind(of["kind"]) if of else kind)
        if "system" in (declaration.kind(of["kind"]) if of else kind) and processor is None \
                or any(entry[field] != facts[field] for field in ("system", "processor", "architecture")) \
                or "system" not in (declaration.kind(of["kind"]) if of else kind) \
                and any(entry[field] is not None for field in ("system", "processor", "architecture")):
            fail(f"{path}: {entry['name']}: of system {entry['system']}, processor {entry['processor']} and "
                 f"architecture {entry['architecture']}, which no processor of release.json is for a {entry['kind']}")
        wanted = declaration.file_name(entry["kind"], manifest["version"], processor, of["kind"] if of else None)
        if entry["name"] != wanted:
            fail(f"{path}: {entry['name']}: where release.json names the {entry['kind']} of "
                 f"{entry['processor'] or 'the release'} of {manifest['version']} {wanted}")
        described[entry["name"]] = entry, kind, processor
    return described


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
    """The set as publishing reads it: its version and manifest, and each
    file with its kind's declaration and processor."""
    folder = Path(folder)
    files, versions = {}, set()
    for entry in sorted(os.scandir(folder), key=lambda entry: entry.name):
        shown = f"{folder}/{entry.name!r}"
        found = declared_as(entry.name)
        if found is None:
            fail(f"{shown}: not a file that the release makes")
        if not entry.is_file(follow_symlinks=False):
            fail(f"{shown}: not a regular file")
        if "refused" in found[0]:
            fail(f"{shown}: {found[0]['refused']}")
        if entry.stat(follow_symlinks=False).st_size == 0:
            fail(f"{shown}: empty, and the release makes no empty file")
        files[entry.name] = found[0]
        if found[2] is not None:
            versions.add(found[2])
    if len(versions) != 1:
        fail(f"{folder}: files of versions {sorted(versions)}, not of one")
    (version,) = versions
    for kind in DECLARATION["files"]:
        # A processor's files are called for by the processors the set has (below).
        if set(declaration.PLACEHOLDER.findall(kind["name"])) - {"version"} - set(declaration.FIXED):
            continue
        if "when" not in kind and fill(kind["name"], {"version": version}) not in files:
            fail(f"{folder}: no {fill(kind['name'], {'version': version})}")

    verify_signatures(folder, key, minisign_key)
    sums_path = folder / "SHA256SUMS"
    sums = read_sums(folder)
    covered = {name for name, kind in files.items() if name != "SHA256SUMS" and "signs" not in kind}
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
    if manifest["version"] != version or manifest["licence"] != declaration.LICENCE \
            or manifest["package"] != declaration.PACKAGE:
        fail(f"{manifest_path}: of version {manifest['version']} under {manifest['licence']}, "
             f"not of {version} under release.json's {declaration.LICENCE}")
    described = named_entries(manifest, manifest_path)
    # The manifest describes every file but SHA256SUMS, its signatures,
    # itself and the provenance, which names the manifest among its subjects.
    own = {name for name, kind in files.items() if kind["kind"] in ("sums", "signature", "manifest", "provenance")}
    if set(described) != set(files) - own or any(
            entry["sha256"] != sums[name] or entry["size"] != (folder / name).stat().st_size
            for name, (entry, _, _) in described.items()):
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

    for name, (entry, kind, processor) in described.items():
        fault = format_fault(folder / name, kind)
        if fault:
            fail(f"{folder / name}: {fault}")
        for tool in ("deb", "rpm"):
            if tool in kind:
                facts = {**values_of(processor), "version": version, "licence": manifest["licence"],
                         "homepage": manifest["homepage"], "summary": manifest["summary"]}
                fault = package_faults(folder / name, tool, kind[tool], facts)
                if fault:
                    fail(f"{folder / name}: {fault}")
    return version, manifest, described


def members_of(path, kind):
    """What an archive or a package holds, but its folders: each name as
    its tool lists it."""
    if kind["format"] == "gzip-tar":
        with tarfile.open(path, "r:gz") as archive:
            return sorted(member.name for member in archive.getmembers() if not member.isdir())
    if kind["format"] == "zip":
        with zipfile.ZipFile(path) as archive:
            return sorted(name for name in archive.namelist() if not name.endswith("/"))
    if kind["format"] == "ar":
        payload = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(path)], capture_output=True, check=True).stdout
        listed = subprocess.run(["tar", "-t"], input=payload, capture_output=True, check=True).stdout.decode()
        return sorted(name.removeprefix("./") for name in listed.splitlines() if not name.endswith("/"))
    if kind["format"] == "rpm":
        listed = subprocess.run(["rpm", "-qp", "--nosignature", "--qf", "[%{FILENAMES} %{FILEFLAGS:fflags}\\n]",
                                 str(path)], capture_output=True, text=True, check=True).stdout
        return sorted(line.rstrip() for line in listed.splitlines())
    listed = subprocess.run(["msiextract", "--list", str(path)], capture_output=True, text=True, check=True).stdout
    return sorted(listed.splitlines())


def held(name, kind, facts):
    """What release.json says a file of KIND holds, as members_of lists it."""
    if isinstance(kind["members"], dict):
        return sorted(f"{fill(member, facts)} {flags}".rstrip() for member, flags in kind["members"].items())
    top = re.sub(r"\.(tar\.gz|zip)$", "", name)
    return sorted(f"{top}/{fill(member, facts)}" if kind["format"] in ("gzip-tar", "zip") else fill(member, facts)
                  for member in kind["members"])


def authenticode_fault(path, ca):
    """Whether a Windows file is Authenticode-signed by a certificate of CA."""
    verified = subprocess.run(["osslsigncode", "verify", "-CAfile", str(ca), "-in", str(path)],
                              capture_output=True, text=True)
    if verified.returncode != 0:
        return f"{path} is not Authenticode-signed by the given certificate: {(verified.stdout + verified.stderr).strip()}"
    return None


def release_check(folder, repositories, key, minisign_key, schemas, authenticode_ca=None):
    """The release's own check of its set and site, past what publishing
    reads: the version."""
    from release import check_manifests  # the winget and Scoop manifests' check
    from release import check_spdx  # the bills of materials' check
    from release import check_version_resource  # the Windows programs' version resource's check

    folder, repositories = Path(folder), Path(repositories)
    version, manifest, described = check(folder, key, minisign_key)
    made = sorted(os.listdir(folder))
    wanted = names(version, key is not None, minisign_key is not None, False)
    if made != wanted:
        fail(f"{folder}: lacks {sorted(set(wanted) - set(made))} and holds {sorted(set(made) - set(wanted))}, "
             "which the release does not make of every processor, with the keys given")
    if minisign_key is not None:
        comment = fill(DECLARATION["minisign_comment"], {"program": declaration.PROGRAM, "version": version,
                                                         "file": "SHA256SUMS"})
        comments, _ = minisign_verify(minisign_key, folder / "SHA256SUMS.minisig", folder / "SHA256SUMS")
        if comments != [comment]:
            fail(f"{folder}/SHA256SUMS.minisig: the trusted comment {comments}, not [{comment!r}]")
        # And none of a SHA256SUMS with a byte changed.
        with tempfile.TemporaryDirectory() as scratch:
            changed = bytearray((folder / "SHA256SUMS").read_bytes())
            changed[0] ^= 1
            (Path(scratch) / "SHA256SUMS").write_bytes(changed)
            if minisign_verify(minisign_key, folder / "SHA256SUMS.minisig", Path(scratch) / "SHA256SUMS")[0]:
                fail(f"{folder}/SHA256SUMS.minisig: minisign takes it for a SHA256SUMS with a byte changed")
    if key is not None:
        # The site's indices, as a client checks them, with the key alone.
        dists = repositories / "apt" / "dists" / DECLARATION["channels"]["apt"]["suite"]
        repodata = repositories / "rpm" / "repodata"
        for signature, signed in [(dists / "Release.gpg", dists / "Release"), (dists / "InRelease", None),
                                  (repodata / "repomd.xml.asc", repodata / "repomd.xml")]:
            complaint = gpg_verify(key, signature, signed)
            if complaint is not None:
                fail(f"{signature} is not a good signature by the project's key: {complaint}")
        with tempfile.TemporaryDirectory() as home:
            keyring = Path(home) / "key.gpg"
            subprocess.run(["gpg", "--batch", "--homedir", home, "--dearmor", "--output", str(keyring), str(key)],
                           check=True, capture_output=True)
            inside = subprocess.run(["gpgv", "--homedir", home, "--keyring", str(keyring), "--output", "-",
                                     str(dists / "InRelease")], capture_output=True, check=True).stdout
        if inside != (dists / "Release").read_bytes():
            fail(f"{dists}/InRelease does not sign its Release")
        with tempfile.TemporaryDirectory() as database:
            subprocess.run(["rpm", "--dbpath", database, "--import", str(key)], check=True, capture_output=True)
            for name, (entry, _, _) in described.items():
                if entry["kind"] == "rpm":
                    verified = subprocess.run(["rpm", "--dbpath", database, "-K", str(folder / name)],
                                              capture_output=True, text=True)
                    if not verified.stdout.rstrip().endswith(": digests signatures OK"):
                        fail(f"{folder / name} is not signed by the project's key: {verified.stdout.strip()}")

    # Every CycloneDX document against its schema, strictly, by the
    # validator that runs on Node.js.
    documents = [str(folder / name) for name, (entry, _, _) in described.items() if entry["kind"] == "cyclonedx"]
    validated_documents = subprocess.run(["node", str(declaration.PACKAGING / "check_cyclonedx.js"), *documents],
                                         capture_output=True, text=True)
    if validated_documents.returncode != 0:
        fail(f"a CycloneDX document of the set is not valid: {validated_documents.stderr.strip()}")
    for name, (entry, kind, processor) in described.items():
        if "members" not in kind:
            continue
        facts = {"program": declaration.PROGRAM, **(values_of(processor) if processor else {})}
        found, expected = members_of(folder / name, kind), held(name, kind, facts)
        if found != expected:
            fail(f"{folder / name} does not hold the files it should: lacks {sorted(set(expected) - set(found))}, "
                 f"holds {sorted(set(found) - set(expected))}")
        if kind["kind"] == "rpm":
            query = ["rpm", "-qp", "--nosignature"]
            prefixes = subprocess.run([*query, "--qf", "%{PREFIXES}", str(folder / name)], capture_output=True,
                                      text=True, check=True).stdout
            requires = subprocess.run([*query, "-R", str(folder / name)], capture_output=True, text=True,
                                      check=True).stdout.splitlines()
            if prefixes != "(none)" or any(not line.startswith("rpmlib(") for line in requires):
                fail(f"{folder / name}: relocatable ({prefixes}), or requires more than rpm itself: {requires}")
        if "components" in kind:
            bills = {other_kind["kind"]: other for other, (other_entry, other_kind, _) in described.items()
                     if other_entry.get("of") == name}
            expected = [fill(component, {"runtime": processor.get("runtime", "")}) for component in kind["components"]]
            with open(folder / bills["bom"], encoding="utf-8") as stream:
                document = json.load(stream)
            faults = [f"{folder / bills['bom']}: {fault}"
                      for fault in check_spdx.check(document, str(folder / name), version, expected, str(schemas))]
            if not faults:
                with open(folder / bills["cyclonedx"], encoding="utf-8") as stream:
                    faults = [f"{folder / bills['cyclonedx']}: {fault}"
                              for fault in check_spdx.cyclonedx_faults(json.load(stream), document, str(folder / name))]
            if faults:
                fail("\n".join(faults))
    # The MSI, made at the release's date by a clock that stands still: a
    # clock that ticked while its tools ran would put a later time here on
    # a busy machine, and a rebuild would not give the same MSI.
    released = time.strftime("%a %b %e %H:%M:%S %Y", time.gmtime(manifest["epoch"]))
    msis = [name for name, (entry, _, _) in described.items() if entry["kind"] == "msi"]
    for name in msis:
        information = subprocess.run(["msiinfo", "suminfo", str(folder / name)], capture_output=True, text=True,
                                     check=True, env={**os.environ, "TZ": "UTC", "LC_ALL": "C"}).stdout
        times = [line for line in information.splitlines() if line.startswith(("Created:", "Last saved:"))]
        if times != [f"Created: {released}", f"Last saved: {released}"]:
            fail(f"{folder / name} was not made at the release's date, {released}: {times}")
        # Its program, its processor's ZIP's.
        _, _, processor = described[name]
        zip_name = declaration.file_name("zip", version, processor)
        with tempfile.TemporaryDirectory() as scratch, zipfile.ZipFile(folder / zip_name) as archive:
            subprocess.run(["msiextract", "-C", scratch, str(folder / name)], capture_output=True, check=True)
            program = f"{declaration.PROGRAM}.exe"
            top = re.sub(r"\.zip$", "", zip_name)
            if (Path(scratch) / declaration.PROGRAM / program).read_bytes() != archive.read(f"{top}/bin/{program}"):
                fail(f"{folder / name} holds another program than {zip_name}")
    zips = [str(folder / name) for name, (entry, _, _) in described.items() if entry["kind"] == "zip"]
    # Each ZIP's program with its version resource.
    for name in zips:
        with tempfile.TemporaryDirectory() as scratch, zipfile.ZipFile(name) as archive:
            (program,) = [member for member in archive.namelist() if member.endswith(".exe")]
            archive.extract(program, scratch)
            faults = check_version_resource.faults_of(str(Path(scratch) / program), version, Path(program).name)
        if faults:
            fail("\n".join(f"{name}: {program}: {fault}" for fault in faults))
    if authenticode_ca is not None:
        for name in zips:
            with tempfile.TemporaryDirectory() as scratch, zipfile.ZipFile(name) as archive:
                (program,) = [member for member in archive.namelist() if member.endswith(".exe")]
                archive.extract(program, scratch)
                fault = authenticode_fault(Path(scratch) / program, authenticode_ca)
            if fault:
                fail(fault.replace(str(scratch), name))
        for name in msis:
            fault = authenticode_fault(folder / name, authenticode_ca)
            if fault:
                fail(fault)
    faults = check_manifests.check(str(repositories), version, zips, str(folder / msis[0]) if msis else None,
                                   manifest["address"], str(schemas), False)
    if faults:
        fail("\n".join(f"{repositories}: {fault}" for fault in faults))
    return version


def statement(path, signed):
    """The provenance's statement; of a signed set, without the digests of
    the signed RPMs and of the manifest that gives them."""
    envelope = json.loads(read_bounded(path, MAX_MANIFEST))
    found = json.loads(base64.b64decode(envelope["payload"]))
    if signed:
        for subject in found["subject"]:
            if subject["name"].endswith((".rpm", ".manifest.json")):
                del subject["digest"]
    return found


def without_rpm_hashes(path):
    """The manifest without the hashes and sizes of its RPMs."""
    manifest = json.loads(read_bounded(path, MAX_MANIFEST))
    for entry in manifest["files"]:
        if entry["kind"] == "rpm":
            del entry["sha256"], entry["size"]
    return manifest


def rebuilt_fault(folder, rebuilt):
    """Whether the set made again from its source archive, as a rebuilder
    makes it, unsigned, is the same: byte for byte, unsigned; signed, the
    same but for the OpenPGP signatures, which carry their time, and the
    RPMs that they are in, whose payload must be the same, and their hashes
    and sizes in the manifest and the provenance."""
    folder, rebuilt = Path(folder), Path(rebuilt)
    signed = (folder / "SHA256SUMS.asc").exists()
    made = {name for name in os.listdir(folder) if not name.startswith("SHA256SUMS.")}
    if made != set(os.listdir(rebuilt)):
        return f"{rebuilt}: holds {sorted(set(os.listdir(rebuilt)) - made)} and lacks {sorted(made - set(os.listdir(rebuilt)))}"
    for name in sorted(made):
        found = declared_as(name)
        kind = found[0]["kind"] if found else None
        if kind == "provenance":
            same = statement(folder / name, signed) == statement(rebuilt / name, signed)
        elif signed and kind == "rpm":
            digest = ["rpm", "-qp", "--nosignature", "--qf", "%{PAYLOADDIGEST}"]
            same = subprocess.run([*digest, str(folder / name)], capture_output=True, check=True).stdout == \
                subprocess.run([*digest, str(rebuilt / name)], capture_output=True, check=True).stdout
        elif signed and kind == "manifest":
            same = without_rpm_hashes(folder / name) == without_rpm_hashes(rebuilt / name)
        elif signed and kind == "sums":
            continue
        else:
            same = sha256_of(folder / name) == sha256_of(rebuilt / name)
        if not same:
            return f"{rebuilt / name}: not the same as {folder / name}"
    return None


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release check", description=__doc__.split("\n\n")[0])
    parser.add_argument("set", type=Path)
    parser.add_argument("--key", type=Path)
    parser.add_argument("--minisign-key", type=Path)
    parser.add_argument("--repositories", type=Path)
    parser.add_argument("--schemas", type=Path)
    parser.add_argument("--authenticode-ca", type=Path)
    parser.add_argument("--rebuilt", type=Path)
    arguments = parser.parse_args(argv)
    if (arguments.repositories is None) != (arguments.schemas is None):
        parser.error("--repositories and --schemas go together")
    try:
        if arguments.rebuilt is not None:
            fault = rebuilt_fault(arguments.set, arguments.rebuilt)
            if fault:
                fail(fault)
            return None
        if arguments.repositories is None:
            version, _, _ = check(arguments.set, arguments.key, arguments.minisign_key)
        else:
            version = release_check(arguments.set, arguments.repositories, arguments.key, arguments.minisign_key,
                                    arguments.schemas, arguments.authenticode_ca)
    except Refused as refusal:
        sys.exit(f"release check: {refusal}")
    except subprocess.CalledProcessError as error:
        sys.exit(f"release check: {error.cmd[0]} failed on {error.cmd[-1]}: "
                 f"{(error.stderr or b'').decode(errors='replace').strip()[:300] if isinstance(error.stderr, bytes) else error.stderr}")
    print(version)
