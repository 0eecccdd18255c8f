#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Writes the pages of a published site: a page of each version beside its
folder, <version>.html (its notes from CHANGELOG.md, the lines that
install and check it, and its files with their sizes and SHA-256 as its
SHA256SUMS gives them); the front page, index.html, which is the newest
version's with a line for each earlier one; the changelog, changelog.html;
the feed of releases, releases.atom; and the stylesheet. The lines come
from the README's marked parts, with the site's own address and each
version's number put in. Nothing on the pages is typed here that a file of
the tree or of the site already says, and the same inputs give the same
bytes.

usage: page.py [--source TREE] [--output DIR] [--address URL] SITE

SITE is read; every file is written into DIR, by default SITE. URL is the
address the site is published at: by default TEMPERATURE_REPORT_RELEASE_URL,
else the one that the newest set's manifest names. TREE, by
default the tree that holds this script, gives CHANGELOG.md and README.md;
the processors are those of release.json beside this script's folder."""

import argparse
import html
import os
import re
import subprocess
import sys
import tempfile
import uuid
import xml.etree.ElementTree as etree
from pathlib import Path

import markdown
from markdown.extensions import Extension
from markdown.postprocessors import Postprocessor
from markdown.treeprocessors import Treeprocessor

# No __pycache__ in the tree: a source archive is packed from its files.
sys.dont_write_bytecode = True
import readme  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import release  # noqa: E402
import set_files  # noqa: E402

NAME = release.PACKAGE
KEY = readme.KEY
# minisign's public key, its second line the key itself (what -P takes).
MINISIGN_KEY = f"{NAME}.pub"
STYLESHEET = Path(__file__).with_name("page.css")
FEED = "releases.atom"
CHANGELOG = "changelog.html"
VERSION = r"\d+\.\d+\.\d+"


def fail(message):
    sys.exit(f"page.py: {message}")


def version_key(version):
    return tuple(int(part) for part in version.split("."))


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


def describe(folder, version):
    """Each file of a version folder, in the order a visitor looks for it:
    (order, file name, kind, processor or "", for whom, SHA-256). The kind
    is deb, rpm, tarball, windows, source, sums or a bill of materials."""
    sums_path = folder / "SHA256SUMS"
    if not sums_path.is_file():
        fail(f"{folder} has no SHA256SUMS")
    sums = {}
    for line in sums_path.read_text(encoding="utf-8").splitlines():
        entry = re.fullmatch(r"([0-9a-f]{64})  (\S+)", line)
        if not entry:
            fail(f"{sums_path}: not a line of sha256sum: {line}")
        sums[entry.group(2)] = entry.group(1)
    present = sorted(path.name for path in folder.iterdir())
    signatures = {"SHA256SUMS.asc": "its OpenPGP signature", "SHA256SUMS.minisig": "its minisign signature"}
    unlisted = sorted(set(present) - set(sums) - {"SHA256SUMS", *signatures})
    missing = sorted(set(sums) - set(present))
    if unlisted or missing:
        fail(f"{folder}: files not in SHA256SUMS {unlisted}, in SHA256SUMS but missing {missing}")

    manifest = set_files.manifest_of(folder)
    if manifest["version"] != version:
        fail(f"{folder}: its manifest is of {manifest['version']}")
    entries = {entry["name"]: entry for entry in manifest["files"]}
    # The processors in the order that the manifest lists them, the release's.
    processors = list(dict.fromkeys(entry["architecture"] for entry in manifest["files"] if entry["architecture"]))

    def named(file_name):
        if file_name == set_files.manifest_name(folder):
            return (5, 3, 0), "sums", "", "the facts of every file above, for programs (JSON)"
        if file_name == release.file_name("provenance", version):
            return (5, 4, 0), "sums", "", "how and from what every file above was made, signed (in-toto)"
        if file_name == "SHA256SUMS":
            return (5, 0, 0), "sums", "", "the SHA-256 of every file above"
        if file_name in signatures:
            return (5, 1 + sorted(signatures).index(file_name), 0), "sums", "", f"SHA256SUMS: {signatures[file_name]}"
        entry = entries.get(file_name)
        if entry is None:
            return None
        kind, processor = entry["kind"], entry["processor"]
        index = processors.index(entry["architecture"]) if entry["architecture"] else 0
        if kind in ("bom", "cyclonedx"):
            about = named(entry["of"])
            order, _, processor, system = about
            form = "SPDX" if kind == "bom" else "CycloneDX"
            return order[:2] + (1 + (kind == "cyclonedx"),), "bom", processor, f"{system}: its bill of materials ({form})"
        if kind == "deb":
            return (0, index, 0), "deb", processor, f"Debian and Ubuntu on {processor}"
        if kind == "rpm":
            return (1, index, 0), "rpm", processor, f"Fedora and other RPM systems on {processor}"
        if kind == "tarball":
            # Named by musl's name for its target, whose processor names it
            # to a visitor; where two share that (the ARM ones), Debian's
            # name tells them apart.
            shown = processor.split("-")[0]
            if sum(other["kind"] == "tarball" and other["processor"].split("-")[0] == shown
                   for other in manifest["files"]) > 1:
                shown += f" ({entry['architecture']})"
            return (2, index, 0), "tarball", shown, f"any Linux on {shown}"
        if kind in ("msi", "zip"):
            # The MSI first, then each processor's ZIP, in release.json's
            # order; ARM64 has a ZIP alone, as Debian's wixl makes no arm64
            # MSI.
            extension = kind.upper()
            order = [entry["architecture"] for entry in release.WINDOWS].index(processor)
            return (3, kind == "zip", order), "windows", f"{processor} {extension}", f"Windows {processor}, the {extension}"
        if kind == "source":
            return (4, 0, 0), "source", "", "the source"
        return None

    described = []
    for file_name in present:
        about = named(file_name)
        if not about:
            fail(f"{folder / file_name}: no system is known for this file")
        order, kind, processor, system = about
        described.append((order, file_name, kind, processor, system, sums.get(file_name)))
    return sorted(described)


