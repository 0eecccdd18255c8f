# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Writes the pages of a published site: the front page, index.html, which
answers what the program is, what it prints and how to get its newest
version on each system; a page of each version beside its folder,
<version>.html (every line that installs, checks and removes it, its notes
and its files with their sizes and SHA-256); its manual page,
<version>.manual.html; the changelog, changelog.html; the feed of releases,
releases.atom; and the stylesheet.

Each version's notes, date and files come from its own manifest, checked
against its SHA256SUMS, so that a version published from its own commit
shows what its set says, whatever was published after it. The lines come
from the marked parts of the newest version's source archive (its README
and docs/install.md), checked the same way, with the site's address and
each version's number put in; the manual comes from the newest version's
static Linux tarball. The pages are thus a function of the site and of
this writer alone, whichever tree publishes; the program's name and the
Raspberry Pi models are release.json's. The same inputs give the same
bytes.

usage: python3 -m release pages [--output DIR] [--address URL] [--adding STAGED PUBLISHED]... SITE

SITE is read; every file is written into DIR, by default SITE. URL is the
address the site is published at: by default TEMPERATURE_REPORT_RELEASE_URL,
else the one that the newest set's manifest names. Each --adding pair is a
file or folder that a publish has staged, STAGED, and where in SITE it will
be, PUBLISHED: the pages are written for the site as it will be."""

import argparse
import hashlib
import html
import io
import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import uuid
import xml.etree.ElementTree as etree
from pathlib import Path
from typing import NamedTuple

import markdown
from markdown.extensions import Extension
from markdown.postprocessors import Postprocessor
from markdown.treeprocessors import Treeprocessor

from release import declaration as release
from release import readme

NAME = release.PACKAGE
PROGRAM = release.PROGRAM
KEY = readme.KEY
# minisign's public key, its second line the key itself (what -P takes).
MINISIGN_KEY = f"{NAME}.pub"
STYLESHEET = Path(__file__).with_name("page.css")
FEED = "releases.atom"
CHANGELOG = "changelog.html"


def fail(message):
    sys.exit(f"release pages: {message}")


def slug(text):
    return re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-")


class PageTree(Treeprocessor):
    """What the page needs of Markdown's HTML: headings under the page's own
    (SHIFT levels deeper), each with an id (PREFIX and its words) and a link
    to itself; each table cell labelled with its column's heading, for the
    phone's layout, which shows a row as a block; and no link, as the
    README's and the changelog's point into the repository or to other
    hosts, which the site does not hold: a link becomes its text."""

    def __init__(self, md, shift, prefix):
        super().__init__(md)
        self.shift = shift
        self.prefix = prefix

    def run(self, root):
        for parent in list(root.iter()):
            for index, child in reversed(list(enumerate(parent))):
                if child.tag == "a":
                    unwrap(parent, index, child)
        for element in root.iter():
            if re.fullmatch(r"h[1-6]", element.tag):
                element.tag = f"h{min(int(element.tag[1]) + self.shift, 6)}"
                # A feed's entry has no part to link.
                if self.prefix is not None:
                    anchor(element, self.prefix + slug("".join(element.itertext())))
            elif element.tag == "table":
                head = [("".join(cell.itertext())).strip() for cell in element.iter("th")]
                for cell in element.iter("th"):
                    cell.set("scope", "col")
                for row in element.iter("tr"):
                    for label, cell in zip(head, row.findall("td")):
                        cell.set("data-label", label)


def unwrap(parent, index, child):
    """CHILD, the INDEXth of PARENT, replaced by what it holds."""
    text = child.text or ""
    if index == 0:
        parent.text = (parent.text or "") + text
    else:
        parent[index - 1].tail = (parent[index - 1].tail or "") + text
    inner = list(child)
    if inner:
        inner[-1].tail = (inner[-1].tail or "") + (child.tail or "")
    elif index == 0:
        parent.text += child.tail or ""
    else:
        parent[index - 1].tail += child.tail or ""
    parent.remove(child)
    for offset, element in enumerate(inner):
        parent.insert(index + offset, element)


def anchor(heading, identifier):
    heading.set("id", identifier)
    link = etree.SubElement(heading, "a", {"class": "anchor", "href": f"#{identifier}"})
    link.set("aria-label", f"Link to this part: {''.join(heading.itertext()).strip()}")
    link.text = "#"


class CodeLinks(Postprocessor):
    """A block of code is reached by the keyboard too, as it may scroll
    sideways; an address of a file that the site holds, in it, links that
    file, relative to the page (which lies at the top of the site)."""

    def __init__(self, md, site, address):
        super().__init__(md)
        self.site = site
        self.address = html.escape(address)

    def run(self, text):
        def link(match):
            path = match[1]
            if (self.site / html.unescape(path)).is_file():
                return f'<a href="{path}">{match[0]}</a>'
            return match[0]

        def block(match):
            code = match[1]
            if self.address:
                code = re.sub(rf"{re.escape(self.address)}/([^\s<>\"']+)", link, code)
            return f'<pre tabindex="0"><code{code}</code></pre>'

        return re.sub(r"<pre><code(.*?)</code></pre>", block, text, flags=re.S)


class Page(Extension):
    def __init__(self, shift, prefix, site, address):
        super().__init__()
        self.options = (shift, prefix, site, address)

    def extendMarkdown(self, md):
        shift, prefix, site, address = self.options
        # After the inline patterns (20), which make the links.
        md.treeprocessors.register(PageTree(md, shift, prefix), "page", 1)
        md.postprocessors.register(CodeLinks(md, site, address), "code-links", 1)


def render(lines, shift=0, prefix="", site=Path("."), address=""):
    """HTML of Markdown LINES, as the page needs it (Page)."""
    return markdown.markdown(
        "\n".join(lines), extensions=["tables", "fenced_code", Page(shift, prefix, site, address)]
    )


def fingerprint(key):
    """The key's fingerprint as gpg --show-keys prints it: in one piece."""
    with tempfile.TemporaryDirectory() as home:
        listing = subprocess.run(
            ["gpg", "--batch", "--homedir", home, "--with-colons", "--show-keys", str(key)],
            check=True,
            capture_output=True,
            text=True,
        ).stdout.splitlines()
    fingerprints = [
        following.split(":")[9]
        for record, following in zip(listing, listing[1:])
        if record.startswith("pub:") and following.startswith("fpr:")
    ]
    if len(fingerprints) != 1:
        fail(f"{key} holds {len(fingerprints)} public keys, not one")
    return fingerprints[0]


