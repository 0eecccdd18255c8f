# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Writes the SPDX 2.3 JSON bill of materials of one program archive, and
with --cyclonedx the same in CycloneDX 1.6 JSON.

The archive (a .tar.gz, a .zip or an MSI as the release ships it) gives the
program as shipped, stripped, and every other file beside it, each with its
checksums. The linker's map of that program (GNU ld's -Map, from the link
before stripping) gives what was linked into it: every object and every
archive member, which this sorts into components (musl, libgcc, libstdc++,
the mingw-w64 runtime) by where they came from. A map input that belongs to
none of them, or a mingw-w64 member whose licence has not been looked up,
stops the script: nothing is left out of the list unnoticed.

Each component's version is that of the Debian package that holds its files,
as dpkg says, or, for one that toolchains/musl-from-source.sh built from
Debian's source outside dpkg, as the control fields and the .dsc that it
keeps beside them say; a file that neither accounts for stops the script.
The notices that the archive ships (--notices) must name, for musl and for
mingw-w64, the very package and version that the program was linked from.

The document is the same for the same inputs: its date is SOURCE_DATE_EPOCH
(or --epoch), its namespace a digest of its content, and its lists sorted.

usage: python3 -m release bom --map MAP --archive ARCHIVE --version VERSION
           --release-url URL --homepage URL [--notices FILE]
           [--epoch SECONDS] --output FILE [--cyclonedx FILE]
"""
import argparse
import datetime
import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import tarfile
import tempfile
import urllib.parse
import uuid
import zipfile

from release import declaration as release

# The program in an archive: under bin/, or the MSI's one .exe.
PROGRAM = r"(/bin/[^/]+|\.exe)$"

GCC_RUNTIME = "GPL-3.0-or-later WITH GCC-exception-3.1"

# Each component: its name, and the licence of its files unless a member
# rule below says otherwise.
COMPONENTS = {
    "musl": {"name": "musl", "licence": "MIT",
             "summary": "C library, linked statically"},
    "libgcc": {"name": "libgcc", "licence": GCC_RUNTIME,
               "summary": "GCC's low-level runtime library and start files"},
    "libstdc++": {"name": "libstdc++", "licence": GCC_RUNTIME,
                  "summary": "GCC's C++ standard library"},
    "mingw-w64": {"name": "mingw-w64-runtime", "licence": "ZPL-2.1",
                  "summary": "mingw-w64's C runtime, start files and import libraries"},
    "compiler-rt": {"name": "compiler-rt", "licence": "Apache-2.0 WITH LLVM-exception",
                    "summary": "LLVM's compiler runtime: its builtins, linked statically"},
}

# Licences that the SPDX list lacks, as Debian's copyright file of
# mingw-w64 (mingw-w64-x86-64-dev) quotes them.
EXTRACTED = {
    "LicenseRef-Lucent": ("gdtoa (Lucent Technologies)", """\
Permission to use, copy, modify, and distribute this software and
its documentation for any purpose and without fee is hereby
granted, provided that the above copyright notice appear in all
copies and that both that the copyright notice and this
permission notice and warranty disclaimer appear in supporting
documentation, and that the name of Lucent or any of its entities
not be used in advertising or publicity pertaining to
distribution of the software without specific, written prior
permission.

LUCENT DISCLAIMS ALL WARRANTIES WITH REGARD TO THIS SOFTWARE,
INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS.
IN NO EVENT SHALL LUCENT OR ANY OF ITS ENTITIES BE LIABLE FOR ANY
SPECIAL, INDIRECT OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES
WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER
IN AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION,
ARISING OUT OF OR IN CONNECTION WITH THE USE OR PERFORMANCE OF
THIS SOFTWARE."""),
    "LicenseRef-David-Gay": ("gdtoa (David M. Gay)", """\