class Site:
    """What the pages are written from: the site's versions and files, and
    the tree's changelog, README and processors."""

    def __init__(self, site, source, address):
        self.site = site
        self.entries = release.changelog(source / "CHANGELOG.md")
        readme_path = source / "README.md"
        self.readme = readme.regions(readme_path)
        self.readme_path = readme_path
        self.written_for = readme.version(self.readme, readme_path)
        self.readme_address = readme.address(self.readme, readme_path)
        self.versions = sorted(
            (path.name for path in site.iterdir() if path.is_dir() and re.fullmatch(VERSION, path.name)),
            key=version_key,
            reverse=True,
        )
        if not self.versions:
            fail(f"{site} has no version folder")
        without = [version for version in self.versions if version not in self.entries]
        if without:
            fail(f"CHANGELOG.md has no entry for {', '.join(without)}, which {site} holds")
        for version in self.versions:
            if not self.entries[version][0]:
                fail(f"CHANGELOG.md: {version} has no date")
        self.address = (address or os.environ.get("TEMPERATURE_REPORT_RELEASE_URL") or self.set_address()).rstrip("/")
        self.program = readme_path.read_text(encoding="utf-8").splitlines()[0].removeprefix("# ").strip()
        self.fingerprint = fingerprint(site / KEY) if (site / KEY).is_file() else None
        minisign = site / MINISIGN_KEY
        self.minisign = minisign.read_text(encoding="ascii").splitlines()[1] if minisign.is_file() else None

    def set_address(self):
        """The address that the newest set's manifest names."""
        return set_files.manifest_of(self.site / self.versions[0])["address"]

    def lines(self, name, version, shift=1):
        """The README's lines NAME, for VERSION, at the site's address."""
        number = re.compile(rf"(?<![\d.]){re.escape(self.written_for)}(?!\.?\d)")
        text = [
            number.sub(version, line).replace(self.readme_address, self.address)
            for line in readme.part(self.readme, name, self.readme_path)
        ]
        return render(text, shift, f"{name}-", self.site, self.address)

    def notes(self, version, shift, prefix="notes-"):
        return render(self.entries[version][1], shift, prefix)


def heading(level, identifier, text):
    label = html.escape(f"Link to this part: {text}")
    return (
        f'<h{level} id="{identifier}">{html.escape(text)}'
        f'<a class="anchor" href="#{identifier}" aria-label="{label}">#</a></h{level}>'
    )