def size_text(size):
    if size < 1024:
        return f"{size} bytes"
    if size < 1024 * 1024:
        return f"{size / 1024:.1f} KiB"
    return f"{size / 1024 / 1024:.1f} MiB"


def processor_name(processor):
    """A Linux processor as the page names it: Debian's name, which the
    packages and the apt repository use, with the tarball's where that is
    another (amd64 (x86_64)); never musl's ABI suffix."""
    shown = processor["debian"]
    tarball = processor["musl"].split("-")[0]
    return shown if shown.startswith(tarball) else f"{shown} ({tarball})"


PROCESSOR_NAMES = {processor["debian"]: processor_name(processor) for processor in release.PROCESSORS}
# What each kind of file that is no program is for, in plain words.
SIGNATURES = {
    "SHA256SUMS.asc": "SHA256SUMS signed with the project's OpenPGP key, for gpg",
    "SHA256SUMS.minisig": "SHA256SUMS signed with the project's minisign key",
}


class Purpose(NamedTuple):
    what: str
    text: str


# By the manifest's kind, in the order they follow their archive.
PURPOSES = {
    "bom": Purpose("bill of materials, SPDX", "a list of the code from other projects in {of}, with licences, for auditors"),
    "cyclonedx": Purpose("bill of materials, CycloneDX", "the same list, in the form that many security scanners read"),
    "provenance": Purpose("provenance", "a signed record of how and from what this version was built, for supply-chain tools"),
}
# The parts of a version's list of files, in the order a visitor looks for
# them; each file is in its part by what the page links it from.
PARTS = ("deb", "rpm", "tarball", "windows", "source", "other", "sums")


class Place(NamedTuple):
    """Where a file sorts among its version's: its part of the list, its
    processor's place in the manifest, and its place beside its archive."""

    part: int
    processor: int = 0
    beside: int = 0


class Listed(NamedTuple):
    """A file of a version as the pages list it: GROUP is what the page
    links it from (a part, or "about" for what is about another file),
    KIND the manifest's, PROCESSOR as the page names it, PURPOSE what it is
    for."""

    place: Place
    name: str
    group: str
    kind: str
    processor: str
    purpose: str
    sha256: str | None


