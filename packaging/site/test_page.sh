#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Proves the release pages' writer (python3 -m release pages) and their
# checks on broken copies of a published site (a real one, or the
# subcommand fixture's). The writer gives the same bytes from the same
# inputs, in another folder, time zone, locale and umask, and writes only
# into its --output; it refuses a version folder without its manifest, a
# manifest that is not its SHA256SUMS's, a file that it cannot name and a
# file that SHA256SUMS does not list; it names the files of kinds it does
# not know, a Windows ZIP of another processor, the provenance and the
# CycloneDX bill; it gives the minisign line with its key; it renders a
# version's notes with an ordered list, emphasis and a block quote, from
# that version's manifest; a docs/install.md reworded outside its markers,
# in the source archive, gives the same pages, and one with a marker left
# open is refused. The feed's check refuses a feed that does not parse, an
# entry without its id, a version missing and a wrong date. check_page.sh
# passes the site as it is; in one copy with a fault for each of its
# checks (they are independent: one browser run tries them all), each
# check fails and names its fault: a file changed after its checksum was
# shown, a size shown in the wrong unit, a dead link, a link to a folder, a
# stylesheet from another host, an element wider than a phone, text too
# faint to read, a script, invalid HTML, a heading without its link, a page
# without the feed, a title with markup, a heading without the program's
# name, a sentence too long, the choice of a system below the fold, a
# version page without its manual and a version missing from the pages.
#
# usage: packaging/site/test_page.sh SITE
set -euo pipefail
export LC_ALL=C
if (($# != 1)); then
    echo "usage: $0 SITE" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
site=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The newest version folder, as the site holds it.
latest=$(find "$site" -mindepth 2 -maxdepth 2 -name SHA256SUMS -printf '%h\n' | sed 's|.*/||' | sort -V | tail -n 1)
if [[ -z $latest ]]; then
    echo "$site has no version folder" >&2
    exit 1
fi

passed=0
failed=0
result() {
    if [[ $1 == 0 ]]; then
        echo "ok   $2"
        passed=$((passed + 1))
    else
        echo "FAIL $2"
        failed=$((failed + 1))
    fi
}
# A copy of the site, with its pages written anew from TREE, in a folder
# whose path has a space in it.
variant() {
    local copy="$scratch/site of $1"
    cp -a "$site" "$copy"
    page "$copy" >/dev/null
    echo "$copy"
}
release() { PYTHONPATH="$here/.." /usr/bin/python3 -m release "$@"; }
page() { release pages "$@"; }
# The names of the newest version's files that the cases below change, as
# the declaration makes them.
name=$(release declaration get package)
manifest=$(release declaration name manifest "$latest")
source_archive=$(release declaration name source "$latest")
amd64_tarball=$(release declaration name tarball "$latest" --processor amd64)
amd64_bom=$(release declaration name bom-tarball "$latest" --processor amd64)
arm64_zip=$(release declaration name zip "$latest" --windows arm64)
provenance=$(release declaration name provenance "$latest")
check() { bash "$here/check_page.sh" "$1"; }
# edit COPY PYTHON: the newest version of the site COPY changed by PYTHON,
# which sees its folder as `folder`, its manifest as the dict `m` and may
# call `add(name, bytes, entry)` and `repack(inside, edit)` (the source
# archive's file INSIDE, its text given to EDIT); the manifest and
# SHA256SUMS are then written again, as the one who holds the keys would.
edit() {
    PYTHONPATH="$here/.." /usr/bin/python3 - "$1/$latest" "$manifest" "$2" <<'EOF'
import gzip, hashlib, io, json, sys, tarfile
from pathlib import Path
from release import sign
folder = Path(sys.argv[1])
path = folder / sys.argv[2]
m = json.loads(path.read_text(encoding="utf-8"))
def add(name, data, entry):
    (folder / name).write_bytes(data)
    m["files"].append({**entry, "name": name, "sha256": hashlib.sha256(data).hexdigest(), "size": len(data)})
def repack(inside, change):
    (source,) = [entry for entry in m["files"] if entry["kind"] == "source"]
    archive_path = folder / source["name"]
    out = io.BytesIO()
    with tarfile.open(archive_path) as old, tarfile.open(fileobj=out, mode="w") as new:
        for member in old:
            data = old.extractfile(member).read() if member.isreg() else None
            if member.name.split("/", 1)[-1] == inside:
                data = change(data.decode()).encode()
                member.size = len(data)
            new.addfile(member, io.BytesIO(data) if data is not None else None)
    data = gzip.compress(out.getvalue(), mtime=0)
    archive_path.write_bytes(data)
    source.update(sha256=hashlib.sha256(data).hexdigest(), size=len(data))
exec(sys.argv[3])
path.write_text(json.dumps(m, indent=2) + "\n", encoding="utf-8")
sign.sums(folder)
EOF
}
# FILE PATTERN LABEL: FILE holds PATTERN.
holds() {
    if grep -E -- "$2" "$1" >/dev/null; then
        result 0 "$3"
    else
        result 1 "$3: no '$2' in ${1##*/}"
    fi
}
# LABEL PATTERN COMMAND...: the command must fail, saying PATTERN.
refuses() {
    local label=$1 pattern=$2 log=$scratch/log
    shift 2
    if "$@" >"$log" 2>&1; then
        result 1 "$label: it passed"
    elif grep -E -- "$pattern" "$log" >/dev/null; then
        result 0 "$label: $(grep -m 1 -E -- "$pattern" "$log")"
    else
        result 1 "$label, but not for '$pattern': $(tail -n 3 "$log")"
    fi
}

good=$(variant good)
written=(index.html page.css changelog.html releases.atom "$latest.html")
other=$scratch/other/site
mkdir -p "$scratch/other"
cp -a "$site" "$other"
find "$other" -printf '%P %s\n' | sort >"$scratch/before"
(umask 077 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 page --output "$scratch/other/out" "$other" >/dev/null)
same=0
for file in "${written[@]}"; do
    cmp "$good/$file" "$scratch/other/out/$file" || same=1
done
find "$other" -printf '%P %s\n' | sort | cmp -s - "$scratch/before" || same=1
result "$same" "release pages writes the same bytes in another folder, time zone, locale and umask, and only into --output"

copy=$(variant no-manifest)
mkdir "$copy/999.0.0"
: >"$copy/999.0.0/SHA256SUMS"
refuses "release pages refuses a version folder without its manifest" "999.0.0: no manifest" page "$copy"
copy=$(variant changed-manifest)
sed -i '0,/"notes": "/s//&Changed after signing. /' "$copy/$latest/$manifest"
refuses "release pages refuses a manifest that is not its SHA256SUMS's" "manifest.json: not the SHA-256 that its SHA256SUMS gives it" page "$copy"
# What the pages take from inside a set, its lines and its manual, only as
# its SHA256SUMS gives it.
for archive in "$source_archive" "$amd64_tarball"; do
    copy=$(variant "changed-${archive%.tar.gz}")
    echo >>"$copy/$latest/$archive"
    refuses "release pages refuses a $archive that is not its SHA256SUMS's" "$archive: not the SHA-256" page "$copy"
done
copy=$(variant unknown-file)
echo notes >"$copy/$latest/notes.txt"
(cd "$copy/$latest" && sha256sum notes.txt >>SHA256SUMS)
refuses "release pages refuses a file that it cannot name" "notes.txt: no system is known" page "$copy"
copy=$(variant unlisted-file)
echo notes >"$copy/$latest/notes.txt"
refuses "release pages refuses a file that SHA256SUMS does not list" "files not in SHA256SUMS \['notes.txt'\]" page "$copy"

# The install lines link what they fetch, and winget's manifests.
fetched=("apt/$name.sources" "rpm/$name.repo" "scoop/$name.json")
for file in "$site/$(release declaration winget-folder "$latest")/"*.yaml; do
    fetched+=("${file#"$site/"}")
done
unlinked=()
for file in "${fetched[@]}"; do
    grep -F "href=\"$file\"" "$good/$latest.html" >/dev/null || unlinked+=("$file")
done
result "${#unlinked[@]}" "release pages links the apt .sources, the dnf .repo and the Scoop and winget manifests${unlinked[*]:+: not ${unlinked[*]}}"

# What a set may hold that the writer names from its manifest alone: a
# Windows ZIP of another processor, the provenance, a CycloneDX bill of
# materials, and a kind that it does not know; and minisign's key.
copy=$(variant kinds)
edit "$copy" '
tarball = [e for e in m["files"] if e["kind"] == "tarball"][0]
none = {"system": None, "processor": None, "architecture": None}
add("'"$arm64_zip"'", b"zip", {"kind": "zip", **none, "system": "windows", "processor": "arm64"})
add("'"$provenance"'", b"{}", {"kind": "provenance", **none})
add(tarball["name"].replace(".tar.gz", ".cdx.json"), b"{}", {**tarball, "kind": "cyclonedx", "of": tarball["name"]})
add(m["package"] + "-" + m["version"] + ".novelty", b"new", {"kind": "novelty", **none})
'
# A file that the manifest does not list, as the provenance, which is made
# after it: named by the kind that release.json declares.
edit "$copy" 'm["files"] = [e for e in m["files"] if e["name"] != "'"$amd64_bom"'"]'
printf '%s\n' 'untrusted comment: minisign public key' 'RWTESTKEY0123456789' >"$copy/$name.pub"
page "$copy" >/dev/null || result 1 "release pages fails on a set with kinds it does not know"
tr -d '\n' <"$copy/$latest.html" >"$scratch/page"
holds "$scratch/page" "Windows arm64: the ZIP</td><td[^>]*><a[^>]*>$arm64_zip</a>" \
    "release pages names a Windows ZIP by the processor that its manifest gives"
holds "$scratch/page" "how and from what this version was built[^<]*</td><td[^>]*><a[^>]*>[^<]*intoto.jsonl</a>" \
    "release pages says what the provenance is for"
holds "$scratch/page" "security scanners read</td><td[^>]*><a[^>]*>[^<]*cdx.json</a>" \
    "release pages says what a CycloneDX bill of materials is for"
holds "$scratch/page" "a file of kind novelty</td>" "release pages names a file of a kind it does not know"
holds "$scratch/page" "auditors</td><td[^>]*><a[^>]*>$amd64_bom</a>" \
    "release pages names a file of a declared kind that the manifest does not list"
holds "$copy/$latest.html" "minisign -Vm SHA256SUMS -P RWTESTKEY0123456789" "release pages gives minisign's line with its key"

# Markdown as a library renders it: a version's notes, from its own
# manifest, with an ordered list, emphasis and a block quote.
copy=$(variant markdown)
edit "$copy" 'm["notes"] = "1. first\n2. second\n\n*faster* now\n\n> a note"'
page "$copy" >/dev/null
sed -n '/id="notes"/,/<\/section>/p' "$copy/$latest.html" | tr -d '\n' >"$scratch/notes"
holds "$scratch/notes" "<ol><li>first</li><li>second</li></ol>.*<em>faster</em> now.*<blockquote><p>a note</p></blockquote>" \
    "release pages renders an ordered list, emphasis and a block quote of the manifest's notes"
# The install lines' prose is for people: reworded, the pages are the
# same; a marker left open is refused.
copy=$(variant reworded)
edit "$copy" 'repack("docs/install.md", lambda text: text.replace("A minimal system lacks", "A small system has not").replace("\n## Windows\n", "\n## On Windows\n"))'
page "$copy" >/dev/null
# The rows of the source archive and of the manifest, whose sizes and
# SHA-256 changed with it, aside.
rows="/<a href=\"$latest\/\($source_archive\|$manifest\)\">/,/<\/tr>/d"
same=0
for file in index.html "$latest.html"; do
    cmp -s <(sed "$rows" "$copy/$file") <(sed "$rows" "$good/$file") || same=1
done
result "$same" "release pages writes the same pages from a docs/install.md reworded outside its markers"
copy=$(variant open-marker)
edit "$copy" 'repack("docs/install.md", lambda text: text.replace("<!-- /release: dnf -->\n", "", 1))'
refuses "release pages refuses a docs/install.md with a marker left open" "dnf is not closed|opens .* inside dnf" page "$copy"

# The feed as a reader reads it, broken each way.
feeds=(
    "a feed that does not parse|is Atom without an error|s@</feed>@@"
    "an entry without its id|own id|/<entry>/{n;/<id>/d}"
    "a version missing|link the pages of the site's versions|0,/[.]html\"/s//.htm\"/"
    "a wrong date|dated by the newest|0,/<updated>/s/<updated>[0-9]*/<updated>1999/"
)
for row in "${feeds[@]}"; do
    IFS='|' read -r label pattern edit <<<"$row"
    copy=$(variant "feed ${label// /-}")
    sed -i -e "$edit" "$copy/releases.atom"
    refuses "release feed refuses $label" "^FAIL .*$pattern" release feed "$copy"
done

if check "$good" >"$scratch/log" 2>&1; then
    result 0 "check_page.sh passes the site as it is"
else
    result 1 "check_page.sh fails the site as it is: $(grep FAIL "$scratch/log")"
fi
broken=$(variant broken)
files=("$broken/$latest/"*.tar.gz)
printf 'X' | dd of="${files[0]}" bs=1 seek=100 conv=notrunc status=none
rm "$broken/$latest/"*.zip
long=$(printf 'word %.0s' {1..45})
sed -i -e 's|</head>|<link rel="stylesheet" href="https://fonts.example.net/page.css">\n</head>|' \
    -e 's|</body>|<script>document.title = "changed";</script>\n</body>|' \
    -e "0,/<h2 id=\"apt\">/s||<h2 id=\"windows\">|" \
    -e "s|</header>|<p><a href=\"$latest/\">$latest/</a></p>\n<p>A ${long}end.</p>\n</header>|" "$broken/index.html"
sed -i -e 's|<a class="anchor" href="#notes"[^>]*>#</a>||' -e "s|<title>[^<]*</title>|<title>\&lt;!-- $latest</title>|" \
    -e "s|<a href=\"$latest.manual.html\">[^<]*</a>|the manual|" "$broken/$latest.html"
sed -i "s|<h1>[^<]*</h1>|<h1>\&lt;!--: changelog</h1>|" "$broken/changelog.html"
# A fingerprint with a space put in where a phone's line would break.
sed -i 's|\(<code class="fingerprint">[0-9A-F]*\)<wbr>|\1 |' "$broken/$latest.html"
# A size worked out in decimal units and labelled in binary ones.
/usr/bin/python3 - "$broken/$latest.html" "$broken" <<'EOF'
import re, sys
from pathlib import Path
page = Path(sys.argv[1])
text = page.read_text()
row = re.search(r'href="([^"]+\.msi)">[^<]*</a></td>\n<td data-label="Size" class="size">([^<]*)</td>', text)
size = (Path(sys.argv[2]) / row[1]).stat().st_size
shown = f"{size / 1e6:.1f} MiB" if size >= 1 << 20 else f"{size / 1e3:.1f} KiB"
page.write_text(text[: row.start(2)] + shown + text[row.end(2) :])
EOF
sed -i '/rel="alternate"/d' "$broken/changelog.html"
printf '%s\n' '.date { min-width: 30rem; }' ':root { --muted: #c0c0c0; }' '.choices { margin-top: 60rem; }' \
    >>"$broken/page.css"
mkdir "$broken/999.0.0"
cp -a "$broken/$latest/." "$broken/999.0.0/"
if check "$broken" >"$scratch/log" 2>&1; then
    result 1 "check_page.sh passes a broken site"
else
    caught() { # LABEL PATTERN
        if grep -E -- "$2" "$scratch/log" >/dev/null; then
            result 0 "check_page.sh fails $1: …$(grep -m 1 -o -E -- "$2" "$scratch/log" | tail -c 120)"
        else
            result 1 "check_page.sh does not fail $1 (no '$2')"
        fi
    }
    caught "a file changed after its checksum was shown" "^FAIL $latest.html:.*${files[0]##*/}: shown [0-9a-f]{64}"
    caught "a size shown in the wrong unit" "^FAIL $latest.html:.*msi: shown \"[0-9.]+ [KM]iB\""
    caught "a title with markup" "^FAIL $latest.html:.*its title holds markup"
    caught "a heading without the program's name" "^FAIL changelog.html:.*its first heading \"<!--: changelog\" does not begin"
    caught "a sentence too long" "^FAIL the front page at 375 .*over its limits: .*a sentence of (4[1-9]|[5-9][0-9]) words"
    caught "a fingerprint with a space in it" "^FAIL $latest.html:.*the fingerprint shown, \"[0-9A-F]{4} [0-9A-F<wbr>]*"
    caught "a version page without its manual" "^FAIL each version page.*$latest.html: no manual"
    caught "a dead link" "^FAIL index.html:.*zip \(404\)"
    caught "a link to a folder, which a static host does not list" "^FAIL index.html:.*/$latest/ \(404\)"
    caught "a stylesheet from another host" "^FAIL no request leaves the site: https://fonts.example.net"
    caught "an element wider than a phone" '^FAIL at 375 px.*<p class="date">'
    caught "text too faint to read" "^FAIL axe-core.*light.*color-contrast"
    caught "a script" "^FAIL index.html:.*a script"
    caught "invalid HTML" "^FAIL index.html:.*tidy.*already defined"
    caught "a heading without its own link" "^FAIL $latest.html:.*headings with no link of their own: What changed"
    caught "a page without the feed" "^FAIL changelog.html:.*no feed linked"
    caught "the choice of a system below the fold" "^FAIL the first screen at 375"
    caught "a version that the pages do not have" "^FAIL the front page links the page of every version.*"
    caught "a version without its page" "^FAIL each version page lists every file.*999.0.0.html: not reached"
fi

echo "$passed passed, $failed failed"
((failed == 0))
