# SPDX-FileCopyrightText: 2027 the temperature_report developers
# SPDX-License-Identifier: MIT

"""The set's provenance: how and from what its files were made, in the form
that supply-chain tools read: a DSSE envelope (one JSON line) of an in-toto
Statement v1 whose predicate is SLSA provenance v1.

Its subjects are every file of the set but SHA256SUMS, its signatures and
the provenance itself, each with its SHA-256; the manifest is among them.
It names the source (the commit, and the source archive with its SHA-256),
the build (the release command, the version, the epoch, whether it is a
trial, the Debian release it ran on, and the Debian package and version of
every compiler, linker, library linked in and packing tool it ran), and the
builder (the Debian release). Nothing in it varies from run to run on the
same machine: a toolchain's point release changes it, and a rebuild from the
source archive shows that.

The envelope is signed with the release's minisign key, in plain Ed25519,
which signs the same bytes the same on every run (an OpenPGP signature
carries its time) and which openssl verifies with the published key in PEM
form; without a key, its list of signatures is empty, as release.json
declares.

usage: python3 -m release provenance refresh SET [--minisign-key KEY [--password-file FILE]]
       python3 -m release provenance check SET [--commit HASH] [--debian CODENAME]
                                               [--minisign-key PUBLIC_KEY] [--unsigned]

The release writes it into a set, after its manifest and before SHA256SUMS,
from the builds that made the set's programs, whose configuration names
their compilers and whose maps name what was linked. A set is of this
tree's version. refresh writes its subjects again, for what the set holds now, the rest as
it was, and signs it again, as one who holds the key would before signing a
changed set again. check holds a
set's provenance to the set: its types, its subjects those of the set's
files, its source archive the set's, its commit and Debian release those
given, its epoch and version the manifest's, and with minisign's public
key, its one signature a good one by that key, or with --unsigned, none.
The first fault found is named, and the exit status is 1."""

import argparse
import base64
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

from release import bom
from release import declaration as release
from release import manifest as manifests

PAYLOAD_TYPE = "application/vnd.in-toto+json"
STATEMENT_TYPE = "https://in-toto.io/Statement/v1"
PREDICATE_TYPE = "https://slsa.dev/provenance/v1"
COMMAND = "python3 -m release make"
# The tools that the release runs to pack and date its files, beside the
# compilers that each build names and the Python that runs it.
TOOLS = ("cmake", "ninja", "tar", "gzip", "dpkg-deb", "rpmbuild", "wixl", "msibuild", "faketime",
         "osslsigncode")


def fail(message):
    sys.exit(f"release provenance: {message}")


def sha256(path):
    with open(path, "rb") as stream:
        return hashlib.file_digest(stream, "sha256").hexdigest()


def pae(payload):
    """DSSE's pre-authentication encoding: what the signature signs."""
    kind = PAYLOAD_TYPE.encode()
    return b"DSSEv1 %d %s %d %s" % (len(kind), kind, len(payload), payload)


def subjects(folder, version):
    """Every file of the set that the provenance covers, with its SHA-256:
    all but those that the declaration names SHA256SUMS, its signatures and
    the provenance."""
    left_out = {release.fill(entry["name"], {"version": version}) for entry in release.DECLARATION["files"]
                if entry["kind"] in ("sums", "signature", "provenance")}
    return [{"name": name, "digest": {"sha256": sha256(folder / name)}}
            for name in sorted(os.listdir(folder)) if name not in left_out]


def manifest_of(folder, version):
    """The set's manifest, as the release wrote it."""
    return json.loads(manifests.path_of(folder, version).read_text(encoding="utf-8"))


def debian_release():
    fields = dict(re.findall(r'^([A-Z_]+)="?([^"\n]*)"?$', Path("/etc/os-release").read_text(encoding="utf-8"),
                             re.M))
    point = Path("/etc/debian_version").read_text(encoding="utf-8").strip()
    return fields.get("VERSION_CODENAME", ""), point


def owners(paths):
    """The Debian package that holds each of PATHS, as dpkg-query -S says,
    asked once for them all: {path: package}."""
    if not paths:
        return {}
    said = subprocess.run(["dpkg-query", "-S", *paths], capture_output=True, text=True).stdout
    found = {}
    for line in said.splitlines():
        packages, _, path = line.partition(": ")
        if path in paths and "diversion" not in packages:
            found[path] = packages.split(", ")[0]
    return found