def read_sums(folder):
    """FOLDER's SHA256SUMS, by file name, once it lists every file there
    but itself and its signatures."""
    sums_path = folder / "SHA256SUMS"
    if not sums_path.is_file() or sums_path.stat().st_size > 1 << 20:
        fail(f"{folder} has no SHA256SUMS of a reasonable size")
    sums = {}
    for line in sums_path.read_text(encoding="utf-8").splitlines():
        entry = re.fullmatch(r"([0-9a-f]{64})  ([A-Za-z0-9._+~-]+)", line)
        if not entry:
            fail(f"{sums_path}: not a line of sha256sum: {line}")
        sums[entry.group(2)] = entry.group(1)
    present = sorted(path.name for path in folder.iterdir())
    unlisted = sorted(set(present) - set(sums) - {"SHA256SUMS", *SIGNATURES})
    missing = sorted(set(sums) - set(present))
    if unlisted or missing:
        fail(f"{folder}: files not in SHA256SUMS {unlisted}, in SHA256SUMS but missing {missing}")
    return sums


def verified(folder, name, sums, limit):
    """The bytes of FOLDER's file NAME, once they are what SUMS says."""
    path = folder / name
    if name not in sums or not path.is_file() or path.stat().st_size > limit:
        fail(f"{path}: not a file of its SHA256SUMS, of at most {limit} bytes")
    data = path.read_bytes()
    if hashlib.sha256(data).hexdigest() != sums[name]:
        fail(f"{path}: not the SHA-256 that its SHA256SUMS gives it")
    return data


def member(archive_bytes, path, wanted):
    """The text of the member WANTED (a path under the archive's top
    folder) of the tar.gz ARCHIVE_BYTES, from PATH."""
    with tarfile.open(fileobj=io.BytesIO(archive_bytes), mode="r:gz") as archive:
        for entry in archive:
            parts = entry.name.split("/")
            if len(parts) > 1 and "/".join(parts[1:]) == wanted:
                if not entry.isreg() or entry.size > 1 << 20:
                    fail(f"{path}: {entry.name} is not a regular file of at most 1 MiB")
                return archive.extractfile(entry).read().decode("utf-8")
    fail(f"{path} holds no {wanted}")


