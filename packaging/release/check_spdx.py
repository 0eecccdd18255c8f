# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Checks a program archive's SPDX 2.3 document against SPDX's published
schema and against the archive itself.

The schema (spdx-2.3-schema.json, in the folder --schemas names) is read
with Debian's python3-jsonschema; where it is absent the check says so and
goes on with what follows. Then what the schema cannot say: the identifiers
are unique and every relationship names one; the package verification code
is the files' own; every licence expression is valid (Debian's
python3-license-expression) and every LicenseRef- is defined in the
document. Against the archive, whose members this lists itself: every
member is a regular file or a folder (an MSI's, as msitools' msiextract
gives them); the archive's SHA-256 and name; each
file with its SHA-1 and SHA-256, the program's among them. Then what a
program's list must say: each component named with --expect (musl, libgcc,
mingw-w64-runtime...) is there, with a licence, a version and a Debian
purl, linked statically into the program, and no other component is there.
With --cyclonedx, the CycloneDX document of the same archive must say the
same: its archive, files and libraries.

usage: python3 -m release check-spdx DOCUMENT ARCHIVE --version VERSION --schemas FOLDER [--expect NAME]...
                     [--cyclonedx FILE]
"""
import argparse
import hashlib
import json
import os
import re
import stat
import sys
import tarfile
import zipfile

from release.bom import PROGRAM, read_msi


def members(path):
    """Every file of an archive, by its path in it, with its bytes; and the faults of any
    member that is neither a regular file nor a folder."""
    files, faults = {}, []
    if path.endswith(".msi"):
        # msiextract writes regular files and folders alone.
        return read_msi(path), faults
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            for info in archive.infolist():
                kind = stat.S_IFMT(info.external_attr >> 16)
                if info.is_dir():
                    continue
                if kind not in (0, stat.S_IFREG):
                    faults.append(f"{info.filename} is not a regular file or a folder")
                    continue
                files[info.filename] = archive.read(info)
    else:
        with tarfile.open(path) as archive:
            for info in archive.getmembers():
                if info.isdir():
                    continue
                if not info.isreg():
                    faults.append(f"{info.name} is not a regular file or a folder")
                    continue
                files[info.name] = archive.extractfile(info).read()
    return files, faults


def schema_faults(instance, folder, name, where):
    """What the published schema FOLDER/NAME finds wrong with INSTANCE; where
    the schema is absent, the check says so and goes on with its own rules,
    but under CI, which is given every schema, its absence is a fault."""
    path = os.path.join(folder, name)
    if not os.path.exists(path) and os.environ.get("CI"):
        return [f"{where}: no schema at {path}, and under CI no check goes without its schema: "
                "give the folder of the published schemas in TEMPERATURE_REPORT_SCHEMAS"]
    if not os.path.exists(path):
        print(f"{os.path.basename(sys.argv[0])}: no schema at {path}: {where} is checked "
              "without it", file=sys.stderr)
        return []
    import jsonschema  # Debian's python3-jsonschema
    with open(path, encoding="utf-8") as stream:
        schema = json.load(stream)
    validator = jsonschema.validators.validator_for(schema)(schema)
    return [f"{where}: {'/'.join(map(str, error.absolute_path)) or 'top'}: {error.message}"
            for error in validator.iter_errors(instance)]


def check(doc, archive_path, version, expected, schemas):
    from license_expression import get_spdx_licensing  # Debian's python3-license-expression
    licensing = get_spdx_licensing()
    faults = schema_faults(doc, schemas, "spdx-2.3-schema.json", "the document")
    fault = faults.append
    if faults:
        return faults

    defined = {"SPDXRef-DOCUMENT"}
    for item in doc.get("files", []) + doc.get("packages", []):
        if item["SPDXID"] in defined:
            fault(f"SPDXID {item['SPDXID']} is used twice")
        defined.add(item["SPDXID"])
    references = {item["licenseId"] for item in doc.get("hasExtractedLicensingInfos", [])}

    def licence(expression, where):
        if expression in ("NONE", "NOASSERTION"):
            return
        # The licence list knows no LicenseRef-: each stands in as a licence
        # that it knows, which a WITH still refuses.
        listed_only = re.sub(r"LicenseRef-[A-Za-z0-9.-]+", "MIT", expression)
        try:
            errors = licensing.validate(listed_only, strict=True).errors
        except Exception:  # it raises, rather than reports, on some faults
            errors = ["not a licence expression"]
        if errors:
            fault(f"{where}: {expression!r}: {'; '.join(errors)}")
        for key in re.findall(r"LicenseRef-[A-Za-z0-9.-]+", expression):
            if key not in references:
                fault(f"{where}: {key} is not defined in hasExtractedLicensingInfos")

    files = {item["SPDXID"]: item for item in doc.get("files", [])}
    packages = {item["SPDXID"]: item for item in doc.get("packages", [])}
    for identifier, item in list(files.items()) + list(packages.items()):
        for field in ("licenseConcluded", "licenseDeclared"):
            licence(item.get(field, "NOASSERTION"), f"{identifier}.{field}")
    relationships = set()
    for item in doc.get("relationships", []):
        for field in ("spdxElementId", "relatedSpdxElement"):
            if item[field] not in defined:
                fault(f"a relationship's {field} {item[field]!r} is defined nowhere in the document")
        relationships.add((item["spdxElementId"], item["relationshipType"], item["relatedSpdxElement"]))

    def sums(item):
        return {c["algorithm"]: c["checksumValue"] for c in item.get("checksums", [])}

    # The package verification code of each package that holds files: the
    # SHA-1 of its files' SHA-1s, sorted and joined.
    for identifier, item in packages.items():
        held = [files[related] for (element, kind, related) in relationships
                if element == identifier and kind == "CONTAINS" and related in files]
        if held and "packageVerificationCode" in item:
            code = hashlib.sha1("".join(sorted(sums(f).get("SHA1", "") for f in held)).encode()).hexdigest()
            if item["packageVerificationCode"]["packageVerificationCodeValue"] != code:
                fault(f"{identifier}: its packageVerificationCode is not that of its files")

    # Against the archive.
    described = [related for (element, kind, related) in relationships
                 if element == "SPDXRef-DOCUMENT" and kind == "DESCRIBES"]
    if len(described) != 1 or described[0] not in packages:
        return faults + ["the document does not describe exactly one package"]
    top = packages[described[0]]
    archive_name = os.path.basename(archive_path)
    with open(archive_path, "rb") as stream:
        archive_sha256 = hashlib.sha256(stream.read()).hexdigest()
    if top.get("packageFileName") != archive_name:
        fault(f"the package names {top.get('packageFileName')!r}, not {archive_name}")
    if top.get("versionInfo") != version:
        fault(f"the package's version is {top.get('versionInfo')!r}, not {version}")
    if sums(top).get("SHA256") != archive_sha256:
        fault(f"the package's SHA-256 is not that of {archive_name}")
    contents, member_faults = members(archive_path)
    faults += [f"{archive_name}: {text}" for text in member_faults]
    listed = {files[related]["fileName"]: files[related] for (element, kind, related) in relationships
              if element == described[0] and kind == "CONTAINS" and related in files}
    if sorted(listed) != sorted("./" + name for name in contents):
        fault(f"the files listed are not the archive's: {sorted(listed)} against {sorted(contents)}")
    for name, data in contents.items():
        item = listed.get("./" + name)
        if item and (sums(item).get("SHA256") != hashlib.sha256(data).hexdigest()
                     or sums(item).get("SHA1") != hashlib.sha1(data).hexdigest()):
            fault(f"{name}: its checksums are not those of the file in the archive")

    # What a program's list must say.
    programs = [f for f in listed.values() if re.search(PROGRAM, f["fileName"])]
    if len(programs) != 1:
        return faults + [f"{len(programs)} programs listed under bin/, not one"]
    program = programs[0]["SPDXID"]
    linked = {packages[related]["name"]: packages[related] for (element, kind, related) in relationships
              if element == program and kind == "STATIC_LINK" and related in packages}
    components = {item["name"] for identifier, item in packages.items() if identifier != described[0]}
    if components != set(linked):
        fault(f"components not linked statically into the program: {sorted(components - set(linked))}")
    if set(linked) != set(expected):
        fault(f"the program links {sorted(linked)}, expected {sorted(expected)}")
    for name, item in sorted(linked.items()):
        if item.get("licenseConcluded", "NOASSERTION") in ("NOASSERTION", "NONE"):
            fault(f"{name}: no licence")
        if not item.get("versionInfo"):
            fault(f"{name}: no version")
        purls = [r["referenceLocator"] for r in item.get("externalRefs", []) if r.get("referenceType") == "purl"]
        if not any(re.fullmatch(r"pkg:deb/debian/[a-z0-9][a-z0-9+.-]*@[^?\s]+\?arch=[a-z0-9-]+", p) for p in purls):
            fault(f"{name}: no Debian purl: {purls}")
    return faults


def cyclonedx_faults(bom, doc, archive_path):
    """What a CycloneDX document says that the SPDX one (checked above)
    does not: its archive, with the archive's own SHA-256; its files, with
    theirs; its libraries, each with the version, licence and purl of the
    SPDX package of that name, linked by the program. The schema is the
    strict validator's (check_cyclonedx.js)."""
    faults = []
    with open(archive_path, "rb") as stream:
        archive_sha256 = hashlib.sha256(stream.read()).hexdigest()
    subject = (bom.get("metadata") or {}).get("component") or {}

    def sha256_of(item):
        return {h.get("content") for h in item.get("hashes") or [] if h.get("alg") == "SHA-256"}

    if subject.get("type") != "application" or sha256_of(subject) != {archive_sha256}:
        faults.append(f"its subject is not the archive {os.path.basename(archive_path)}, SHA-256 {archive_sha256}")
    files = {(f["fileName"].removeprefix("./"), c["checksumValue"]) for f in doc["files"]
             for c in f["checksums"] if c["algorithm"] == "SHA256"}
    listed = {(f.get("name"), h) for f in subject.get("components") or [] for h in sha256_of(f)}
    if listed != files:
        faults.append(f"its files are not the SPDX document's: {sorted(listed ^ files)}")
    libraries = {(p["name"], p["versionInfo"], p["licenseConcluded"], p["externalRefs"][0]["referenceLocator"])
                 for p in doc["packages"] if "packageFileName" not in p}
    components = bom.get("components") or []
    found = {(c.get("name"), c.get("version"), " AND ".join(l.get("expression", "") for l in c.get("licenses") or [])
              or "NONE", c.get("purl")) for c in components if c.get("type") == "library"}
    if found != libraries or len(components) != len(libraries):
        faults.append(f"its libraries are not the SPDX document's (name, version, licence, purl): "
                      f"{sorted(found ^ libraries)}")
    program = [f.get("bom-ref") for f in subject.get("components") or [] if re.search(PROGRAM, "/" + f.get("name", ""))]
    linked = [d.get("dependsOn") for d in bom.get("dependencies") or [] if program and d.get("ref") == program[0]]
    if sorted(linked[0] if linked else []) != sorted(c.get("bom-ref") for c in components):
        faults.append("its program does not depend on every library, and on them alone")
    return faults


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release check-spdx", description=__doc__.split("\n\n")[0])
    parser.add_argument("document")
    parser.add_argument("archive")
    parser.add_argument("--version", required=True)
    parser.add_argument("--schemas", required=True, help="the folder of the published schemas")
    parser.add_argument("--expect", action="append", default=[], metavar="COMPONENT")
    parser.add_argument("--cyclonedx", help="the same bill of materials in CycloneDX, to hold to the document")
    args = parser.parse_args(argv)
    with open(args.document, encoding="utf-8") as stream:
        document = json.load(stream)
    faults = check(document, args.archive, args.version, args.expect, args.schemas)
    for text in faults:
        print(f"{args.document}: {text}", file=sys.stderr)
    if args.cyclonedx and not faults:
        with open(args.cyclonedx, encoding="utf-8") as stream:
            bom = json.load(stream)
        faults = cyclonedx_faults(bom, document, args.archive)
        for text in faults:
            print(f"{args.cyclonedx}: {text}", file=sys.stderr)
    return 1 if faults else 0