Permission to use, copy, modify, and distribute this software and its
documentation for any purpose and without fee is hereby granted,
provided that the above copyright notice appear in all copies and
that both that the copyright notice and this permission notice and
warranty disclaimer appear in supporting documentation, and that the
name of the author or any of his current or former employers not be
used in advertising or publicity pertaining to distribution of the
software without specific, written prior permission.

THE AUTHOR DISCLAIMS ALL WARRANTIES WITH REGARD TO THIS SOFTWARE,
INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS.  IN
NO EVENT SHALL THE AUTHOR OR ANY OF HIS CURRENT OR FORMER EMPLOYERS
BE LIABLE FOR ANY SPECIAL, INDIRECT OR CONSEQUENTIAL DAMAGES OR ANY
DAMAGES WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS,
WHETHER IN AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS
ACTION, ARISING OUT OF OR IN CONNECTION WITH THE USE OR PERFORMANCE
OF THIS SOFTWARE."""),
    "LicenseRef-Keith-Marshall": ("mingw-w64 printf (Keith Marshall)", """\
This is free software.  You may redistribute and/or modify it as you
see fit, without restriction of copyright.

This software is provided "as is", in the hope that it may be useful,
but WITHOUT WARRANTY OF ANY KIND, not even any implied warranty of
MERCHANTABILITY, nor of FITNESS FOR ANY PARTICULAR PURPOSE.  At no
time will the author accept any form of liability for any damages,
however caused, resulting from the use of this software."""),
}
PUBLIC_DOMAIN = None

# mingw-w64's archive members are named lib64_<library>_a-<source stem>.o,
# which loses the source's folder, and its licences go by folder: the
# stems, with their folder's licence by the last matching paragraph of
# Debian's copyright file. One that is not here must be looked up there.
_GDTOA = ("arithchk dmisc dtoa g__fmt g_dfmt g_ffmt g_xfmt gdtoa gethex gmisc hd_init "
          "hexnan misc smisc strtodg strtof strtopx sum ulp").split()
MINGW_STEMS = dict(
    [(stem, "LicenseRef-Lucent") for stem in _GDTOA]                      # gdtoa/*
    + [(stem, "LicenseRef-David-Gay") for stem in ("qnan", "strtodnrp")]  # gdtoa/
    # Debian's file has mingw_pformat.c under Lucent's paragraph too.
    + [("mingw_pformat", ("LicenseRef-Keith-Marshall", "LicenseRef-Lucent"))]
    + [(stem, "LicenseRef-Keith-Marshall") for stem in (                 # stdio/
        "mingw_fprintf", "mingw_printf", "mingw_snprintf",
        "mingw_sprintf", "mingw_vfprintf", "mingw_vprintf", "mingw_vsnprintf",
        "mingw_vsprintf")]
    + [("acrt_iob_func", "ZPL-2.1")]                                      # stdio/
    + [(stem, PUBLIC_DOMAIN) for stem in (                               # misc/
        "mingw_matherr", "strnlen", "wcsnlen", "mbrtowc", "wcrtomb", "__p__acmdln",
        "__p__commode", "__p__fmode", "invalid_parameter_handler", "initenv")])


class Refused(Exception):
    pass


def classify(path):
    """The component that a map input comes from, or None for the project's own."""
    if not os.path.isabs(path):
        # The project's objects and libraries, in its build folder.
        return None
    path = os.path.normpath(path)
    folder, base = os.path.split(path)
    if re.search(r"-linux-musl[a-z0-9]*$", folder):
        return "musl"
    if re.search(r"/gcc(-cross)?/[^/]+/[^/]+$", folder):
        if base in ("libgcc.a", "libgcc_eh.a") or re.fullmatch(r"crt(begin|end|fastmath)\w*\.o", base):
            return "libgcc"
        if base in ("libstdc++.a", "libsupc++.a"):
            return "libstdc++"
    if re.search(r"/[a-z0-9_]+-w64-mingw32/lib$", folder) and base not in ("libpthread.a", "libwinpthread.a"):
        return "mingw-w64"
    if re.search(r"/[a-z0-9_]+-w64-mingw32/lib/compiler-rt$", folder) and base.startswith("libclang_rt."):
        return "compiler-rt"
    raise Refused(f"the map links {path}, which is in no known component: "
                  "add it, with its licence, to release/bom.py")