def packages_of(paths):
    """The resolved dependencies for the files at PATHS: each one's Debian
    package and version, the source that a package built here came from,
    or, for a file that no package holds, the file by its SHA-256."""
    real = {path: os.path.realpath(path) for path in paths}
    held = owners(sorted(set(real.values())))
    held_as_named = owners(sorted(path for path in paths if real[path] not in held))
    # Where /bin is /usr/bin, dpkg knows a file of the root's folders by
    # its name there.
    unmerged = {path: re.sub(r"^/usr/(s?bin|lib)/", r"/\1/", real[path]) for path in paths}
    held_unmerged = owners(sorted({unmerged[path] for path in paths
                                   if real[path] not in held and path not in held_as_named}))
    package_names = sorted({*held.values(), *held_as_named.values(), *held_unmerged.values()})
    versions = {}
    if package_names:
        said = subprocess.run(["dpkg-query", "-W", "-f", "${binary:Package} ${Architecture} ${Version}\\n",
                               *package_names], capture_output=True, text=True, check=True).stdout
        versions = {fields[0]: fields[1:] for fields in map(str.split, said.splitlines())}
    quoted = bom.urllib.parse.quote
    entries = {}
    for path in sorted(paths):
        package = held.get(real[path]) or held_as_named.get(path) or held_unmerged.get(unmerged[path])
        if package:
            architecture, version = versions[package]
            name = package.split(":")[0]
            entry = {"uri": f"pkg:deb/debian/{quoted(name, safe='.-_~')}@{quoted(version, safe='.-_~')}"
                            f"?arch={architecture}", "name": name}
        else:
            try:
                package, _, version, (source, dsc, *built) = bom.built_here(path)
                entry = {"uri": f"pkg:deb/debian/{quoted(source, safe='.-_~')}@{quoted(version, safe='.-_~')}"
                                "?arch=source", "name": package,
                         "annotations": {"note": f"built by this project from Debian's source {dsc}"
                                                 + "".join(f", with {how.rstrip(',. ')}" for how in built)}}
            except bom.Refused:
                entry = {"name": real[path], "digest": {"sha256": sha256(path)},
                         "annotations": {"note": "in no Debian package"}}
        entries[entry.get("uri") or entry["name"]] = entry
    return [entries[key] for key in sorted(entries)]


def toolchains(builds):
    """What each build ran and linked: its compilers and binutils, as its
    configuration names them, and the libraries that its map shows."""
    paths = set()
    for build in sorted(set(builds)):
        cache = build / "CMakeCache.txt"
        if not cache.is_file():
            fail(f"{build}: not a build, no CMakeCache.txt")
        for compiler in build.glob("CMakeFiles/*/CMake*Compiler.cmake"):
            found = re.search(r'^set\(CMAKE_[A-Z]+_COMPILER "([^"]+)"\)', compiler.read_text(encoding="utf-8"), re.M)
            # windres is named by its name alone, on PATH.
            if found and (path := shutil.which(found[1])):
                paths.add(path)
        found = re.search(r"^CMAKE_LINKER:FILEPATH=(.+)$", cache.read_text(encoding="utf-8"), re.M)
        if found:
            paths.add(found[1])
        for linker_map in build.glob("*.map"):
            for path, _ in bom.read_map(linker_map.read_text(encoding="utf-8", errors="replace")):
                if bom.classify(path) is not None:
                    paths.add(os.path.normpath(path))
    for tool in TOOLS:
        if found := shutil.which(tool):
            paths.add(found)
    paths.add(sys.executable)
    return packages_of(paths)