def link(href, text):
    return f'<a href="{html.escape(href)}">{html.escape(text)}</a>'


def date_of(site, version):
    date = site.entries[version][0]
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


def files_table(site, version, files):
    out = ['<table class="files">', "<thead>", "<tr>"]
    out += [f'<th scope="col">{label}</th>' for label in ("For", "File", "Size", "SHA-256")]
    out += ["</tr>", "</thead>", "<tbody>"]
    for _, file_name, _, _, system, sha256 in files:
        size = (site.site / version / file_name).stat().st_size
        # Its halves on two lines where the line is short.
        checksum = f'<code class="sha256">{sha256[:32]}<wbr>{sha256[32:]}</code>' if sha256 else ""
        out += [
            "<tr>",
            f'<td data-label="For">{html.escape(system)}</td>',
            f'<td data-label="File" class="file">{link(f"{version}/{file_name}", file_name)}</td>',
            f'<td data-label="Size" class="size"><span data-bytes="{size}">{size_text(size)}</span></td>',
            f'<td data-label="SHA-256">{checksum}</td>',
            "</tr>",
        ]
    out += ["</tbody>", "</table>"]
    return "\n".join(out)


def version_body(site, version, front):
    """The part of a version's page that the front page shares, from the
    opening of <main>: the choice of a system, the lines of each, the notes
    and the files."""
    files = describe(site.site / version, version)
    windows, tarballs, rpms = (
        [entry for entry in files if entry[2] == kind] for kind in ("windows", "tarball", "rpm")
    )

    def file_links(entries):
        return ", ".join(link(f"{version}/{entry[1]}", entry[3]) for entry in entries)

    choices = [
        (
            "windows",
            "Windows",
            f"{' or '.join(link(f'{version}/{entry[1]}', f'the {entry[3]}') for entry in windows)},"
            " winget or Scoop (for ARM64 the ZIP alone: Debian's wixl makes no ARM64 MSI)",
        ),
        ("apt", "Debian and Ubuntu", "the apt repository, every processor"),
        ("dnf", "Fedora and other RPM systems", f"dnf, on {', '.join(entry[3] for entry in rpms)}"),
        ("tarball", "Any Linux", f"the tarball for your processor: {file_links(tarballs)}"),
        ("check", "Check a download", "against SHA256SUMS and its signature"),
    ]
    out = ["<main>", '<nav aria-label="Choose your system" class="choices">', "<ul>"]
    out += [
        f'<li><a href="#{anchor_id}"><strong>{html.escape(system)}</strong></a>: {what}</li>'
        for anchor_id, system, what in choices
    ]
    out += ["</ul>", "</nav>"]

    winget = release.winget_folder(version)
    manifests = sorted((site.site / winget).glob("*.yaml"))
    scoop = site.site / "scoop" / f"{NAME}.json"
    windows_files = [link(f"{version}/{entry[1]}", entry[1]) for entry in windows]
    if manifests:
        windows_files.append(
            f"winget's manifests ({', '.join(link(f'{winget}/{path.name}', path.name) for path in manifests)})"
        )
    if front and scoop.is_file():
        windows_files.append(f"Scoop's manifest ({link(f'scoop/{scoop.name}', scoop.name)})")
    fingerprint = (
        f'<p>The key\'s fingerprint, as <code>gpg --show-keys</code> prints it, must be'
        f' <code class="fingerprint">{site.fingerprint}</code>.</p>'
        if site.fingerprint
        else "<p>This site was published without the project's key: nothing on it is signed.</p>"
    )
    sections = [
        ("windows", "Windows", [site.lines("windows", version), f"<p>Its files: {', '.join(windows_files)}.</p>"]),
        ("apt", "Debian and Ubuntu", [site.lines("apt-first", version), fingerprint, site.lines("apt", version)]),
        ("dnf", "Fedora and other RPM systems", [site.lines("dnf", version)]),
        (
            "tarball",
            "Any Linux",
            [site.lines("tarball", version), f"<p>The tarball of each processor: {file_links(tarballs)}.</p>"],
        ),
        ("check", "Check a download", [fingerprint, site.lines("check", version)]),
    ]
    if site.minisign and (site.site / version / "SHA256SUMS.minisig").is_file():
        sections[-1][2].append(
            f"<p>Or with minisign, by the project's minisign key ({link(MINISIGN_KEY, MINISIGN_KEY)}):</p>"
            f'<pre tabindex="0"><code>minisign -Vm SHA256SUMS -P {html.escape(site.minisign)}</code></pre>'
        )
    for anchor_id, title, parts in sections:
        out += [f'<section aria-labelledby="{anchor_id}">', heading(2, anchor_id, title), *parts, "</section>"]
    out += [
        '<section aria-labelledby="notes">',
        heading(2, "notes", f"What changed in {version}"),
        site.notes(version, 1),
        "</section>",
        '<section aria-labelledby="files">',
        heading(2, "files", f"Every file of {version}"),
        files_table(site, version, files),
        "</section>",
    ]
    return out