def member_licence(component, path, member):
    """The licence of one linked input (an object, or MEMBER of the archive at PATH)."""
    path = os.path.normpath(path)
    folder, base = os.path.split(path)
    if component == "musl":
        if member is None:
            return PUBLIC_DOMAIN  # crt/*: the start files
        if member == "memcpy.lo" and re.search(r"/arm-linux-musleabi", folder):
            return "BSD-2-Clause"  # src/string/arm/memcpy.S
        return COMPONENTS[component]["licence"]
    if component != "mingw-w64":
        return COMPONENTS[component]["licence"]
    if member is None or base == "libmingw32.a":
        return PUBLIC_DOMAIN  # crt/*: the start files and libmingw32
    # Import stubs, made from lib64/<dll>.def: their head, tail and one
    # member for each function.
    if re.fullmatch(r"lib\w+?(_def)?(s\d+|h|t)\.o", member):
        return "ZPL-2.1"
    found = re.fullmatch(r"lib(?:arm)?64_\w+?_a-(.+)\.o", member)
    if found and found.group(1) in MINGW_STEMS:
        return MINGW_STEMS[found.group(1)]
    raise Refused(f"{base}({member}): its licence is not known here; look its source up "
                  "in Debian's copyright file of mingw-w64 and add it to release/bom.py")


def archive_members(path):
    """The names of the members of an ar archive, GNU's or BSD's long names read."""
    with open(path, "rb") as stream:
        data = stream.read()
    if not data.startswith(b"!<arch>\n"):
        raise Refused(f"{path}: not an ar archive")
    names, long_names, at = set(), b"", 8
    while at + 60 <= len(data):
        name, size = data[at:at + 16].decode().rstrip(), int(data[at + 48:at + 58])
        body = data[at + 60:at + 60 + size]
        if name == "//":
            long_names = body
        elif name.startswith("/") and name[1:].isdigit():
            start = int(name[1:])
            # GNU's long names end in "/\n", COFF's (llvm-ar's for Windows
            # from LLVM 19 on) in NUL.
            end = re.compile(rb"/\n|\0").search(long_names, start)
            names.add(long_names[start:end.start()].decode())
        elif name not in ("/", "/SYM64/"):
            names.add(name.rstrip("/"))
        at += 60 + size + size % 2
    return names


def read_lld_map(text):
    """Linked inputs of LLD's map of a Windows program: an object by its path,
    an archive member by its name alone, which is looked up in the archives
    beside the start files and in the folders below theirs."""
    inputs, members = set(), set()
    for found in re.finditer(r"^[0-9a-f]{8} [0-9a-f]{8} +\d+ {9}(\S.*?):\(", text, re.M):
        name = found.group(1)
        if os.path.isabs(name):
            inputs.add((name, None))
        elif not name.endswith(".obj") and "/" not in name and not name.endswith(".res"):
            members.add(name)
    start_files = {os.path.dirname(path) for path, _ in inputs if os.path.basename(path) == "crt2.o"}
    if members and len(start_files) != 1:
        raise Refused("the map's archive members name no archive, and no one folder of start files "
                      "tells where to look for them")
    archives = {}
    for root, _, names in os.walk(start_files.pop() if members else "/nonexistent"):
        for name in names:
            if name.endswith(".a"):
                archives[os.path.join(root, name)] = archive_members(os.path.join(root, name))
    for member in members:
        holders = [path for path, held in archives.items() if member in held]
        if len(holders) != 1:
            raise Refused(f"the map links {member}, which {len(holders)} archives of the runtime hold, not one")
        inputs.add((holders[0], member))
    return inputs


