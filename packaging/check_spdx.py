#!/usr/bin/python3
"""Checks a program archive's SPDX 2.3 document against SPDX 2.3's rules and
against the archive itself.

SPDX 2.3's JSON schema, as far as the document uses it: the required fields
and the allowed fields of the document, its creation information, packages,
files, checksums, external references and relationships, with their enums;
then what the schema cannot say: the identifiers' form, that they are unique
and that every relationship names one; the date's form; a package
verification code that is the files' own; every licence expression valid
(with Debian's python3-license-expression, which must be importable), every
LicenseRef- defined in the document. Against the archive: the archive's
SHA-256, its name, and each of its files with its SHA-1 and SHA-256,
the program's among them. Then what a program's list must say: each
component named with --expect (musl, libgcc, mingw-w64-runtime...) is
there, with a licence and a Debian purl, linked statically into the program,
and no component is there that is not expected.

usage: check_spdx.py DOCUMENT ARCHIVE --version VERSION [--expect NAME]...
"""
import argparse
import hashlib
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from spdx import read_archive  # noqa: E402  the archive is read as the writer reads it

CHECKSUM_ALGORITHMS = {"SHA1", "BLAKE3", "SHA3-384", "SHA256", "SHA384", "BLAKE2b-512",
                       "BLAKE2b-256", "SHA3-512", "MD2", "ADLER32", "MD4", "SHA3-256",
                       "BLAKE2b-384", "SHA512", "MD6", "MD5", "SHA224"}
RELATIONSHIP_TYPES = set("""VARIANT_OF COPY_OF PATCH_FOR TEST_DEPENDENCY_OF CONTAINED_BY
DATA_FILE_OF OPTIONAL_COMPONENT_OF ANCESTOR_OF GENERATES CONTAINS OPTIONAL_DEPENDENCY_OF
FILE_ADDED REQUIREMENT_DESCRIPTION_FOR DEV_DEPENDENCY_OF DEPENDENCY_OF BUILD_DEPENDENCY_OF
DESCRIBES PREREQUISITE_FOR HAS_PREREQUISITE PROVIDED_DEPENDENCY_OF DYNAMIC_LINK DESCRIBED_BY
METAFILE_OF DEPENDENCY_MANIFEST_OF PATCH_APPLIED RUNTIME_DEPENDENCY_OF TEST_OF TEST_TOOL_OF
DEPENDS_ON FILE_MODIFIED DISTRIBUTION_ARTIFACT AMENDS DOCUMENTATION_OF
GENERATED_FROM STATIC_LINK OTHER BUILD_TOOL_OF TEST_CASE_OF PACKAGE_OF DESCENDANT_OF
FILE_DELETED EXPANDED_FROM_ARCHIVE DEV_TOOL_OF EXAMPLE_OF""".split())
PURPOSES = {"OTHER", "INSTALL", "ARCHIVE", "FIRMWARE", "APPLICATION", "FRAMEWORK", "LIBRARY",
            "CONTAINER", "SOURCE", "DEVICE", "OPERATING_SYSTEM", "FILE"}
FILE_TYPES = {"OTHER", "DOCUMENTATION", "IMAGE", "VIDEO", "ARCHIVE", "SPDX", "APPLICATION",
              "SOURCE", "BINARY", "TEXT", "AUDIO"}
REFERENCE_CATEGORIES = {"OTHER", "PERSISTENT-ID", "PERSISTENT_ID", "SECURITY", "PACKAGE-MANAGER",
                        "PACKAGE_MANAGER"}

# Each object kind: (required fields, allowed fields), as SPDX 2.3's schema
# has them.
SHAPES = {
    "document": ({"SPDXID", "creationInfo", "dataLicense", "name", "spdxVersion",
                  "documentNamespace"},
                 {"$schema", "SPDXID", "annotations", "comment", "creationInfo", "dataLicense",
                  "externalDocumentRefs", "hasExtractedLicensingInfos", "name", "revieweds",
                  "spdxVersion", "documentNamespace", "documentDescribes", "packages", "files",
                  "snippets", "relationships"}),
    "creationInfo": ({"created", "creators"}, {"comment", "created", "creators",
                                               "licenseListVersion"}),
    "package": ({"SPDXID", "downloadLocation", "name"},
                {"SPDXID", "annotations", "attributionTexts", "builtDate", "checksums", "comment",
                 "copyrightText", "description", "downloadLocation", "externalRefs",
                 "filesAnalyzed", "hasFiles", "homepage", "licenseComments", "licenseConcluded",
                 "licenseDeclared", "licenseInfoFromFiles", "name", "originator",
                 "packageFileName", "packageVerificationCode", "primaryPackagePurpose",
                 "releaseDate", "sourceInfo", "summary", "supplier", "validUntilDate",
                 "versionInfo"}),
    "file": ({"SPDXID", "checksums", "fileName"},
             {"SPDXID", "annotations", "artifactOfs", "attributionTexts", "checksums", "comment",
              "copyrightText", "fileContributors", "fileDependencies", "fileName", "fileTypes",
              "licenseComments", "licenseConcluded", "licenseInfoInFiles", "noticeText"}),
    "checksum": ({"algorithm", "checksumValue"}, {"algorithm", "checksumValue"}),
    "externalRef": ({"referenceCategory", "referenceLocator", "referenceType"},
                    {"comment", "referenceCategory", "referenceLocator", "referenceType"}),
    "relationship": ({"spdxElementId", "relatedSpdxElement", "relationshipType"},
                     {"spdxElementId", "comment", "relatedSpdxElement", "relationshipType"}),
    "extracted": ({"extractedText", "licenseId"},
                  {"comment", "crossRefs", "extractedText", "licenseId", "name", "seeAlsos"}),
    "verificationCode": ({"packageVerificationCodeValue"},
                         {"packageVerificationCodeExcludedFiles", "packageVerificationCodeValue"}),
}