class Version:
    """A version of the site, from its own set: its manifest, checked
    against its SHA256SUMS, gives its date, notes and files."""

    def __init__(self, folder):
        self.folder = folder
        self.number = folder.name
        self.sums = read_sums(folder)
        self.declared = release.declared_files(self.number)
        name = release.file_name("manifest", self.number)
        if not (folder / name).is_file():
            fail(f"{folder}: no manifest, {name}")
        try:
            manifest = json.loads(verified(folder, name, self.sums, 1 << 20))
            self.date, self.notes, self.address = manifest["date"], manifest["notes"], manifest["address"]
            files = manifest["files"]
            if manifest["version"] != self.number:
                fail(f"{folder / name}: of version {manifest['version']}")
        except (ValueError, KeyError, TypeError) as error:
            fail(f"{folder / name}: not a manifest ({error!r})")
        if not (isinstance(self.date, str) and re.fullmatch(r"\d{4}-\d\d-\d\d", self.date)):
            fail(f"{folder / name}: no date")
        if not isinstance(self.notes, str) or not isinstance(files, list):
            fail(f"{folder / name}: no notes or no files")
        self.entries = {}
        for entry in files:
            if not isinstance(entry, dict) or not isinstance(entry.get("name"), str):
                fail(f"{folder / name}: a file that is not described")
            self.entries[entry["name"]] = entry
        self.files = self.describe(name)

    def of_kind(self, kind):
        return [entry for entry in self.entries.values() if entry.get("kind") == kind]

    def describe(self, manifest):
        """Each file, in the order a visitor looks for it."""
        processors = list(dict.fromkeys([None, *(entry.get("architecture") for entry in self.entries.values())]))
        sums = PARTS.index("sums")

        def named(file_name, depth=0):
            sha256 = self.sums.get(file_name)
            if file_name == manifest:
                purpose = "a list of every file with its kind, size and SHA-256, for scripts"
                return Listed(Place(sums, 3), file_name, "sums", "manifest", "", purpose, sha256)
            if file_name == "SHA256SUMS":
                return Listed(Place(sums), file_name, "sums", "sums", "", "the SHA-256 of every file", sha256)
            if file_name in SIGNATURES:
                place = Place(sums, 1 + sorted(SIGNATURES).index(file_name))
                return Listed(place, file_name, "sums", "signature", "", SIGNATURES[file_name], sha256)
            entry = self.entries.get(file_name)
            declared, declared_entry = self.declared.get(file_name, (None, None))
            if entry is None and declared and declared["kind"] not in ("sums", "signature", "manifest"):
                # A file of the set that its manifest cannot list, as one made
                # after it (the provenance, which lists the manifest), is
                # named by the kind that release.json declares under its name.
                entry = declared_entry
            if entry is None or depth > 1:
                return None
            kind, processor = entry.get("kind"), entry.get("processor") or ""
            architecture = entry.get("architecture")
            index = processors.index(architecture) if architecture in processors else 0
            shown = PROCESSOR_NAMES.get(architecture, processor)

            def listed(place, group, purpose, processor=shown):
                return Listed(place, file_name, group, kind, processor, purpose, sha256)

            if kind in PURPOSES:
                archive = named(entry["of"], depth + 1) if entry.get("of") in self.entries else None
                beside = 1 + list(PURPOSES).index(kind)
                place = Place(archive.place.part, archive.place.processor, beside) if archive else Place(sums, 5, beside)
                return listed(place, "about", PURPOSES[kind].text.format(of=entry["of"] if archive else "this version"))
            if kind == "deb":
                return listed(Place(PARTS.index("deb"), index), "deb", f"Debian and Ubuntu on {shown}")
            if kind == "rpm":
                return listed(Place(PARTS.index("rpm"), index), "rpm", f"Fedora and other RPM systems on {shown}")
            if kind == "tarball":
                return listed(Place(PARTS.index("tarball"), index), "tarball", f"any Linux on {shown}")
            if kind in ("msi", "zip"):
                what = "installer (MSI)" if kind == "msi" else "ZIP"
                place = Place(PARTS.index("windows"), index, int(kind == "zip"))
                return listed(place, "windows", f"Windows {processor}: the {what}", processor)
            if kind == "source":
                return listed(Place(PARTS.index("source")), "source", "the source", "")
            # A kind that this writer does not know yet is shown all the same.
            return listed(Place(PARTS.index("other"), index), "other", f"a file of kind {kind}", processor)

        described = []
        for file_name in sorted(path.name for path in self.folder.iterdir()):
            about = named(file_name)
            if not about:
                fail(f"{self.folder / file_name}: no system is known for this file")
            described.append(about)
        return sorted(described, key=lambda listed: (listed.place, listed.name))


class Site:
    """What the pages are written from: the site's versions, each from its
    own set, and the newest one's lines and manual."""

    def __init__(self, site, address):
        self.site = site
        numbers = sorted(
            (path.name for path in site.iterdir() if path.is_dir() and re.fullmatch(release.VERSION_PATTERN, path.name)),
            key=release.version_key,
            reverse=True,
        )
        if not numbers:
            fail(f"{site} has no version folder")
        self.by_number = {number: Version(site / number) for number in numbers}
        self.versions = numbers
        newest = self.by_number[numbers[0]]
        self.address = (address or os.environ.get("TEMPERATURE_REPORT_RELEASE_URL") or newest.address).rstrip("/")
        self.program = PROGRAM

        # The newest version's own lines, from its source archive.
        (source,) = newest.of_kind("source") or [None]
        if source is None:
            fail(f"{newest.folder}: no source archive")
        path = newest.folder / source["name"]
        archive = verified(newest.folder, source["name"], newest.sums, 256 << 20)
        self.marked = {}
        for inside in ("README.md", "docs/install.md"):
            where = Path(f"{path}:{inside}")
            for name, lines in readme.regions(where, member(archive, path, inside)).items():
                if name in self.marked:
                    fail(f"{where}: {name} is marked in another file too")
                self.marked[name] = lines
        self.lines_path = path
        self.written_for = readme.version(self.marked, path)
        self.marked_address = readme.address(self.marked, path)
        self.fingerprint = fingerprint(site / KEY) if (site / KEY).is_file() else None
        minisign = site / MINISIGN_KEY
        self.minisign = minisign.read_text(encoding="ascii").splitlines()[1] if minisign.is_file() else None

    def lines(self, name, version, shift=1):
        """The lines NAME, for VERSION, at the site's address."""
        number = re.compile(rf"(?<![\d.]){re.escape(self.written_for)}(?!\.?\d)")
        text = [
            number.sub(version, line).replace(self.marked_address, self.address)
            for line in readme.part(self.marked, name, self.lines_path)
        ]
        return render(text, shift, f"{name}-", self.site, self.address)

    def notes(self, version, shift, prefix="notes-"):
        return render(self.by_number[version].notes.splitlines(), shift, prefix)

    def manual(self, version):
        """VERSION's manual page, from the first static Linux tarball of its
        set, as HTML to put in a page: mandoc's own headings one level
        down, under the page's."""
        facts = self.by_number[version]
        tarballs = facts.of_kind("tarball")
        if not tarballs:
            fail(f"{facts.folder}: no Linux tarball, whose manual page the site shows")
        path = facts.folder / tarballs[0]["name"]
        page = member(verified(facts.folder, path.name, facts.sums, 256 << 20), path, f"share/man/man1/{PROGRAM}.1")
        text = subprocess.run(
            ["mandoc", "-T", "html", "-O", "fragment"], input=page, check=True, capture_output=True, text=True
        ).stdout
        return re.sub(r"<(/?)h([1-5])\b", lambda match: f"<{match[1]}h{int(match[2]) + 1}", text)