def read_map(text):
    """Linked inputs: (path, member or None) for each object and archive member."""
    if text.startswith("Address  Size     Align Out     In      Symbol"):
        return read_lld_map(text)
    inputs = set()
    lines = text.splitlines()
    try:
        start = lines.index("Archive member included to satisfy reference by file (symbol)")
    except ValueError:
        start = None
    if start is not None:
        for line in lines[start + 1:]:
            if re.match(r"(Discarded input sections|Allocating common symbols|Memory Configuration)", line):
                break
            found = re.match(r"(\S.*?\.a)\(([^()]+)\)(\s|$)", line)
            if found:
                inputs.add((found.group(1), found.group(2)))
    try:
        script = lines.index("Linker script and memory map")
    except ValueError:
        raise Refused("not a GNU ld map: it has no 'Linker script and memory map'")
    for line in lines[script:]:
        found = re.match(r"LOAD (.+)$", line)
        if found and "/" in found.group(1) and not found.group(1).endswith(".a"):
            inputs.add((found.group(1), None))
    return inputs


def map_text_section(text):
    """The address and size of the .text output section, as the map gives them
    (LLD's map of a Windows program: relative to the image base)."""
    found = re.search(r"^\.text\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", text, re.M)
    if not found:
        found = re.search(r"^([0-9a-f]{8}) ([0-9a-f]{8}) +\d+ \.text$", text, re.M)
        if found:
            return int(found.group(1), 16), int(found.group(2), 16), True
    if not found:
        raise Refused("the map has no .text output section")
    return int(found.group(1), 16), int(found.group(2), 16), False


def program_text_section(data):
    """The .text section of an ELF or PE program: address, size, the size it may
    round to, and the image's base (a PE's), which its section addresses are
    relative to."""
    if data[:4] == b"\x7fELF":
        wide, order = data[4] == 2, "<" if data[5] == 1 else ">"
        if wide:
            shoff, = struct.unpack_from(order + "Q", data, 0x28)
            shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x3A)
        else:
            shoff, = struct.unpack_from(order + "I", data, 0x20)
            shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x2E)

        def header(index):
            at = shoff + index * shentsize
            if wide:
                name, _, _, addr, offset, size = struct.unpack_from(order + "IIQQQQ", data, at)
            else:
                name, _, _, addr, offset, size = struct.unpack_from(order + "IIIIII", data, at)
            return name, addr, offset, size

        strings = header(shstrndx)[2]
        for index in range(shnum):
            name, addr, _, size = header(index)
            if data[strings + name:data.index(b"\0", strings + name)] == b".text":
                return addr, size, 1, 0
    elif data[:2] == b"MZ":
        pe, = struct.unpack_from("<I", data, 0x3C)
        sections, = struct.unpack_from("<H", data, pe + 6)
        optional, = struct.unpack_from("<H", data, pe + 20)
        magic, = struct.unpack_from("<H", data, pe + 24)
        image_base, = struct.unpack_from("<Q" if magic == 0x20B else "<I", data,
                                         pe + 24 + (24 if magic == 0x20B else 28))
        alignment, = struct.unpack_from("<I", data, pe + 24 + 32)
        table = pe + 24 + optional
        for index in range(sections):
            at = table + 40 * index
            if data[at:at + 8].rstrip(b"\0") == b".text":
                size, address = struct.unpack_from("<II", data, at + 8)
                return image_base + address, size, alignment, image_base
    raise Refused("the program is neither ELF nor PE, or has no .text section")


def check_pair(map_text, program):
    """The map must be of this very program: another build's or processor's would list other members."""
    map_address, map_size, map_relative = map_text_section(map_text)
    address, size, alignment, base = program_text_section(program)
    if map_relative:
        address -= base
    if address != map_address or not size <= map_size < size + alignment:
        raise Refused(f"the map is not of this program: its .text is {map_size:#x} bytes at "
                      f"{map_address:#x}, the program's {size:#x} at {address:#x}")