class Checker:
    def __init__(self):
        self.faults = []

    def fault(self, text):
        self.faults.append(text)

    def shape(self, kind, value, where):
        if not isinstance(value, dict):
            self.fault(f"{where}: not an object")
            return {}
        required, allowed = SHAPES[kind]
        for field in sorted(required - value.keys()):
            self.fault(f"{where}: no {field}")
        for field in sorted(value.keys() - allowed):
            self.fault(f"{where}: {field} is no field of SPDX 2.3")
        return value

    def strings(self, value, where, fields):
        for field in fields:
            if field in value and not isinstance(value[field], str):
                self.fault(f"{where}.{field}: not a string")

    def checksums(self, value, where):
        sums = {}
        for index, checksum in enumerate(value if isinstance(value, list) else []):
            checksum = self.shape("checksum", checksum, f"{where}[{index}]")
            if checksum.get("algorithm") not in CHECKSUM_ALGORITHMS:
                self.fault(f"{where}[{index}]: algorithm {checksum.get('algorithm')!r}")
            if not re.fullmatch(r"[0-9a-f]+", str(checksum.get("checksumValue", ""))):
                self.fault(f"{where}[{index}]: checksumValue is not lower-case hex")
            sums[checksum.get("algorithm")] = checksum.get("checksumValue")
        return sums