def version_page(site, version):
    newest = site.versions[0]
    out = head(site, f"{site.program} {version}")
    out += [
        "<header>",
        f"<h1>{html.escape(site.program)} {version}</h1>",
        f'<p class="date">Released {date_of(site, version)}.'
        + (f" The newest version is {link(f'{newest}.html', newest)}." if version != newest else "")
        + f" {link('index.html', 'Every version')}, {link(CHANGELOG, 'the changelog')}, {link(FEED, 'the feed')}.</p>",
        "</header>",
    ]
    out += version_body(site, version, version == newest)
    out += ["</main>", "</body>", "</html>", ""]
    return "\n".join(out)


def front_page(site):
    newest, earlier = site.versions[0], site.versions[1:]
    out = head(site, f"{site.program} releases")
    summary = render(readme.part(site.readme, "summary", site.readme_path))
    out += [
        "<header>",
        f"<h1>{html.escape(site.program)} releases</h1>",
        summary,
        f'<p class="date">The newest is {link(f"{newest}.html", newest)}, released {date_of(site, newest)}'
        f' (<a href="#notes">what changed</a>, <a href="#earlier">earlier versions</a>,'
        f" {link(CHANGELOG, 'the changelog')}, {link(FEED, 'a feed')}).</p>",
        "</header>",
    ]
    out += version_body(site, newest, True)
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


def changelog_page(site):
    out = head(site, f"{site.program}: changelog")
    out += ["<header>", f"<h1>{html.escape(site.program)}: changelog</h1>"]
    out += [
        f"<p>Every version, the newest first. {link('index.html', 'The newest, to download')}.</p>",
        "</header>",
        "<main>",
    ]
    for version, (date, _) in site.entries.items():
        title = f"{version}, {date}" if date else version
        out += [f'<section aria-labelledby="v{version}">', heading(2, f"v{version}", title)]
        if version in site.versions:
            out.append(f"<p>{link(f'{version}.html', f'Its page and files')}.</p>")
        out += [site.notes(version, 1, f"v{version}-"), "</section>"]
    out += ["</main>", "</body>", "</html>", ""]
    return "\n".join(out)


def feed(site):
    """An Atom feed of every published version. Its ids are made from the
    program's name and the version alone, so that they never change, even
    where the site moves."""

    def identifier(*words):
        return uuid.uuid5(uuid.NAMESPACE_URL, " ".join((NAME, *words))).urn

    def when(version):
        return f"{site.entries[version][0]}T00:00:00Z"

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


def write(path, text):
    # Written whole or not at all: a half page is worse than the last one.
    new = path.with_name(f".{path.name}.new")
    new.write_bytes(text.encode("utf-8"))
    new.replace(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", type=Path, default=Path(__file__).resolve().parents[2])
    parser.add_argument("--output", type=Path)
    parser.add_argument("--address")
    parser.add_argument("site", type=Path)
    arguments = parser.parse_args()
    site = Site(arguments.site, arguments.source, arguments.address)
    output = arguments.output or arguments.site
    output.mkdir(parents=True, exist_ok=True)
    for version in site.versions:
        write(output / f"{version}.html", version_page(site, version))
    write(output / CHANGELOG, changelog_page(site))
    write(output / FEED, feed(site))
    write(output / STYLESHEET.name, STYLESHEET.read_text(encoding="utf-8"))
    write(output / "index.html", front_page(site))
    print(f"the pages of {', '.join(site.versions)}, the front page, the changelog and the feed: {output}")


if __name__ == "__main__":
    main()