def read_msi(path):
    """Every file that an MSI installs, by its path below Program Files, with
    its bytes, as msitools' msiextract gives them."""
    files = {}
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["msiextract", "-C", folder, path], check=True, stdout=subprocess.DEVNULL)
        for root, _, names in os.walk(folder):
            for name in names:
                full = os.path.join(root, name)
                with open(full, "rb") as stream:
                    files[os.path.relpath(full, folder)] = stream.read()
    return files


def read_archive(path):
    """Every regular file of a release archive, by its path in it, with its bytes."""
    files = {}
    if path.endswith(".msi"):
        return read_msi(path)
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            for info in archive.infolist():
                if not info.is_dir():
                    files[info.filename] = archive.read(info)
    else:
        with tarfile.open(path) as archive:
            for info in archive.getmembers():
                if info.isfile():
                    files[info.name] = archive.extractfile(info).read()
    return files


def spdx_id(kind, text):
    return f"SPDXRef-{kind}-" + re.sub(r"[^A-Za-z0-9.]+", "-", text).strip("-")


def upstream(version):
    """Debian's version without its epoch and its revision."""
    version = version.split(":", 1)[-1]
    return version.rsplit("-", 1)[0] if "-" in version else version


def dpkg_owner(path):
    """The Debian package that holds PATH, with its architecture and version."""
    owner = subprocess.run(["dpkg-query", "-S", os.path.realpath(path)], capture_output=True,
                           text=True)
    if owner.returncode != 0:
        owner = subprocess.run(["dpkg-query", "-S", os.path.normpath(path)],
                               capture_output=True, text=True)
    if owner.returncode != 0:
        return built_here(path)
    package = owner.stdout.split(": ", 1)[0].split(", ")[0]
    fields = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Architecture} ${Version}",
                             package], capture_output=True, text=True, check=True).stdout.split()
    return fields[0], fields[1], fields[2], None


def built_here(path):
    """A package that toolchains/musl-from-source.sh built from Debian's source, outside
    dpkg: its control fields and the source's .dsc lie beside its files."""
    folder = os.path.dirname(os.path.normpath(path))
    controls = [name for name in os.listdir(folder) if name.endswith(".control")]
    if len(controls) != 1:
        raise Refused(f"no Debian package holds {path}, which the program links, and no "
                      "package's control fields lie beside it")
    with open(os.path.join(folder, controls[0]), encoding="utf-8") as stream:
        fields = dict(re.findall(r"^([A-Za-z-]+): (.*)$", stream.read(), re.M))
    source = fields.get("Source", fields["Package"]).split(" ")[0]
    dsc = f"{source}_{fields['Version'].split(':', 1)[-1]}.dsc"
    if not os.path.exists(os.path.join(folder, dsc)):
        raise Refused(f"{folder} has no {dsc}, the source it says it was built from")
    # How it was built: Debian's packaging, unless the fields say otherwise.
    built = fields.get("Built-With", "Debian's packaging")
    return fields["Package"], fields["Architecture"], fields["Version"], (source, dsc, built)


def conjunction(licences):
    return " AND ".join(sorted(licences)) if licences else "NONE"


