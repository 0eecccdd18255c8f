#!/usr/bin/env bash
# Proves the release page's writer and its browser check on broken copies
# of a published site: page.py gives the same bytes from the same inputs, in
# another folder, time zone, locale and umask, and refuses a version that
# the changelog does not have, a file that it cannot name and a file that
# SHA256SUMS does not list. check_page.sh passes the site as it is; in one
# copy with a fault for each of its checks (they are independent: one
# browser run tries them all), each check fails and names its fault: a file
# changed after its checksum was shown, a dead link, a stylesheet from
# another host, an element wider than a phone, text too faint to read, a
# script, invalid HTML and a version missing from the page.
#
# TREE, by default this one, is the tree whose CHANGELOG.md and README.md
# the page is written from (page.py --source).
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
# A copy of the site, with its page written anew from TREE, in a folder
# whose path has a space in it.
variant() {
    local copy="$scratch/site of $1"
    cp -a "$site" "$copy"
    python3 "$here/page.py" --source "$tree" "$copy" >/dev/null
    echo "$copy"
}
page() { python3 "$here/page.py" --source "$tree" "$1"; }
check() { bash "$here/check_page.sh" "$1"; }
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
other=$scratch/other/site
mkdir -p "$scratch/other"
cp -a "$site" "$other"
(umask 077 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 page "$other" >/dev/null)
if cmp "$good/index.html" "$other/index.html" && cmp "$good/page.css" "$other/page.css"; then
    result 0 "page.py writes the same bytes in another folder, time zone, locale and umask"
else
    result 1 "page.py writes other bytes in another folder, time zone, locale or umask"
fi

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
    -e "0,/<h2>/s|<h2>|<h2 id=\"v$latest\">|" "$broken/index.html"
printf '%s\n' '.date { min-width: 30rem; }' ':root { --muted: #c0c0c0; }' >>"$broken/page.css"
mkdir "$broken/999.0.0"
cp -a "$broken/$latest/." "$broken/999.0.0/"
if check "$broken" >"$scratch/log" 2>&1; then
    result 1 "check_page.sh passes a broken site"
else
    caught() { # LABEL PATTERN
        if grep -E -- "$2" "$scratch/log" >/dev/null; then
            result 0 "check_page.sh fails $1: $(grep -m 1 -E -- "$2" "$scratch/log")"
        else
            result 1 "check_page.sh does not fail $1 (no '$2')"
        fi
    }
    caught "a file changed after its checksum was shown" "^FAIL each SHA-256.*${files[0]##*/}: shown"
    caught "a dead link" "^FAIL every link answers 200.*zip \(404\)"
    caught "a stylesheet from another host" "^FAIL no request leaves the site: https://fonts.example.net"
    caught "an element wider than a phone" '^FAIL at 375 px.*<p class="date">'
    caught "text too faint to read" "^FAIL axe-core.*light.*color-contrast"
    caught "a script" "^FAIL the page has no script"
    caught "invalid HTML" "^FAIL tidy.*already defined"
    caught "a version that the page does not have" "^FAIL every version.*not there: 999.0.0"
fi

echo "$passed passed, $failed failed"
((failed == 0))
