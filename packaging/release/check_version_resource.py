# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Checks the Windows program's version resource, as Explorer's Properties
read it (its imports are the windows_imports test's).

The fixed block's file and product versions and the strings FileVersion and
ProductVersion must be the project's version; ProductName, CompanyName,
FileDescription and LegalCopyright must be there and not empty; OriginalFilename must be the program's
name as it ships; the one string table must be the language and code page
that VarFileInfo's Translation names.

Needs Debian's python3-pefile, hence /usr/bin/python3; release.check runs
it on each ZIP's program.
"""

import pefile

REQUIRED = ("CompanyName", "FileDescription", "FileVersion", "LegalCopyright",
            "OriginalFilename", "ProductName", "ProductVersion")


def faults_of(path, version, name):
    faults = []
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not getattr(pe, "VS_FIXEDFILEINFO", None):
        return ["no version resource"]
    numbers = [int(number) for number in version.split(".")] + [0]
    fixed = pe.VS_FIXEDFILEINFO[0]
    for field in ("File", "Product"):
        high, low = getattr(fixed, f"{field}VersionMS"), getattr(fixed, f"{field}VersionLS")
        found = [high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF]
        if found != numbers[:4]:
            faults.append(f"fixed {field} version {found}, not {numbers[:4]}")
    if fixed.FileType != 1:  # VFT_APP
        faults.append(f"file type {fixed.FileType}, not an application")

    tables, translations = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            tables = info.StringTable
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                translations += [value for value in var.entry.values()]
    if len(tables) != 1:
        return faults + [f"{len(tables)} string tables, not one"]
    table = tables[0]
    strings = {key.decode(): value.decode() for key, value in table.entries.items()}
    language = table.LangID.decode().lower()
    # pefile gives Translation as "0x0409 0x04b0".
    wanted = [f"{int(a, 16):04x}{int(b, 16):04x}" for a, b in (t.split() for t in translations)]
    if language not in wanted:
        faults.append(f"the strings are for {language}, Translation names {wanted}")
    for key in REQUIRED:
        if not strings.get(key, "").strip():
            faults.append(f"no {key}")
    for key in ("FileVersion", "ProductVersion"):
        if key in strings and strings[key] != version:
            faults.append(f"{key} is {strings[key]!r}, not {version}")
    if strings.get("OriginalFilename") not in (None, name):
        faults.append(f"OriginalFilename is {strings['OriginalFilename']!r}, not {name}")
    return faults