def statement(folder, version, builds, commit, trial):
    manifest = manifest_of(folder, version)
    epoch = manifest["epoch"]
    source = release.file_name("source", version)
    codename, point = debian_release()
    source_digest = {"sha256": sha256(folder / source)}
    address = manifest["address"]
    return {
        "_type": STATEMENT_TYPE,
        "subject": subjects(folder, version),
        "predicateType": PREDICATE_TYPE,
        "predicate": {
            "buildDefinition": {
                # The release command's own build, which docs/release.md describes.
                "buildType": f"{manifest['homepage'].rstrip('/')}/release/v1",
                "externalParameters": {
                    "command": COMMAND, "version": version, "trial": trial,
                    "source": {"commit": commit, "archive": source, "digest": source_digest},
                },
                "internalParameters": {"epoch": epoch, "debian": {"release": codename, "version": point}},
                "resolvedDependencies": [
                    {"uri": f"{address}/{version}/{source}", "name": source, "digest": source_digest,
                     **({"annotations": {"commit": commit}} if commit else {})},
                    *toolchains(builds),
                ],
            },
            "runDetails": {
                "builder": {"id": f"{manifest['homepage'].rstrip('/')}/release/builder/debian-{codename}",
                            "version": {"debian": point}},
                "metadata": {"invocationId": f"{version}@{commit or 'unknown'}"},
            },
        },
    }


def minisign_sign(message, key, password):
    """An Ed25519 signature of MESSAGE by minisign's secret KEY, and its key
    id: minisign's legacy signature is plain Ed25519 of the message."""
    with tempfile.TemporaryDirectory() as scratch:
        path = Path(scratch) / "message"
        path.write_bytes(message)
        with open(password or os.devnull, "rb") as stream:
            subprocess.run(["minisign", "-S", "-l", "-s", str(key), "-m", str(path), "-x", f"{path}.minisig",
                            "-t", "provenance"], stdin=stream, stdout=subprocess.DEVNULL, check=True)
        signed = base64.b64decode(Path(f"{path}.minisig").read_text(encoding="utf-8").splitlines()[1])
    if len(signed) != 74 or signed[:2] != b"Ed":
        fail(f"minisign made no Ed25519 signature with {key}")
    return signed[10:], key_id(signed[2:10])


def key_id(raw):
    """A minisign key's id, as minisign shows it."""
    return f"{struct.unpack('<Q', raw)[0]:016X}"


def make(folder, version, builds, commit, trial, key, password):
    """The provenance of the set in FOLDER, of VERSION, made by BUILDS."""
    write(folder, version, statement(folder, version, builds, commit, trial), key, password)


def refresh(folder, version, key, password):
    path = folder / release.file_name("provenance", version)
    found = json.loads(base64.b64decode(json.loads(path.read_text(encoding="utf-8"))["payload"]))
    write(folder, version, {**found, "subject": subjects(folder, version)}, key, password)


def write(folder, version, found, key, password):
    payload = json.dumps(found, sort_keys=True).encode()
    signatures = []
    if key:
        signature, keyid = minisign_sign(pae(payload), key, password)
        signatures.append({"keyid": keyid, "sig": base64.b64encode(signature).decode()})
    envelope = {"payloadType": PAYLOAD_TYPE, "payload": base64.b64encode(payload).decode(),
                "signatures": signatures}
    (folder / release.file_name("provenance", version)).write_text(json.dumps(envelope, sort_keys=True) + "\n",
                                                                    encoding="utf-8")


def public_key(path):
    """minisign's public key: its id and its Ed25519 key."""
    lines = Path(path).read_text(encoding="utf-8").splitlines()
    raw = base64.b64decode(lines[-1], validate=True) if lines else b""
    if len(raw) != 42 or raw[:2] != b"Ed":
        fail(f"{path}: not a minisign public key")
    return key_id(raw[2:10]), raw[10:]


def verify(message, signature, key):
    """openssl's verdict on an Ed25519 signature, with the key in PEM form."""
    with tempfile.TemporaryDirectory() as scratch:
        der = bytes.fromhex("302a300506032b6570032100") + key
        files = {"key.der": der, "message": message, "signature": signature}
        for name, data in files.items():
            (Path(scratch) / name).write_bytes(data)
        subprocess.run(["openssl", "pkey", "-pubin", "-inform", "DER", "-in", f"{scratch}/key.der",
                        "-out", f"{scratch}/key.pem"], check=True, capture_output=True)
        return subprocess.run(["openssl", "pkeyutl", "-verify", "-rawin", "-pubin", "-inkey", f"{scratch}/key.pem",
                               "-in", f"{scratch}/message", "-sigfile", f"{scratch}/signature"],
                              capture_output=True).returncode == 0