def check(document, archive_path, version, expected):
    from license_expression import get_spdx_licensing  # Debian's python3-license-expression
    licensing = get_spdx_licensing()
    checker = Checker()
    fault = checker.fault
    doc = checker.shape("document", document, "document")
    checker.strings(doc, "document", ["SPDXID", "dataLicense", "name", "spdxVersion",
                                      "documentNamespace"])
    if doc.get("spdxVersion") != "SPDX-2.3":
        fault(f"spdxVersion {doc.get('spdxVersion')!r}")
    if doc.get("dataLicense") != "CC0-1.0":
        fault("dataLicense must be CC0-1.0")
    if doc.get("SPDXID") != "SPDXRef-DOCUMENT":
        fault("the document's SPDXID must be SPDXRef-DOCUMENT")
    if not re.fullmatch(r"[a-z][a-z0-9+.-]*://[^#\s]+", str(doc.get("documentNamespace", ""))):
        fault("documentNamespace is not a URI without a fragment")
    info = checker.shape("creationInfo", doc.get("creationInfo", {}), "creationInfo")
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", str(info.get("created", ""))):
        fault(f"created {info.get('created')!r} is not YYYY-MM-DDThh:mm:ssZ")
    creators = info.get("creators", [])
    if not creators or not all(re.match(r"(Person|Organization|Tool): \S", c) for c in creators):
        fault("creators: none, or one that is not Person:, Organization: or Tool:")

    defined = {"SPDXRef-DOCUMENT"}

    def define(identifier, where):
        if not re.fullmatch(r"SPDXRef-[A-Za-z0-9.-]+", str(identifier)):
            fault(f"{where}: SPDXID {identifier!r} is not SPDXRef-[A-Za-z0-9.-]+")
        if identifier in defined:
            fault(f"{where}: SPDXID {identifier} is used twice")
        defined.add(identifier)

    references = {item.get("licenseId") for item in doc.get("hasExtractedLicensingInfos", [])}
    for index, item in enumerate(doc.get("hasExtractedLicensingInfos", [])):
        checker.shape("extracted", item, f"hasExtractedLicensingInfos[{index}]")
        if not re.fullmatch(r"LicenseRef-[A-Za-z0-9.-]+", str(item.get("licenseId"))):
            fault(f"hasExtractedLicensingInfos[{index}]: licenseId {item.get('licenseId')!r}")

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

    files = {}
    for index, item in enumerate(doc.get("files", [])):
        where = f"files[{index}]"
        item = checker.shape("file", item, where)
        define(item.get("SPDXID"), where)
        sums = checker.checksums(item.get("checksums", []), f"{where}.checksums")
        if "SHA1" not in sums:
            fault(f"{where}: a file's checksums must include SHA1")
        for file_type in item.get("fileTypes", []):
            if file_type not in FILE_TYPES:
                fault(f"{where}: fileType {file_type!r}")
        licence(item.get("licenseConcluded", "NOASSERTION"), f"{where}.licenseConcluded")
        files[item.get("SPDXID")] = item

    packages = {}
    for index, item in enumerate(doc.get("packages", [])):
        where = f"packages[{index}]"
        item = checker.shape("package", item, where)
        define(item.get("SPDXID"), where)
        checker.checksums(item.get("checksums", []), f"{where}.checksums")
        if item.get("primaryPackagePurpose", "OTHER") not in PURPOSES:
            fault(f"{where}: primaryPackagePurpose {item.get('primaryPackagePurpose')!r}")
        for field in ("licenseConcluded", "licenseDeclared"):
            licence(item.get(field, "NOASSERTION"), f"{where}.{field}")
        for reference_index, reference in enumerate(item.get("externalRefs", [])):
            reference = checker.shape("externalRef", reference, f"{where}.externalRefs[{reference_index}]")
            if reference.get("referenceCategory") not in REFERENCE_CATEGORIES:
                fault(f"{where}: referenceCategory {reference.get('referenceCategory')!r}")
        analysed = item.get("filesAnalyzed", True)
        if not analysed and ("packageVerificationCode" in item or "hasFiles" in item):
            fault(f"{where}: filesAnalyzed is false, yet it has files")
        if "packageVerificationCode" in item:
            checker.shape("verificationCode", item["packageVerificationCode"], f"{where}.packageVerificationCode")
        packages[item.get("SPDXID")] = item

    relationships = set()
    for index, item in enumerate(doc.get("relationships", [])):
        where = f"relationships[{index}]"
        item = checker.shape("relationship", item, where)
        if item.get("relationshipType") not in RELATIONSHIP_TYPES:
            fault(f"{where}: relationshipType {item.get('relationshipType')!r}")
        for field in ("spdxElementId", "relatedSpdxElement"):
            if item.get(field) not in defined:
                fault(f"{where}: {field} {item.get(field)!r} is defined nowhere in the document")
        relationships.add((item.get("spdxElementId"), item.get("relationshipType"),
                           item.get("relatedSpdxElement")))

    # The package verification code of each package that holds files: the
    # SHA-1 of its files' SHA-1s, sorted and joined.
    for identifier, item in packages.items():
        held = [files[related] for (element, kind, related) in relationships
                if element == identifier and kind == "CONTAINS" and related in files]
        sha1s = [c["checksumValue"] for f in held for c in f.get("checksums", [])
                 if isinstance(c, dict) and c.get("algorithm") == "SHA1"]
        if held and len(sha1s) == len(held) and "packageVerificationCode" in item:
            code = hashlib.sha1("".join(sorted(sha1s)).encode()).hexdigest()
            if item["packageVerificationCode"].get("packageVerificationCodeValue") != code:
                fault(f"{identifier}: its packageVerificationCode is not that of its files")

    # Against the archive.
    described = [related for (element, kind, related) in relationships
                 if element == "SPDXRef-DOCUMENT" and kind == "DESCRIBES"]
    if len(described) != 1 or described[0] not in packages:
        fault("the document does not describe exactly one package")
        return checker.faults
    top = packages[described[0]]
    archive_name = os.path.basename(archive_path)
    with open(archive_path, "rb") as stream:
        archive_sha256 = hashlib.sha256(stream.read()).hexdigest()
    if top.get("packageFileName") != archive_name:
        fault(f"the package names {top.get('packageFileName')!r}, not {archive_name}")
    if top.get("versionInfo") != version:
        fault(f"the package's version is {top.get('versionInfo')!r}, not {version}")
    if {c["algorithm"]: c["checksumValue"] for c in top.get("checksums", [])}.get("SHA256") != archive_sha256:
        fault(f"the package's SHA-256 is not that of {archive_name}")
    contents = read_archive(archive_path)
    listed = {f["fileName"]: f for (element, kind, related) in relationships
              if element == described[0] and kind == "CONTAINS" and related in files
              for f in [files[related]]}
    if sorted(listed) != sorted("./" + name for name in contents):
        fault(f"the files listed are not the archive's: {sorted(listed)} against {sorted(contents)}")
    for name, data in contents.items():
        item = listed.get("./" + name)
        if item is None:
            continue
        sums = {c["algorithm"]: c["checksumValue"] for c in item["checksums"]}
        if sums.get("SHA256") != hashlib.sha256(data).hexdigest() or sums.get("SHA1") != hashlib.sha1(data).hexdigest():
            fault(f"{name}: its checksums are not those of the file in the archive")

    # What a program's list must say.
    programs = [f for f in listed.values() if re.search(r"/bin/[^/]+$", f["fileName"])]
    if len(programs) != 1:
        fault(f"{len(programs)} programs listed under bin/, not one")
        return checker.faults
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
    return checker.faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("document")
    parser.add_argument("archive")
    parser.add_argument("--version", required=True)
    parser.add_argument("--expect", action="append", default=[], metavar="COMPONENT")
    args = parser.parse_args()
    with open(args.document, encoding="utf-8") as stream:
        document = json.load(stream)
    faults = check(document, args.archive, args.version, args.expect)
    for text in faults:
        print(f"{args.document}: {text}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