def heading(level, identifier, text):
    label = html.escape(f"Link to this part: {text}")
    return (
        f'<h{level} id="{identifier}">{html.escape(text)}'
        f'<a class="anchor" href="#{identifier}" aria-label="{label}">#</a></h{level}>'
    )


def link(href, text):
    return f'<a href="{html.escape(href)}">{html.escape(text)}</a>'


def date_of(site, version):
    date = site.by_number[version].date
    return f'<time datetime="{date}">{date}</time>'


def head(site, title):
    return [
        "<!DOCTYPE html>",
        '<html lang="en">',
        "<head>",
        '<meta charset="utf-8">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        f"<title>{html.escape(title)}</title>",
        f'<link rel="stylesheet" href="{STYLESHEET.name}">',
        f'<link rel="alternate" type="application/atom+xml" title="{html.escape(site.program)} releases"'
        f' href="{FEED}">',
        "</head>",
        "<body>",
    ]


def manual_name(version):
    return f"{version}.manual.html"


def files_table(site, version, files):
    out = ['<table class="files">', "<thead>", "<tr>"]
    out += [f'<th scope="col">{label}</th>' for label in ("For", "File", "Size", "SHA-256")]
    out += ["</tr>", "</thead>", "<tbody>"]
    for listed in files:
        size = (site.site / version / listed.name).stat().st_size
        sha256 = listed.sha256
        # Its halves on two lines where the line is short.
        checksum = f'<code class="sha256">{sha256[:32]}<wbr>{sha256[32:]}</code>' if sha256 else ""
        out += [
            "<tr>",
            f'<td data-label="For">{html.escape(listed.purpose)}</td>',
            f'<td data-label="File" class="file">{link(f"{version}/{listed.name}", listed.name)}</td>',
            f'<td data-label="Size" class="size">{size_text(size)}</td>',
            f'<td data-label="SHA-256">{checksum}</td>',
            "</tr>",
        ]
    out += ["</tbody>", "</table>"]
    return "\n".join(out)


def fingerprint_text(site):
    """The key's fingerprint, whole, as gpg prints it: a phone may break it
    between groups of four, which adds no character to it."""
    if not site.fingerprint:
        return "<p>This site was published without the project's key: nothing on it is signed.</p>"
    groups = "<wbr>".join(site.fingerprint[at : at + 4] for at in range(0, len(site.fingerprint), 4))
    return (
        f"<p>The project's key, {link(KEY, KEY)}, has this fingerprint"
        f' (<code>gpg --show-keys</code> prints it):</p><p><code class="fingerprint">{groups}</code></p>'
    )


def minisign_text(site, version):
    if not (site.minisign and (site.site / version / "SHA256SUMS.minisig").is_file()):
        return ""
    return (
        f"<p>Or with minisign and the project's minisign key ({link(MINISIGN_KEY, MINISIGN_KEY)}):</p>"
        f'<pre tabindex="0"><code>minisign -Vm SHA256SUMS -P {html.escape(site.minisign)}</code></pre>'
    )


CHOICES = [
    ("windows", "Windows"),
    ("apt", "Debian and Ubuntu"),
    ("dnf", "Fedora and RPM systems"),
    ("tarball", "Any Linux"),
    ("pi", "Raspberry Pi"),
    ("check", "Check a download"),
]