def check(folder, version, commit, debian, key, unsigned):
    manifest = manifest_of(folder, version)
    path = folder / release.file_name("provenance", version)
    text = path.read_text(encoding="utf-8") if path.is_file() else fail(f"{path}: missing")
    # Bounded before it is parsed: the set's largest statement is a few KiB.
    if len(text) > 1 << 20 or text.count("\n") != 1 or not text.endswith("\n"):
        fail(f"{path}: not one JSON line")
    try:
        envelope = json.loads(text)
        if set(envelope) != {"payloadType", "payload", "signatures"} or envelope["payloadType"] != PAYLOAD_TYPE:
            fail(f"{path}: not a DSSE envelope of an in-toto statement")
        payload = base64.b64decode(envelope["payload"], validate=True)
        signatures = envelope["signatures"]
        if not isinstance(signatures, list):
            fail(f"{path}: its signatures are not a list")
        if unsigned and signatures:
            fail(f"{path}: signed, and the set is not signed with minisign")
        if key:
            keyid, raw = public_key(key)
            if not signatures:
                fail(f"{path}: unsigned ({release.kind('provenance')['unsigned']}), and the set is signed with it")
            if len(signatures) != 1 or not isinstance(signatures[0], dict) or signatures[0].get("keyid") != keyid:
                fail(f"{path}: not one signature by the minisign key {keyid}")
            signature = base64.b64decode(signatures[0].get("sig", ""), validate=True)
            if not verify(pae(payload), signature, raw):
                fail(f"{path}: not a good signature by the minisign key {keyid} of {key}")
        found = json.loads(payload)
    except (ValueError, TypeError, base64.binascii.Error) as error:
        fail(f"{path}: {error}")
    if not isinstance(found, dict) or found.get("_type") != STATEMENT_TYPE \
            or found.get("predicateType") != PREDICATE_TYPE:
        fail(f"{path}: not an in-toto statement of SLSA provenance v1")
    if found.get("subject") != subjects(folder, version):
        fail(f"{path}: its subjects are not the set's files with their SHA-256")
    predicate = found.get("predicate") or {}
    definition = predicate.get("buildDefinition") or {}
    parameters = definition.get("externalParameters") or {}
    source = release.file_name("source", version)
    wanted = {"command": COMMAND, "version": version,
              "source": {**(parameters.get("source") or {}), "archive": source,
                         "digest": {"sha256": sha256(folder / source)}}}
    if commit:
        wanted["source"]["commit"] = commit
    if {key: parameters.get(key) for key in wanted} != wanted:
        fail(f"{path}: its source and command are not {wanted}")
    internal = definition.get("internalParameters") or {}
    if internal.get("epoch") != manifest["epoch"]:
        fail(f"{path}: dated {internal.get('epoch')}, the manifest {manifest['epoch']}")
    if debian and (internal.get("debian") or {}).get("release") != debian:
        fail(f"{path}: made on Debian {(internal.get('debian') or {}).get('release')}, not {debian}")
    if not definition.get("resolvedDependencies") or not (predicate.get("runDetails") or {}).get("builder"):
        fail(f"{path}: names no toolchain or no builder")


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release provenance", description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    refreshing = commands.add_parser("refresh")
    refreshing.add_argument("set", type=Path)
    refreshing.add_argument("--minisign-key", type=Path)
    refreshing.add_argument("--password-file", type=Path)
    checking = commands.add_parser("check")
    checking.add_argument("set", type=Path)
    checking.add_argument("--commit", default="")
    checking.add_argument("--debian", default="")
    signing = checking.add_mutually_exclusive_group()
    signing.add_argument("--minisign-key", type=Path)
    signing.add_argument("--unsigned", action="store_true")
    arguments = parser.parse_args(argv)
    commit = getattr(arguments, "commit", "")
    if commit and not re.fullmatch(r"[0-9a-f]{40}", commit):
        fail(f"not a commit's hash: {commit!r}")
    version = release.version()
    if arguments.command == "refresh":
        refresh(arguments.set, version, arguments.minisign_key, arguments.password_file)
    else:
        check(arguments.set, version, arguments.commit, arguments.debian, arguments.minisign_key, arguments.unsigned)