def document(args):
    with open(args.map, encoding="utf-8", errors="replace") as stream:
        map_text = stream.read()
    archive_name = os.path.basename(args.archive)
    with open(args.archive, "rb") as stream:
        archive_bytes = stream.read()
    files = read_archive(args.archive)
    programs = [name for name in files if re.search(PROGRAM, name)]
    if len(programs) != 1:
        raise Refused(f"{archive_name} holds {len(programs)} programs under bin/, not one")
    program_name = programs[0]
    check_pair(map_text, files[program_name])

    # What each component holds, and under what licence.
    held = {}
    for path, member in sorted(read_map(map_text), key=lambda item: (item[0], item[1] or "")):
        component = classify(path)
        if component is None:
            continue
        entry = held.setdefault(component, {"linked": set(), "licences": set(), "public": set(),
                                            "path": path})
        linked = os.path.basename(path) + (f"({member})" if member else "")
        entry["linked"].add(linked)
        licence = member_licence(component, path, member)
        if licence is PUBLIC_DOMAIN:
            entry["public"].add(linked)
        else:
            entry["licences"].update((licence,) if isinstance(licence, str) else licence)

    packages, relationships, extracted = [], [], set()
    program_id = spdx_id("File", program_name)
    notices = ""
    if args.notices:
        with open(args.notices, encoding="utf-8") as stream:
            notices = " ".join(stream.read().split())
    for component in sorted(held):
        entry = held[component]
        package, architecture, version, source = dpkg_owner(entry["path"])
        said = f"{component} {upstream(version)} as Debian packages it"
        if source:
            said += f", built by this project with {source[2]} from Debian's source package {source[0]} {version}"
        else:
            said += f" ({package} {version})"
        if component in ("musl", "mingw-w64", "compiler-rt") and said not in notices:
            raise Refused(f"the program is linked from {package} {version}, and the notices "
                          f"{args.notices} do not say '{said}': update them")
        architecture = architecture or "all"
        licence = conjunction(entry["licences"])
        extracted |= {name for name in entry["licences"] if name.startswith("LicenseRef-")}
        identifier = spdx_id("Package", COMPONENTS[component]["name"])
        purl = (f"pkg:deb/debian/{package}@{urllib.parse.quote(version, safe='.-_~')}"
                f"?arch={architecture}")
        origin = f"Debian package {package} {version} ({architecture})"
        if source:
            # Not a binary that Debian published: its source, which Debian did.
            purl = (f"pkg:deb/debian/{source[0]}@{urllib.parse.quote(version, safe='.-_~')}"
                    "?arch=source")
            origin = (f"built by {release.copyright()[1]} with {source[2]}, as "
                      f"{package} for {architecture}, from Debian's source package {source[0]} "
                      f"{version} ({source[1]}); not a package that Debian published")
        description = {
            "SPDXID": identifier,
            "name": COMPONENTS[component]["name"],
            "versionInfo": upstream(version),
            "supplier": "Organization: Debian",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "licenseConcluded": licence,
            "licenseDeclared": licence,
            "copyrightText": "NOASSERTION",
            "primaryPackagePurpose": "LIBRARY",
            "summary": COMPONENTS[component]["summary"],
            "sourceInfo": origin,
            "comment": "Linked, as the linker's map shows: " + ", ".join(sorted(entry["linked"])),
            "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                              "referenceLocator": purl}],
        }
        if source:
            description["supplier"] = f"Organization: {release.copyright()[1]}"
            description["originator"] = "Organization: Debian"
        if entry["public"]:
            description["licenseComments"] = (
                "In the public domain by Debian's copyright file: "
                + ", ".join(sorted(entry["public"])))
        packages.append(description)
        relationships.append({"spdxElementId": program_id, "relationshipType": "STATIC_LINK",
                              "relatedSpdxElement": identifier})

    # The archive as a package of its files.
    base_url = args.release_url.rstrip("/")
    archive_id = spdx_id("Package", archive_name)
    file_entries, verification = [], []
    for name in sorted(files):
        data = files[name]
        sha1 = hashlib.sha1(data).hexdigest()
        verification.append(sha1)
        is_program = name == program_name
        file_entries.append({
            "SPDXID": spdx_id("File", name),
            "fileName": "./" + name,
            "checksums": [{"algorithm": "SHA1", "checksumValue": sha1},
                          {"algorithm": "SHA256", "checksumValue": hashlib.sha256(data).hexdigest()}],
            "fileTypes": ["APPLICATION", "BINARY"] if is_program else ["TEXT"],
            "licenseConcluded": "NOASSERTION",
            "copyrightText": "NOASSERTION",
        })
        relationships.append({"spdxElementId": archive_id, "relationshipType": "CONTAINS",
                              "relatedSpdxElement": spdx_id("File", name)})
    copyright, holder = release.copyright()
    all_licences = {release.LICENCE} | {licence for entry in held.values() for licence in entry["licences"]}
    packages.append({
        "SPDXID": archive_id,
        "name": release.PACKAGE,
        "versionInfo": args.version,
        "packageFileName": archive_name,
        "supplier": f"Organization: {holder}",
        "downloadLocation": f"{base_url}/{args.version}/{archive_name}",
        "homepage": args.homepage,
        "filesAnalyzed": True,
        "packageVerificationCode": {"packageVerificationCodeValue": hashlib.sha1(
            "".join(sorted(verification)).encode()).hexdigest()},
        "checksums": [{"algorithm": "SHA256",
                       "checksumValue": hashlib.sha256(archive_bytes).hexdigest()}],
        "licenseDeclared": release.LICENCE,
        "licenseConcluded": conjunction(all_licences),
        "licenseInfoFromFiles": ["NOASSERTION"],
        "copyrightText": copyright,
        "primaryPackagePurpose": "APPLICATION",
    })
    relationships.append({"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                          "relatedSpdxElement": archive_id})

    created = datetime.datetime.fromtimestamp(args.epoch, datetime.timezone.utc)
    name = re.sub(r"\.(tar\.gz|zip|msi)$", "", archive_name)
    doc = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": name,
        "documentNamespace": "",
        "creationInfo": {"created": created.strftime("%Y-%m-%dT%H:%M:%SZ"),
                         "creators": [f"Organization: {holder}",
                                      "Tool: temperature-report-release-bom"]},
        "packages": sorted(packages, key=lambda item: item["SPDXID"]),
        "files": file_entries,
        "relationships": sorted(relationships, key=lambda item: (
            item["spdxElementId"], item["relationshipType"], item["relatedSpdxElement"])),
    }
    if extracted:
        doc["hasExtractedLicensingInfos"] = [
            {"licenseId": licence, "name": EXTRACTED[licence][0],
             "extractedText": EXTRACTED[licence][1]} for licence in sorted(extracted)]
    # Named by what it says: a rebuild that says the same gets the same name.
    digest = hashlib.sha256(render(doc).encode()).hexdigest()
    doc["documentNamespace"] = f"{base_url}/spdx/{name}-{digest}"
    return doc


def cyclonedx(doc):
    """The same bill of materials in CycloneDX 1.6, for the scanners that
    read that: made of the SPDX document alone, so that both say the same.
    The archive is the subject, its files its parts, each library a
    component that the program links."""
    by_id = {package["SPDXID"]: package for package in doc["packages"]}
    (archive,) = [package for package in doc["packages"] if "packageFileName" in package]
    holder = archive["supplier"].removeprefix("Organization: ")

    def hashes(checksums):
        return [{"alg": item["algorithm"].replace("SHA", "SHA-"), "content": item["checksumValue"]}
                for item in checksums]

    def licences(expression):
        return [] if expression in ("NONE", "NOASSERTION") else [{"expression": expression}]

    files = [{
        "type": "file",
        "bom-ref": item["SPDXID"],
        "name": item["fileName"].removeprefix("./"),
        "hashes": hashes(item["checksums"]),
    } for item in doc["files"]]
    linked = sorted(relation["relatedSpdxElement"] for relation in doc["relationships"]
                    if relation["relationshipType"] == "STATIC_LINK")
    (program,) = {relation["spdxElementId"] for relation in doc["relationships"]
                  if relation["relationshipType"] == "STATIC_LINK"} or {None}
    components = []
    for identifier in linked:
        package = by_id[identifier]
        component = {
            "type": "library",
            "bom-ref": identifier,
            "name": package["name"],
            "version": package["versionInfo"],
            "description": package["summary"],
            "supplier": {"name": package["supplier"].removeprefix("Organization: ")},
            "licenses": licences(package["licenseConcluded"]),
            "purl": package["externalRefs"][0]["referenceLocator"],
            "pedigree": {"notes": package["sourceInfo"] + ". " + package["comment"]
                         + (". " + package["licenseComments"] if "licenseComments" in package else "")},
        }
        if "originator" in package:
            component["manufacturer"] = {"name": package["originator"].removeprefix("Organization: ")}
        components.append(component)
    bom = {
        "$schema": "http://cyclonedx.org/schema/bom-1.6.schema.json",
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        "serialNumber": "",
        "version": 1,
        "metadata": {
            "timestamp": doc["creationInfo"]["created"],
            "tools": {"components": [{"type": "application", "name": "temperature-report-release-bom",
                                      "supplier": {"name": holder}}]},
            "supplier": {"name": holder},
            "component": {
                "type": "application",
                "bom-ref": archive["SPDXID"],
                "name": archive["name"],
                "version": archive["versionInfo"],
                "supplier": {"name": holder},
                "copyright": archive["copyrightText"],
                "hashes": hashes(archive["checksums"]),
                "licenses": licences(archive["licenseConcluded"]),
                "externalReferences": [{"type": "distribution", "url": archive["downloadLocation"]},
                                       {"type": "website", "url": archive["homepage"]}],
                "components": files,
            },
        },
        "components": components,
        "dependencies": ([{"ref": program, "dependsOn": linked}] if program else [])
        + [{"ref": identifier} for identifier in linked],
    }
    # Named by what it says, as the SPDX document is.
    digest = hashlib.sha256(render(bom).encode()).hexdigest()
    bom["serialNumber"] = f"urn:uuid:{uuid.uuid5(uuid.NAMESPACE_URL, doc['documentNamespace'] + '#' + digest)}"
    return bom


def render(doc):
    return json.dumps(doc, indent=2, sort_keys=True, ensure_ascii=False) + "\n"


def write(map_path, archive, version, epoch, release_url, homepage, notices, output, cyclonedx_output):
    """Writes the bills of materials of ARCHIVE, SPDX's to OUTPUT and
    CycloneDX's to CYCLONEDX_OUTPUT; nothing when it refuses, which it says."""
    args = argparse.Namespace(map=map_path, archive=archive, version=version, epoch=epoch, release_url=release_url,
                              homepage=homepage, notices=notices)
    try:
        doc = document(args)
        text = render(doc)
        bom = render(cyclonedx(doc)) if cyclonedx_output else None
    except (Refused, OSError, tarfile.TarError, zipfile.BadZipFile) as error:
        sys.exit(f"release bom: {error}")
    with open(output, "w", encoding="utf-8") as stream:
        stream.write(text)
    if bom is not None:
        with open(cyclonedx_output, "w", encoding="utf-8") as stream:
            stream.write(bom)


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release bom", description=__doc__.split("\n\n")[0])
    parser.add_argument("--map", required=True, help="GNU ld's map of the program's link")
    parser.add_argument("--archive", required=True, help="the archive as it ships")
    parser.add_argument("--version", required=True, help="the project's version")
    parser.add_argument("--epoch", type=int, default=None,
                        help="the document's date, in seconds (default: SOURCE_DATE_EPOCH)")
    parser.add_argument("--release-url", required=True, help="where the release is published")
    parser.add_argument("--homepage", required=True)
    parser.add_argument("--notices", help="the third-party notices that the archive ships")
    parser.add_argument("--output", required=True)
    parser.add_argument("--cyclonedx", help="where to write the same bill of materials in CycloneDX")
    args = parser.parse_args(argv)
    if args.epoch is None:
        if not os.environ.get("SOURCE_DATE_EPOCH"):
            parser.error("no date: set SOURCE_DATE_EPOCH or give --epoch")
        args.epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    write(args.map, args.archive, args.version, args.epoch, args.release_url, args.homepage, args.notices,
          args.output, args.cyclonedx)