def choices():
    out = ['<nav aria-label="Choose your system" class="choices">', "<ul>"]
    out += [f'<li><a href="#{anchor_id}">{html.escape(system)}</a></li>' for anchor_id, system in CHOICES]
    return out + ["</ul>", "</nav>"]


def section(anchor_id, parts, title=None):
    title = title or dict(CHOICES)[anchor_id]
    return [f'<section aria-labelledby="{anchor_id}">', heading(2, anchor_id, title), *parts, "</section>"]


def file_links(version, files, label="processor"):
    """Links to FILES, each by its field LABEL."""
    return ", ".join(link(f"{version}/{listed.name}", getattr(listed, label)) for listed in files)


def raspberry_pi(site, version, files):
    """Which program each Raspberry Pi system takes, by the declaration: the
    apt repository's where its system's architecture runs it, else the
    tarball of the one that does."""
    tarballs = {listed.processor: listed for listed in files if listed.group == "tarball"}
    rows = []
    systems = [model["debian"] for model in release.DECLARATION["raspberry_pi"][:2]]
    for model in release.DECLARATION["raspberry_pi"]:
        shown = PROCESSOR_NAMES[model["debian"]]
        tarball = tarballs.get(shown)
        if tarball is None:
            continue
        if model["debian"] in systems:
            how = f"the Debian lines above install the {html.escape(shown)} package, or its tarball"
        else:
            how = f"the tarball for {html.escape(shown)}, as the package that apt picks there does not run"
        rows.append(f"<li>{html.escape(model['models'])}: {how}, {link(f'{version}/{tarball.name}', tarball.name)}.</li>")
    if not rows:
        return [f"<p>{version} has no program for a Raspberry Pi.</p>"]
    return ["<ul>", *rows, "</ul>"]


def windows_files(site, version, files):
    return [listed for listed in files if listed.group == "windows"]


def zip_alone(windows):
    """A sentence for the Windows processors that have a ZIP and no
    installer, or none."""
    with_msi = {listed.processor for listed in windows if listed.kind == "msi"}
    alone = [listed.processor for listed in windows if listed.processor not in with_msi]
    return f" On {', '.join(alone)}, the ZIP alone: no installer is made for it." if alone else ""


def manifests_of(site, version):
    """winget's manifests of VERSION and Scoop's of the newest, as links."""
    found = []
    winget = release.winget_folder(version)
    manifests = sorted((site.site / winget).glob("*.yaml"))
    if manifests:
        found.append(f"winget's manifests ({', '.join(link(f'{winget}/{path.name}', path.name) for path in manifests)})")
    scoop = site.site / "scoop" / f"{NAME}.json"
    if version == site.versions[0] and scoop.is_file():
        found.append(f"Scoop's manifest ({link(f'scoop/{scoop.name}', scoop.name)})")
    return found


def purposes(files):
    """A sentence for each kind of file besides the programs that the set
    holds, in plain words."""
    out = []
    for kind, purpose in PURPOSES.items():
        named = [listed for listed in files if listed.kind == kind]
        if named:
            example = purpose.text.format(of="a program's archive")
            out.append(f"<li>The {purpose.what} files ({len(named)}): {html.escape(example)}.</li>")
    return ["<ul>", *out, "</ul>"] if out else []


def version_page(site, version):
    """Every way to get, check and remove VERSION, its notes and its files."""
    newest = site.versions[0]
    files = site.by_number[version].files
    out = head(site, f"{site.program} {version}")
    out += [
        "<header>",
        f"<h1>{html.escape(site.program)} {version}</h1>",
        f'<p class="date">Released {date_of(site, version)}.'
        + (f" The newest version is {link(f'{newest}.html', newest)}." if version != newest else "")
        + f" {link('index.html', 'Every version')}, {link(manual_name(version), 'the manual')},"
        f" {link(CHANGELOG, 'the changelog')}, {link(FEED, 'the feed')}.</p>",
        "</header>",
        "<main>",
        *choices(),
    ]
    windows = windows_files(site, version, files)
    tarballs = [listed for listed in files if listed.group == "tarball"]
    out += section(
        "windows",
        [
            site.lines("windows", version),
            site.lines("windows-more", version),
            f"<p>Its files: {', '.join([file_links(version, windows, 'name'), *manifests_of(site, version)])}."
            f"{zip_alone(windows)}</p>",
        ],
    )
    out += section(
        "apt",
        [site.lines("apt-first", version), site.lines("apt", version), site.lines("apt-more", version),
         '<p>The key\'s fingerprint is under <a href="#check">Check a download</a>.</p>'],
    )
    out += section("dnf", [site.lines("dnf", version), site.lines("dnf-more", version)])
    out += section(
        "tarball", [site.lines("tarball", version), f"<p>The tarball of each processor: {file_links(version, tarballs)}.</p>"]
    )
    out += section("pi", raspberry_pi(site, version, files))
    out += section("check", [fingerprint_text(site), site.lines("check", version), minisign_text(site, version)])
    out += section("about", ["<p>Beside the programs, the set holds:</p>", *purposes(files)], "What the other files are for")
    out += section("notes", [site.notes(version, 1)], f"What changed in {version}")
    out += section("files", [files_table(site, version, files)], f"Every file of {version}")
    out += ["</main>", "</body>", "</html>", ""]
    return "\n".join(out)


