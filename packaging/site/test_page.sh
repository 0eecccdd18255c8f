#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Proves the release pages' writer and their checks on broken copies of a
# published site. page.py gives the same bytes from the same inputs, in
# another folder, time zone, locale and umask, and writes only into its
# --output; it refuses a version that the changelog does not have, a file
# that it cannot name and a file that SHA256SUMS does not list; it shows an
# MSI in the Windows choice and the minisign lines where the site has them;
# it renders a changelog entry's ordered list, emphasis and block quote; a
# README reworded outside its markers gives the same page, and one with a
# marker left open is refused. check_feed.py refuses a feed that does not
# parse, an entry without its id, a version missing and a wrong date.
# check_page.sh passes the site as it is; in one copy with a fault for each
# of its checks (they are independent: one browser run tries them all),
# each check fails and names its fault: a file changed after its checksum
# was shown, a dead link, a link to a folder, a stylesheet from another
# host, an element wider than a phone, text too faint to read, a script,
# invalid HTML, a heading without its link, a page without the feed, the
# choice of a system below the fold and a version missing from the pages.
#
# TREE, by default this one, is the tree whose CHANGELOG.md and README.md
# the pages are written from (page.py --source).
#
# usage: packaging/site/test_page.sh SITE [TREE]
set -euo pipefail
export LC_ALL=C
if (($# < 1 || $# > 2)); then
    echo "usage: $0 SITE [TREE]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
site=$(cd "$1" && pwd)
tree=$(cd "${2:-$here/../..}" && pwd)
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
page() { /usr/bin/python3 "$here/page.py" --source "${from:-$tree}" "$@"; }
check() { bash "$here/check_page.sh" "$1"; }
# A copy of TREE's README and CHANGELOG.md (all that page.py reads of it).
tree_copy() {
    local copy="$scratch/tree of $1"
    mkdir -p "$copy"
    cp "$tree/README.md" "$tree/CHANGELOG.md" "$copy/"
    echo "$copy"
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
result "$same" "page.py writes the same bytes in another folder, time zone, locale and umask, and only into --output"

copy=$(variant no-entry)
mkdir "$copy/999.0.0"
cp "$copy/$latest/SHA256SUMS" "$copy/999.0.0/"
refuses "page.py refuses a version with no changelog entry" "no entry for 999.0.0" page "$copy"
copy=$(variant unknown-file)
echo notes >"$copy/$latest/notes.txt"
(cd "$copy/$latest" && sha256sum notes.txt >>SHA256SUMS)
refuses "page.py refuses a file that it cannot name" "notes.txt: no system is known" page "$copy"
copy=$(variant unlisted-file)
echo notes >"$copy/$latest/notes.txt"
refuses "page.py refuses a file that SHA256SUMS does not list" "files not in SHA256SUMS \['notes.txt'\]" page "$copy"

# The install lines link what they fetch, and winget's manifests.
fetched=(apt/temperature-report.sources rpm/temperature-report.repo scoop/temperature-report.json)
for file in "$site/$(/usr/bin/python3 "$here/../release.py" winget-folder "$latest")/"*.yaml; do
    fetched+=("${file#"$site/"}")
done
unlinked=()
for file in "${fetched[@]}"; do
    grep -F "href=\"$file\"" "$good/index.html" >/dev/null || unlinked+=("$file")
done
result "${#unlinked[@]}" "page.py links the apt .sources, the dnf .repo and the Scoop and winget manifests${unlinked[*]:+: not ${unlinked[*]}}"

# What the Windows and signing parts of a set may hold besides: an MSI,
# named for win64 or x64, its bill of materials beside it, and minisign's
# signature and key.
for names in "win64.msi win64.msi.spdx.json" "x64.msi x64.spdx.json"; do
    read -r msi bill <<<"$names"
    msi=temperature-report-$latest-$msi bill=temperature-report-$latest-$bill
    copy=$(variant "${msi##*-}")
    echo msi >"$copy/$latest/$msi"
    echo '{}' >"$copy/$latest/$bill"
    # In the set's manifest as the release describes them, and summed.
    /usr/bin/python3 - "$here/.." "$copy/$latest" "$msi" "$bill" <<'EOF'
import hashlib, json, sys
from pathlib import Path
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
import set_files
folder, msi, bill = Path(sys.argv[2]), sys.argv[3], sys.argv[4]
path = folder / set_files.manifest_name(folder)
manifest = json.loads(path.read_text(encoding="utf-8"))
files = [entry for entry in manifest["files"] if entry["name"] not in (msi, bill)]
for name, kind in ((msi, {"kind": "msi"}), (bill, {"kind": "bom", "of": msi})):
    data = (folder / name).read_bytes()
    files.append({"name": name, **kind, "system": "windows", "processor": "x64", "architecture": None,
                  "sha256": hashlib.sha256(data).hexdigest(), "size": len(data)})
manifest["files"] = files
path.write_text(json.dumps(manifest, indent=2) + "\n", encoding="utf-8")
EOF
    (cd "$copy/$latest" && find . -maxdepth 1 -type f ! -name 'SHA256SUMS*' -printf '%P\n' | sort |
        xargs sha256sum >SHA256SUMS)
    echo signature >"$copy/$latest/SHA256SUMS.minisig"
    printf '%s\n' 'untrusted comment: minisign public key' 'RWTESTKEY0123456789' >"$copy/temperature-report.pub"
    page "$copy" >/dev/null || result 1 "page.py fails on a set with $msi and minisign"
    sed -n '/<nav aria-label="Choose/,/<\/nav>/p' "$copy/index.html" >"$scratch/choices"
    holds "$scratch/choices" "href=\"$latest/$msi\"" "page.py offers $msi in the Windows choice"
    tr -d '\n' <"$copy/index.html" >"$scratch/page"
    holds "$scratch/page" "MSI: its bill of materials \(SPDX\)</td><td[^>]*><a[^>]*>$bill</a>" \
        "page.py names $bill the MSI's bill of materials"
    holds "$copy/index.html" "minisign -Vm SHA256SUMS -P RWTESTKEY0123456789" "page.py gives minisign's line with its key"
done

# Markdown as a library renders it: an entry's ordered list, emphasis and
# block quote.
from=$(tree_copy markdown)
sed -i "0,/^## \[$latest\].*/s//&\n\n1. first\n2. second\n\n*faster* now\n\n> a note/" "$from/CHANGELOG.md"
copy=$(variant markdown)
sed -n '/id="notes"/,/<\/section>/p' "$copy/index.html" | tr -d '\n' >"$scratch/notes"
holds "$scratch/notes" "<ol><li>first</li><li>second</li></ol>.*<em>faster</em> now.*<blockquote><p>a note</p></blockquote>" \
    "page.py renders an ordered list, emphasis and a block quote"
# The README's prose is for people: reworded, the page is the same; a
# marker left open is refused.
from=$(tree_copy reworded)
sed -i -e 's/^### Windows x64$/### On Windows/' -e 's/^Then add the signed apt repository/Next, add the apt repository/' \
    -e 's/^Every Linux program is static/Each Linux program is static/' "$from/README.md"
copy=$(variant reworded)
same=0
cmp -s "$copy/index.html" "$good/index.html" || same=1
result "$same" "page.py writes the same page from a README reworded outside its markers"
from=$(tree_copy open-marker)
sed -i '0,/^<!-- \/release: dnf -->$/s///' "$from/README.md"
refuses "page.py refuses a README with a marker left open" "dnf is not closed|opens .* inside dnf" page "$copy"
unset from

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
    refuses "check_feed.py refuses $label" "^FAIL .*$pattern" /usr/bin/python3 "$here/check_feed.py" "$copy"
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
sed -i -e 's|</head>|<link rel="stylesheet" href="https://fonts.example.net/page.css">\n</head>|' \
    -e 's|</body>|<script>document.title = "changed";</script>\n</body>|' \
    -e "0,/<h2 id=\"apt\">/s||<h2 id=\"windows\">|" \
    -e "s|</header>|<p><a href=\"$latest/\">$latest/</a></p>\n</header>|" "$broken/index.html"
sed -i 's|<a class="anchor" href="#notes"[^>]*>#</a>||' "$broken/$latest.html"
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
    caught "a file changed after its checksum was shown" "^FAIL index.html:.*${files[0]##*/}: shown"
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
