#!/usr/bin/env python3
"""Writes the front page of a published site, SITE/index.html, and its
stylesheet beside it: every version folder of the site, newest first, with
its notes from CHANGELOG.md; the newest one's files, each named with the
system it is for, with its size and its SHA-256 as its SHA256SUMS gives it;
and the README's install section, with each version's own number in it.
Earlier versions get their notes, a link to their folder and their own
install lines. Nothing on the page is typed here that a file of the tree or
of the site already says, and the same inputs give the same bytes.

usage: page.py [--source TREE] [--output DIR] SITE

TREE, by default the tree that holds this script, gives CHANGELOG.md,
README.md and packaging/targets.txt. With DIR, every file of the page is
written there instead of into SITE, for a publisher to move into place."""

import argparse
import html
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

NAME = "temperature-report"
STYLESHEET = Path(__file__).with_name("page.css")
# A version folder's name, and a version as the README's lines name it.
VERSION = r"\d+\.\d+\.\d+"


def fail(message):
    sys.exit(f"page.py: {message}")


def version_key(version):
    return tuple(int(part) for part in version.split("."))


# The few forms of Markdown that the changelog and the README's install
# section use: headings, paragraphs, lists, tables and blocks of code, with
# code, strong text and links inline. A link's target is the repository's
# (a file beside the README) or another host's: the page gives its text
# only, so that it links nothing that the site does not hold.
def inline(text):
    parts = re.split(r"(`[^`]+`)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) > 1:
            out.append(f"<code>{html.escape(part[1:-1], quote=False)}</code>")
            continue
        part = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", part)
        part = re.sub(r"<((?:https?|mailto):[^>]+)>", r"\1", part)
        part = html.escape(part, quote=False)
        part = re.sub(r"\*\*(.+?)\*\*", r"<strong>\1</strong>", part)
        out.append(part)
    return "".join(out)


def plain(text):
    """The text of a line of Markdown, without its markup."""
    return re.sub(r"<[^>]+>", "", html.unescape(inline(text)))


def table_cells(line):
    line = line.strip()
    if line.startswith("|"):
        line = line[1:]
    if line.endswith("|"):
        line = line[:-1]
    # A | inside code is the code's.
    return [cell.strip() for cell in re.split(r"\|(?=(?:[^`]*`[^`]*`)*[^`]*$)", line)]


def render(lines, shift):
    """HTML of Markdown LINES, each heading SHIFT levels deeper."""
    out = []
    i = 0
    starts_block = re.compile(r"(#{1,6} |```|[-*] |\|)")
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
        elif line.startswith("```"):
            end = i + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            if end == len(lines):
                fail(f"a block of code that is not closed: {line}")
            code = "".join(f"{html.escape(code_line, quote=False)}\n" for code_line in lines[i + 1 : end])
            # A block that scrolls sideways is reached by the keyboard too.
            out.append(f'<pre tabindex="0"><code>{code}</code></pre>')
            i = end + 1
        elif heading := re.match(r"(#{1,6}) (.*)", line):
            level = min(len(heading.group(1)) + shift, 6)
            out.append(f"<h{level}>{inline(heading.group(2).strip())}</h{level}>")
            i += 1
        elif re.match(r"[-*] ", line):
            items = []
            while i < len(lines) and (re.match(r"[-*] ", lines[i]) or re.match(r"\s+\S", lines[i]) and items):
                if re.match(r"[-*] ", lines[i]):
                    items.append(lines[i][2:].strip())
                else:
                    items[-1] += " " + lines[i].strip()
                i += 1
            out.append("<ul>\n" + "".join(f"<li>{inline(item)}</li>\n" for item in items) + "</ul>")
        elif line.startswith("|") and i + 1 < len(lines) and re.fullmatch(r"[|: -]+", lines[i + 1].strip()):
            head = table_cells(line)
            rows = []
            i += 2
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(table_cells(lines[i]))
                i += 1
            out.append(table([plain(cell) for cell in head], [[inline(cell) for cell in row] for row in rows]))
        else:
            paragraph = []
            while i < len(lines) and lines[i].strip() and not starts_block.match(lines[i]):
                paragraph.append(lines[i].strip())
                i += 1
            if not paragraph:
                fail(f"cannot read this line: {line}")
            out.append(f"<p>{inline(' '.join(paragraph))}</p>")
    return "\n".join(out)


def table(head, rows, classes=None):
    """A table whose cells are HTML already. On a narrow screen each row is
    a block of its own, each cell labelled with its column's heading."""
    classes = classes or [""] * len(head)
    out = ["<table>", "<thead>", "<tr>"]
    out += [f'<th scope="col">{html.escape(cell)}</th>' for cell in head]
    out += ["</tr>", "</thead>", "<tbody>"]
    for row in rows:
        if len(row) != len(head):
            fail(f"a row of {len(row)} cells in a table of {len(head)} columns: {row}")
        out.append("<tr>")
        for label, kind, cell in zip(head, classes, row):
            attributes = f' data-label="{html.escape(label)}"'
            if kind:
                attributes += f' class="{kind}"'
            out.append(f"<td{attributes}>{cell}</td>")
        out.append("</tr>")
    out += ["</tbody>", "</table>"]
    return "\n".join(out)


def changelog(path):
    """Each version's date and the lines of its entry, in Keep a Changelog's
    form: "## [1.0.0] - 2026-12-22", then "### Added" and its list."""
    if not path.is_file():
        fail(f"{path} is missing: it gives each version's notes")
    entries = {}
    current = None
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("## "):
            entry = re.match(r"## \[([^\]]+)\](?:\s+-\s+(\d{4}-\d{2}-\d{2}))?", line)
            if not entry:
                fail(f"{path}: a heading that names no version: {line}")
            current = entry.group(1)
            if current in entries:
                fail(f"{path}: {current} has two entries")
            entries[current] = (entry.group(2), [])
        elif re.match(r"\[[^\]]+\]: ", line):
            # The links of the headings, at the end of the file.
            current = None
        elif current is not None:
            entries[current][1].append(line)
    return entries


def readme_install(path):
    """The README's lines that install and check a download, as lines of
    Markdown, and the version that they are written for; the program's
    name, the README's title; and what the program is, the first sentence
    under it."""
    lines = path.read_text(encoding="utf-8").splitlines()
    title = re.fullmatch(r"# (.+)", lines[0] if lines else "")
    if not title:
        fail(f"{path}: its first line is not a title ('# name')")
    starts = [i for i, line in enumerate(lines) if line.startswith("## ")] + [len(lines)]
    sections = [lines[start:end] for start, end in zip(starts, starts[1:])]
    install = [section for section in sections if re.match(r"## Install\b", section[0])]
    if len(install) != 1:
        fail(f"{path}: {len(install)} sections headed '## Install', not one")
    section = install[0][1:]
    # The lines that check a download: in the install section, or in a
    # section of their own after it, which then comes under it.
    if not any("SHA256SUMS.asc" in line for line in section):
        check = [part for part in sections if any("SHA256SUMS.asc" in line for line in part)]
        if len(check) != 1:
            fail(f"{path}: {len(check)} sections with lines that check a download (SHA256SUMS.asc), not one")
        section += [re.sub(r"^(#+) ", r"#\1 ", line) for line in check[0]]
    text = "\n".join(section)
    versions = set(re.findall(rf"(?<![\d.]){VERSION}(?!\.?\d)", text))
    if len(versions) != 1:
        fail(f"{path}: its install section names {sorted(versions) or 'no version'}, not one version")
    first = []
    for line in lines[1:]:
        if first and not line.strip():
            break
        if line.strip():
            first.append(line)
    # Its first sentence says what the program is.
    first = re.match(r".*?\.(?= |$)", " ".join(first)).group(0)
    return section, versions.pop(), title[1].strip(), first


def for_version(lines, written_for, version):
    number = re.compile(rf"(?<![\d.]){re.escape(written_for)}(?!\.?\d)")
    return [number.sub(version, line) for line in lines]


def targets(path):
    """The processors of the release, each the words of its line in
    targets.txt: the triplet of Debian's compiler first, then Debian's
    architecture, then the other names of the processor."""
    rows = [line.split() for line in path.read_text(encoding="utf-8").splitlines()]
    return [row for row in rows if row and not row[0].startswith("#")]


def fingerprint(key):
    with tempfile.TemporaryDirectory() as home:
        listing = subprocess.run(
            ["gpg", "--batch", "--homedir", home, "--with-colons", "--show-keys", str(key)],
            check=True,
            capture_output=True,
            text=True,
        ).stdout.splitlines()
    fingerprints = []
    for record, following in zip(listing, listing[1:]):
        if record.startswith("pub:") and following.startswith("fpr:"):
            fingerprints.append(following.split(":")[9])
    if len(fingerprints) != 1:
        fail(f"{key} holds {len(fingerprints)} public keys, not one")
    # As gpg prints it: ten groups of four, five and five.
    groups = re.findall("....", fingerprints[0])
    return " ".join(groups[:5]) + "  " + " ".join(groups[5:])


def signing(site, key):
    # A site that its publisher made without the key (a rebuilder's, say)
    # says so, rather than pointing at a key that is not there.
    if not (site / key).is_file():
        return "<p>This site was published without the project's key: nothing on it is signed.</p>"
    return (
        f'<p>Each version\'s <code>SHA256SUMS</code> is signed with the project\'s key, <a href="{key}">{key}</a>,'
        f" whose fingerprint is <code>{fingerprint(site / key)}</code>.</p>"
    )


def size_text(size):
    if size < 1024:
        return f"{size} bytes"
    if size < 1024 * 1024:
        return f"{size / 1024:.1f} KiB"
    return f"{size / 1024 / 1024:.1f} MiB"


def describe(folder, version, rows):
    """Each file of a version folder, in the order a visitor looks for it,
    with the system it is for: (order, file name, for whom, SHA-256)."""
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
    unlisted = sorted(set(present) - set(sums) - {"SHA256SUMS", "SHA256SUMS.asc"})
    missing = sorted(set(sums) - set(present))
    if unlisted or missing:
        fail(f"{folder}: files not in SHA256SUMS {unlisted}, in SHA256SUMS but missing {missing}")

    def row_of(token):
        found = [index for index, row in enumerate(rows) if token in row]
        if len(found) != 1:
            fail(f"{folder}: {token} names {len(found)} processors of targets.txt, not one")
        return found[0]

    # A Linux tarball is named by musl's name for its target: its row has
    # the same processor in its triplet and, where two rows do (the ARM
    # ones), the same ABI, which Debian's name then tells apart.
    def linux(processor, abi):
        found = [index for index, row in enumerate(rows) if row[0].split("-")[0] == processor]
        if len(found) > 1:
            found = [index for index in found if rows[index][0].endswith(abi)]
            processor += f" ({rows[found[0]][1]})" if len(found) == 1 else ""
        if len(found) != 1:
            fail(f"{folder}: {processor}-linux-musl{abi} names {len(found)} processors of targets.txt, not one")
        return found[0], f"any Linux on {processor}"

    v = re.escape(version)

    def named(file_name):
        """Where a file comes in the list, and whom it is for."""
        if match := re.fullmatch(rf"{NAME}_{v}_([^_]+)\.deb", file_name):
            return (0, row_of(match[1]), 0), f"Debian and Ubuntu on {match[1]}"
        if match := re.fullmatch(rf"{NAME}-{v}-\d+\.([^.]+)\.rpm", file_name):
            return (1, row_of(match[1]), 0), f"Fedora and other RPM systems on {match[1]}"
        if match := re.fullmatch(rf"{NAME}-{v}-([^-]+)-linux-musl([^.]*)\.(tar\.gz|spdx\.json)", file_name):
            index, system = linux(match[1], match[2])
            return (2, index, match[3] != "tar.gz"), system
        if match := re.fullmatch(rf"{NAME}-{v}-win64\.(zip|spdx\.json)", file_name):
            return (3, 0, match[1] != "zip"), "Windows x64"
        if file_name == f"{NAME}-{version}.tar.gz":
            return (4, 0, 0), "the source"
        if file_name == "SHA256SUMS":
            return (5, 0, 0), "the SHA-256 of every file above"
        if file_name == "SHA256SUMS.asc":
            return (5, 1, 0), "the signature of SHA256SUMS"
        fail(f"{folder / file_name}: no system is known for this file")

    described = []
    for file_name in present:
        order, system = named(file_name)
        if file_name.endswith(".spdx.json"):
            system += ": its bill of materials (SPDX)"
        described.append((order, file_name, system, sums.get(file_name)))
    return sorted(described)


def files_table(folder, version, rows):
    cells = []
    for _, file_name, system, sha256 in describe(folder, version, rows):
        size = (folder / file_name).stat().st_size
        href = html.escape(f"{version}/{file_name}")
        cells.append(
            [
                html.escape(system),
                f'<a href="{href}">{html.escape(file_name)}</a>',
                f'<span data-bytes="{size}">{size_text(size)}</span>',
                # Its halves on two lines where the line is short.
                f'<code class="sha256">{sha256[:32]}<wbr>{sha256[32:]}</code>' if sha256 else "",
            ]
        )
    return table(["For", "File", "Size", "SHA-256"], cells, ["", "file", "size", ""])


def notes(entry, version):
    """A version's date, and its notes."""
    date, lines = entry
    if not date:
        fail(f"CHANGELOG.md: {version} has no date")
    return f'<p class="date">Released <time datetime="{date}">{date}</time></p>', render(lines, 1)


def page(site, source):
    entries = changelog(source / "CHANGELOG.md")
    install, written_for, program, about = readme_install(source / "README.md")
    rows = targets(source / "packaging" / "targets.txt")
    versions = sorted(
        (path.name for path in site.iterdir() if path.is_dir() and re.fullmatch(VERSION, path.name)),
        key=version_key,
        reverse=True,
    )
    if not versions:
        fail(f"{site} has no version folder")
    without = [version for version in versions if version not in entries]
    if without:
        fail(f"CHANGELOG.md has no entry for {', '.join(without)}, which {site} holds")
    latest, earlier = versions[0], versions[1:]
    key = f"{NAME}.asc"
    date, changes = notes(entries[latest], latest)

    out = [
        "<!DOCTYPE html>",
        '<html lang="en">',
        "<head>",
        '<meta charset="utf-8">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        f"<title>{html.escape(program)} {latest}: releases</title>",
        f'<link rel="stylesheet" href="{STYLESHEET.name}">',
        "</head>",
        "<body>",
        "<header>",
        f"<h1>{html.escape(program)} releases</h1>",
        f"<p>{inline(about)}</p>",
        "<nav>",
        f'<p>Latest: <a href="#v{latest}">{latest}</a>, <a href="#files">its files</a>,'
        ' <a href="#install">how to install and check</a>'
        + (
            ". Earlier: " + ", ".join(f'<a href="#v{version}">{version}</a>' for version in earlier)
            if earlier
            else ""
        )
        + ".</p>",
        "</nav>",
        "</header>",
        "<main>",
        f'<section id="v{latest}">',
        f"<h2>{latest}, the latest</h2>",
        date,
        "<h3>What changed</h3>",
        changes,
        '<h3 id="files">Files</h3>',
        signing(site, key),
        files_table(site / latest, latest, rows),
        '<h3 id="install">Install and check</h3>',
        render(for_version(install, written_for, latest), 1),
        "</section>",
    ]
    if earlier:
        out += ['<section id="earlier">', "<h2>Earlier versions</h2>"]
        for version in earlier:
            out += [
                f'<section id="v{version}">',
                f"<h3>{version}</h3>",
                *notes(entries[version], version),
                f'<p>Its files: <a href="{version}/">{version}/</a>, each with its SHA-256 in'
                f' <a href="{version}/SHA256SUMS">{version}/SHA256SUMS</a>.</p>',
                "<details>",
                f"<summary>Install and check {version}</summary>",
                render(for_version(install, written_for, version), 1),
                "</details>",
                "</section>",
            ]
        out.append("</section>")
    out += ["</main>", "</body>", "</html>", ""]
    return "\n".join(out), latest


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", type=Path, default=Path(__file__).resolve().parents[2])
    parser.add_argument("--output", type=Path)
    parser.add_argument("site", type=Path)
    arguments = parser.parse_args()
    output = arguments.output or arguments.site
    text, latest = page(arguments.site, arguments.source)
    # Written whole or not at all: a half page is worse than the last one.
    index = output / "index.html"
    index.with_suffix(".new").write_bytes(text.encode("utf-8"))
    index.with_suffix(".new").replace(index)
    shutil.copyfile(STYLESHEET, output / STYLESHEET.name)
    print(f"the page of {latest} and every earlier version: {index}")


if __name__ == "__main__":
    main()