def front_page(site):
    """What the program is, what it prints, and the newest version for each
    system in a few lines; the rest is on the version's page."""
    newest, earlier = site.versions[0], site.versions[1:]
    files = site.by_number[newest].files
    details = f"{newest}.html"
    out = head(site, f"{site.program} releases")
    out += [
        "<header>",
        f"<h1>{html.escape(site.program)}</h1>",
        render(readme.part(site.marked, "summary", site.lines_path)),
        '<figure class="report">',
        "<figcaption>What it prints:</figcaption>",
        render(readme.part(site.marked, "report", site.lines_path)),
        "</figure>",
        f'<p class="date">The newest version is {link(details, newest)}, released {date_of(site, newest)}.'
        f" {link(manual_name(newest), 'The manual')}, {link(CHANGELOG, 'the changelog')}, {link(FEED, 'a feed')}.</p>",
        "</header>",
        "<main>",
        *choices(),
    ]

    def more(anchor_id, what):
        return f'<p class="more">{what} {link(f"{details}#{anchor_id}", "More ways, and removing it")}.</p>'

    windows = windows_files(site, newest, files)
    out += section(
        "windows",
        [site.lines("windows", newest), more("windows", f"Files: {file_links(newest, windows, 'purpose')}.{zip_alone(windows)} Or Scoop, or winget.")],
    )
    debs = [listed for listed in files if listed.group == "deb"]
    out += section(
        "apt",
        [site.lines("apt", newest), more("apt", f"For {', '.join(listed.processor for listed in debs)}.")],
    )
    rpms = [listed for listed in files if listed.group == "rpm"]
    out += section("dnf", [site.lines("dnf", newest), more("dnf", f"For {', '.join(listed.processor for listed in rpms)}.")])
    tarballs = [listed for listed in files if listed.group == "tarball"]
    out += section(
        "tarball",
        [site.lines("tarball", newest),
         more("tarball", f"Other processors: {file_links(newest, tarballs[1:])}." if tarballs[1:] else "")],
    )
    out += section("pi", raspberry_pi(site, newest, files))
    out += section(
        "check",
        [fingerprint_text(site),
         f'<p class="more">{link(f"{details}#check", "How to check a download")};'
         f" {link(f'{details}#files', 'every file and its SHA-256')}.</p>"],
    )
    out += ['<section aria-labelledby="earlier">', heading(2, "earlier", "Earlier versions")]
    if earlier:
        out.append('<ul class="earlier">')
        out += [
            f"<li>{link(f'{version}.html', version)}, released {date_of(site, version)}</li>" for version in earlier
        ]
        out.append("</ul>")
    else:
        out.append(f"<p>None: {newest} is the first.</p>")
    out += ["</section>", "</main>", "</body>", "</html>", ""]
    return "\n".join(out)


def manual_page(site, version):
    out = head(site, f"{site.program} {version}: the manual")
    out += [
        "<header>",
        f"<h1>{html.escape(site.program)} {version}: the manual</h1>",
        f"<p>The manual page of {link(f'{version}.html', version)}, as <code>man {PROGRAM}</code> shows it.</p>",
        "</header>",
        '<main class="manual">',
        site.manual(version),
        "</main>",
        "</body>",
        "</html>",
        "",
    ]
    return "\n".join(out)


def changelog_page(site):
    out = head(site, f"{site.program}: changelog")
    out += ["<header>", f"<h1>{html.escape(site.program)}: changelog</h1>"]
    out += [
        f"<p>Every version, the newest first. {link('index.html', 'The newest, to download')}.</p>",
        "</header>",
        "<main>",
    ]
    for version in site.versions:
        title = f"{version}, {site.by_number[version].date}"
        out += [f'<section aria-labelledby="v{version}">', heading(2, f"v{version}", title)]
        out.append(f"<p>{link(f'{version}.html', 'Its page and files')}.</p>")
        out += [site.notes(version, 1, f"v{version}-"), "</section>"]
    out += ["</main>", "</body>", "</html>", ""]
    return "\n".join(out)


def feed(site):
    """An Atom feed of every published version. Its ids are made from the
    package's name and the version alone, so that they never change, even
    where the site moves."""

    def identifier(*words):
        return uuid.uuid5(uuid.NAMESPACE_URL, " ".join((NAME, *words))).urn

    def when(version):
        return f"{site.by_number[version].date}T00:00:00Z"

    root = etree.Element("feed", {"xmlns": "http://www.w3.org/2005/Atom"})
    for tag, text in (
        ("id", identifier("releases")),
        ("title", f"{site.program} releases"),
        ("updated", when(site.versions[0])),
    ):
        etree.SubElement(root, tag).text = text
    etree.SubElement(etree.SubElement(root, "author"), "name").text = site.program
    etree.SubElement(root, "link", {"rel": "self", "href": f"{site.address}/{FEED}"})
    etree.SubElement(root, "link", {"rel": "alternate", "type": "text/html", "href": f"{site.address}/"})
    for version in site.versions:
        entry = etree.SubElement(root, "entry")
        for tag, text in (
            ("id", identifier("release", version)),
            ("title", f"{site.program} {version}"),
            ("updated", when(version)),
            ("published", when(version)),
        ):
            etree.SubElement(entry, tag).text = text
        page_link = {"rel": "alternate", "type": "text/html", "href": f"{site.address}/{version}.html"}
        etree.SubElement(entry, "link", page_link)
        etree.SubElement(entry, "content", {"type": "html"}).text = site.notes(version, 0, None)
    etree.indent(root)
    return '<?xml version="1.0" encoding="utf-8"?>\n' + etree.tostring(root, encoding="unicode") + "\n"


def view(site, adding, folder):
    """In FOLDER, the site as it will be: links to what SITE holds, and to
    each staged file or folder where it will be published."""
    for top in site.iterdir():
        if not top.name.startswith("."):
            (folder / top.name).symlink_to(top.resolve())
    for staged, published in adding:
        relative = Path(os.path.relpath(published.resolve(), site.resolve()))
        if relative.is_absolute() or ".." in relative.parts:
            fail(f"{published}: not in {site}")
        # Every folder on the way a folder of the view, never SITE's.
        at = folder
        for part in relative.parts[:-1]:
            at = at / part
            if at.is_symlink():
                target = at.resolve()
                at.unlink()
                at.mkdir()
                for inner in target.iterdir():
                    (at / inner.name).symlink_to(inner.resolve())
            at.mkdir(exist_ok=True)
        target = folder / relative
        if target.is_symlink():
            target.unlink()
        target.symlink_to(staged.resolve())


def write(path, text):
    # Written whole or not at all: a half page is worse than the last one.
    new = path.with_name(f".{path.name}.new")
    new.write_bytes(text.encode("utf-8"))
    new.replace(path)


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release pages", description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", type=Path)
    parser.add_argument("--address")
    parser.add_argument("--adding", nargs=2, type=Path, action="append", default=[], metavar=("STAGED", "PUBLISHED"))
    parser.add_argument("site", type=Path)
    arguments = parser.parse_args(argv)
    output = arguments.output or arguments.site
    with tempfile.TemporaryDirectory() as folder:
        seen = arguments.site
        if arguments.adding:
            seen = Path(folder)
            view(arguments.site, arguments.adding, seen)
        site = Site(seen, arguments.address)
        pages = {f"{version}.html": version_page(site, version) for version in site.versions}
        pages.update({manual_name(version): manual_page(site, version) for version in site.versions})
        pages.update({CHANGELOG: changelog_page(site), FEED: feed(site), "index.html": front_page(site)})
    output.mkdir(parents=True, exist_ok=True)
    write(output / STYLESHEET.name, STYLESHEET.read_text(encoding="utf-8"))
    # The front page last, so that what it links to is in place.
    for name in sorted(pages, key=lambda name: name == "index.html"):
        write(output / name, pages[name])
    print(f"the pages of {', '.join(site.versions)}, their manuals, the front page, the changelog and the feed: {output}")

