#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Proves that publish.sh is a transaction. Small signed sets of one
# processor are made here (a throwaway key), a site of two versions is
# published from them, and a third version is published into a copy of it
# again and again, each time made to fail: each tool it calls failing
# through PATH, killed before each rename and at seeded random moments, on
# a small full tmpfs, and two publishes at once. After each, check_site.py
# must find every repository whole and every client offered the old site or
# the new one, each earlier file byte for byte; and a run again must give
# the new one. Then every refusal: a set that is not what the release
# makes, or a version published with other files, leaves the site as it
# was; a version dated before the site's newest leaves its dates; and the
# release command refuses uncommitted work and a changelog date that goes
# back or is in the future. Mounting the tmpfs takes root; the release
# command's cases take what it takes (CMake, the Windows cross compiler).
#
# usage: packaging/test_publish.sh [SEED]
set -euo pipefail
export LC_ALL=C
source=$(cd "$(dirname "$0")/.." && pwd)
seed=${1:-$RANDOM}
RANDOM=$seed
echo "seed $seed"
name=temperature-report
scratch=$(mktemp -d)
full=$scratch/full
cleanup() {
    if mountpoint -q "$full"; then umount "$full"; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
# Its sets are signed with its own OpenPGP key alone, whatever keys the
# caller names.
unset TEMPERATURE_REPORT_MINISIGN_KEY TEMPERATURE_REPORT_MINISIGN_PASSWORD_FILE
export GNUPGHOME=$scratch/gnupg
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key 'publish test <test@example.invalid>' ed25519 sign never 2>/dev/null
key=$(gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '/^fpr/ { print $10; exit }')

# The tree that publishes, in a folder whose path has spaces, with a
# changelog of the versions made here.
tree="$scratch/the tree"
mkdir "$tree"
cp -r "$source/packaging" "$source/README.md" "$source/LICENSE" "$tree/"
mkdir "$tree/docs"
cp "$source/docs/install.md" "$source/docs/temperature_report.1.in" "$tree/docs/"
declare -A released=([0.9.9]=2026-12-20 [1.0.0]=2026-12-21 [1.0.1]=2026-12-22 [1.0.2]=2026-12-23)
{
    echo "# Changelog"
    for version in 1.0.2 1.0.1 1.0.0 0.9.9; do
        printf '\n## [%s] - %s\n\n### Fixed\n\n- Release %s.\n' "$version" "${released[$version]}" "$version"
    done
} >"$tree/CHANGELOG.md"

make_set() { # make_set FOLDER VERSION: a signed set of VERSION, dated by its entry
    local set=$1 version=$2 files=$scratch/files-$2 epoch
    epoch=$(date -u -d "${released[$version]}" +%s)
    mkdir -p "$set" "$files/deb/DEBIAN" "$files/deb/usr/bin"
    echo "$version" >"$files/deb/usr/bin/temperature_report"
    cat >"$files/deb/DEBIAN/control" <<EOF
Package: $name
Version: $version
Architecture: amd64
Maintainer: publish test <test@example.invalid>
Homepage: https://example.invalid/
Description: Prints a table of temperatures
 In Celsius and Fahrenheit.
EOF
    SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -b "$files/deb" "$set/${name}_${version}_amd64.deb" >/dev/null
    cat >"$files/package.rpmspec" <<EOF
Name: $name
Version: $version
Release: 1
Summary: Prints a table of temperatures
License: MIT
BuildArch: x86_64
%description
In Celsius and Fahrenheit.
%files
%changelog
* $(date -u -d "@$epoch" '+%a %b %d %Y') publish test <test@example.invalid> - $version-1
- Release $version.
EOF
    SOURCE_DATE_EPOCH=$epoch rpmbuild -bb --quiet --define "_topdir $files/rpm" --define "_rpmdir $set" \
        --define '_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm' \
        --define 'use_source_date_epoch_as_buildtime 1' "$files/package.rpmspec" >/dev/null 2>&1
    python3 - "$set" "$version" "$tree" <<'EOF'
import json, sys, tarfile, io, zipfile
folder, version, tree = sys.argv[1:]
top = f"temperature-report-{version}-win64"
with zipfile.ZipFile(f"{folder}/{top}.zip", "w") as archive:
    archive.writestr(zipfile.ZipInfo(f"{top}/bin/temperature_report.exe", (2026, 1, 1, 0, 0, 0)), version)
    archive.writestr(zipfile.ZipInfo(f"{top}/LICENSE", (2026, 1, 1, 0, 0, 0)), "Copyright (c) 2026 The Authors\n")
for archive in (top, f"temperature-report-{version}-x64", f"temperature-report-{version}-x86_64-linux-musl"):
    with open(f"{folder}/{archive}.spdx.json", "w") as stream:
        json.dump({"packages": [{"packageFileName": archive, "downloadLocation":
                                 f"https://example.invalid/releases/{version}/{archive}"}]}, stream)
    with open(f"{folder}/{archive}.cdx.json", "w") as stream:
        json.dump({"bomFormat": "CycloneDX", "specVersion": "1.6"}, stream)
# Publishing reads nothing of the provenance: an unsigned envelope of nothing.
with open(f"{folder}/temperature-report-{version}.intoto.jsonl", "w") as stream:
    stream.write('{"payload": "", "payloadType": "application/vnd.in-toto+json", "signatures": []}\n')
# The source archive with the lines that the pages take, the tarball with
# the manual page that they show.
inside = {f"temperature-report-{version}": ["README.md", "docs/install.md"],
          f"temperature-report-{version}-x86_64-linux-musl": ["README.md", "share/man/man1/temperature_report.1"]}
for archive, members in inside.items():
    with tarfile.open(f"{folder}/{archive}.tar.gz", "w:gz") as stream:
        for name in members:
            data = open(f"{tree}/{name.replace('share/man/man1/temperature_report.1', 'docs/temperature_report.1.in')}", "rb").read()
            member = tarfile.TarInfo(f"{archive}/{name}")
            member.size = len(data)
            stream.addfile(member, io.BytesIO(data))
EOF
    # An installer with nothing to install, but the codes that winget's
    # manifest takes from it.
    cat >"$files/msi.wxs" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="temperature_report" Language="1033" Version="$version" Manufacturer="publish test"
           UpgradeCode="2f9b7c34-5d0e-4a55-9a53-2b9f1f3f6f31">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"/>
    <Directory Id="TARGETDIR" Name="SourceDir"/>
    <Feature Id="Main" Level="1"/>
  </Product>
</Wix>
EOF
    wixl -o "$set/$name-$version-x64.msi" "$files/msi.wxs"
    python3 "$tree/packaging/set_files.py" manifest "$set" "$version" --epoch "$epoch" \
        --address https://example.invalid/releases --homepage https://example.invalid/ \
        --summary "Prints a table of temperatures" --description "In Celsius and Fahrenheit."
    sign_set "$set"
}
sum_set() { # sum_set SET: SHA256SUMS, for what it holds now
    (cd "$1" && find . -maxdepth 1 ! -name 'SHA256SUMS*' ! -type d -printf '%P\0' | sort -z |
        xargs -0 sha256sum >SHA256SUMS)
}
sign_set() { # sign_set SET: the manifest's files, SHA256SUMS and its signature, for what it holds now
    python3 "$tree/packaging/set_files.py" refresh "$1"
    sign_as_is "$1"
}
sign_as_is() { # sign_as_is SET: SHA256SUMS and its signature, the manifest as it is
    sum_set "$1"
    gpg --batch --yes --quiet --local-user "$key" --armor --detach-sign --output "$1/SHA256SUMS.asc" "$1/SHA256SUMS"
}
for version in "${!released[@]}"; do
    make_set "$scratch/set-$version" "$version"
done

publish() { # publish SET SITE [LOG]: publish.sh's status, what it said in LOG
    TEMPERATURE_REPORT_SIGNING_KEY=$key TEMPERATURE_REPORT_RELEASE_URL=https://example.invalid/releases \
        bash "$tree/packaging/publish.sh" "$1" "$2" >"${3:-$log}" 2>&1
}
log=$scratch/publish.log
export -f publish
export key tree log
check_site() { python3 "$source/packaging/check_site.py" "$1"; }
old=$scratch/old
new=$scratch/new
if ! publish "$scratch/set-1.0.0" "$old" || ! publish "$scratch/set-1.0.1" "$old"; then
    cat "$log"
    exit 1
fi
cp -a "$old" "$new"
time_new=$SECONDS
publish "$scratch/set-1.0.2" "$new" || { cat "$log" && exit 1; }
time_new=$((SECONDS - time_new + 1))
check_site "$old" >"$scratch/old.offered"
check_site "$new" >"$scratch/new.offered"
grep -x 'apt 1.0.0 1.0.1 1.0.2' "$scratch/new.offered" >/dev/null || {
    echo "FAIL the new site does not offer 1.0.2: $(cat "$scratch/new.offered")"
    exit 1
}
# The files that say what is current (the pages among them: each lists
# the versions), and the lock: all else of the old site stays, byte for
# byte.
dists=apt/dists/$name
pages=$(cd "$new" && find . -maxdepth 1 -type f \( -name '*.html' -o -name '*.atom' -o -name '*.css' \) -printf '%P\n' | sort)
mapfile -t pages <<<"$pages"
pointers=("$dists/Release" "$dists/Release.gpg" "$dists/InRelease" "$dists/main/binary-amd64/Packages"
    "$dists/main/binary-amd64/Packages.gz" rpm/repodata/repomd.xml rpm/repodata/repomd.xml.asc
    "scoop/$name.json" "${pages[@]}" .publish.lock)
# Everything but them, by name, for diff.
excluded=()
for pointer in "${pointers[@]}"; do excluded+=(-x "${pointer##*/}"); done

failed=0
result() { # result OUTCOME LABEL: OUTCOME empty when the case passed
    if [[ -z $1 ]]; then
        echo "ok   $2"
    else
        echo "FAIL $2: $1"
        failed=1
    fi
}
# What is wrong with SITE, if it is not the old site or the new one to
# every client: every client's offer the old or the new, each pointer the
# old file or the new one (a signature only verified), every earlier file
# there.
fault_of() {
    local site=$1 whole=${2:-} offered file changed
    offered=$(check_site "$site" 2>&1) || { echo "$offered" && return; }
    while read -r line; do
        if [[ -n $whole ]]; then
            grep -qxF "$line" "$scratch/$whole.offered" || { echo "offers '$line', not the $whole site's" && return; }
        elif ! grep -qxF "$line" "$scratch/old.offered" && ! grep -qxF "$line" "$scratch/new.offered"; then
            echo "offers '$line', neither the old site's nor the new one's" && return
        fi
    done <<<"$offered"
    for file in "${pointers[@]}"; do
        [[ $file == *.gpg || $file == *InRelease || $file == *.asc || $file == .publish.lock ]] && continue
        if [[ $whole != old ]] && cmp -s "$new/$file" "$site/$file"; then continue; fi
        if [[ $whole != new ]] && cmp -s "$old/$file" "$site/$file"; then continue; fi
        # The new version's page, which the old site has not.
        if [[ $whole != new && ! -e $old/$file && ! -e $site/$file ]]; then continue; fi
        echo "$file is neither the old one nor the new one" && return
    done
    changed=$(diff -rq "${excluded[@]}" "$old" "$site" | grep -v "^Only in $site" || true)
    [[ -z $changed ]] || echo "the old site's files changed: $changed"
}
# A case: a fresh copy of the old site, a publish of 1.0.2 into it that
# FAULT makes fail, the site then; a publish again, the new site whole.
site=$scratch/site
fresh() {
    rm -rf "$site"
    cp -a "$old" "$site"
}
again() { # again LABEL
    local fault
    fault=$(fault_of "$site")
    # A site left as it was is the one that the run without a fault began
    # with: running again there is that run.
    if [[ -z $fault ]] && ! diff -rq -x .publish.lock "$old" "$site" >/dev/null; then
        publish "$scratch/set-1.0.2" "$site" || fault="the run again failed: $(tail -n 2 "$log")"
        [[ -n $fault ]] || fault=$(fault_of "$site" new)
        [[ -z $fault ]] || fault="after the run again: $fault"
    fi
    result "$fault" "$1"
}

# Every tool but bash's own builtins, through PATH: FAULT_TOOL's
# FAULT_AT-th call (any tool's, when it is "any") fails, or kills the
# whole publish.
shims=$scratch/shims
mkdir "$shims"
cat >"$shims/shim" <<'EOF'
#!/usr/bin/env bash
tool=${0##*/}
if [[ $FAULT_TOOL == any || $FAULT_TOOL == "$tool" ]]; then
    exec {counter}>>"$FAULT_COUNTER"
    /usr/bin/flock "$counter"
    count=$(($(wc -l <"$FAULT_COUNTER") + 1))
    echo "$tool" >>"$FAULT_COUNTER"
    if [[ $FAULT == kill ]] && ((count == FAULT_AT)); then
        kill -KILL -- "-$(ps -o pgid= $$ | tr -d ' ')"
    elif [[ $FAULT == fail ]] && ((count >= FAULT_AT)); then
        exit 1
    fi
    exec {counter}>&-
fi
# The tool itself: the first on PATH that is not a shim, whatever a
# program on the way put before this folder.
path=:$PATH:
path=${path//:${0%/*}:/:}
path=${path#:}
real=$(PATH=${path%:} command -v "$tool")
exec "$real" "$@"
EOF
chmod +x "$shims/shim"
tools=(flock mkdir rm cp ln mv diff cmp touch find sort date cut xargs gpg gpgv python3 dpkg-deb rpm
    apt-ftparchive gzip createrepo_c msiinfo)
for tool in "${tools[@]}"; do ln -s shim "$shims/$tool"; done
faulty() { # faulty TOOL AT FAULT: publish 1.0.2 into the site, in a process group of its own
    : >"$scratch/counter"
    # The shell's word that a job was killed is not news here.
    {
        FAULT_TOOL=$1 FAULT_AT=$2 FAULT=$3 FAULT_COUNTER=$scratch/counter PATH=$shims:$PATH \
            setsid bash -c 'publish "$@"' publish "$scratch/set-1.0.2" "$site" && return 1
    } 2>/dev/null
    return 0
}

fresh
faulty any 0 none || true
calls=$(wc -l <"$scratch/counter")
renames=$(grep -cx mv "$scratch/counter")
again "a run through the shims, with no fault ($calls calls, $renames of mv)"

for tool in "${tools[@]}"; do
    fresh
    if ! faulty "$tool" 1 fail; then
        result "it succeeded" "$tool failing"
    else
        again "$tool failing"
    fi
done
for ((at = 1; at <= renames; at++)); do
    fresh
    faulty mv "$at" kill || true
    again "killed at mv $at of $renames"
done
for ((case = 1; case <= 4; case++)); do
    fresh
    at=$((RANDOM % calls + 1))
    faulty any "$at" kill || true
    again "killed at call $at of $calls, at random"
done
for ((case = 1; case <= 2; case++)); do
    fresh
    delay=$((RANDOM % (time_new * 1000)))
    setsid bash -c 'publish "$@"' publish "$scratch/set-1.0.2" "$site" &
    sleep "$((delay / 1000)).$(printf %03d $((delay % 1000)))"
    kill -KILL -- "-$!" 2>/dev/null || true
    { wait "$!" || true; } 2>/dev/null
    again "killed after $delay ms"
done

# A file system that fills up on the way: a tmpfs the size of the old site
# and the copy that a publish makes, with all but a little of it taken.
mkdir "$full"
size=$(du -sk --apparent-size "$new" | cut -f 1)
mount -t tmpfs -o "size=$((size * 3 + 512))k" tmpfs "$full"
for free in 0 32 128 "$size"; do
    rm -rf "${full:?}"/*
    cp -a "$old" "$full/site"
    available=$(df -k --output=avail "$full" | tail -n 1)
    fallocate -l "$(((available - free) * 1024))" "$full/filler" 2>/dev/null || true
    publish "$scratch/set-1.0.2" "$full/site" || true
    outcome=$(fault_of "$full/site")
    rm -f "$full/filler"
    if [[ -z $outcome ]]; then
        publish "$scratch/set-1.0.2" "$full/site" || outcome="the run again failed: $(tail -n 2 "$log")"
        [[ -n $outcome ]] || outcome=$(fault_of "$full/site" new)
    fi
    result "$outcome" "a full file system, ${free} KiB left"
done
umount "$full"

fresh
publish "$scratch/set-1.0.2" "$site" "$scratch/first.log" &
first=$!
publish "$scratch/set-1.0.2" "$site" "$scratch/second.log" &
second=$!
outcome=
wait "$first" || outcome="one of them failed: $(cat "$scratch/first.log")"
wait "$second" || outcome="one of them failed: $(cat "$scratch/second.log")"
[[ -n $outcome ]] || grep -q 'waiting for it' "$scratch/first.log" "$scratch/second.log" ||
    outcome="neither waited for the other"
[[ -n $outcome ]] || outcome=$(fault_of "$site" new)
result "$outcome" "two publishes at once"

# Each set that must be refused, the site untouched: a copy of 1.0.2's set
# with one fault, signed again where the one who holds the key could.
refusal() { # refusal LABEL MESSAGE: the set in $scratch/bad
    local outcome=
    fresh
    if publish "$scratch/bad" "$site"; then
        outcome="it was published"
    elif ! grep -q -- "$2" "$log"; then
        outcome="refused, but not for '$2': $(tail -n 2 "$log")"
    elif ! diff -r -x .publish.lock "$old" "$site" >/dev/null; then
        outcome="the site changed"
    fi
    result "$outcome" "refuses $1"
    rm -rf "$scratch/bad"
}
bad() { cp -a "$scratch/set-$1" "$scratch/bad"; }
bad 1.0.2 && sed -i '1s/^\(.\)./\1x/' "$scratch/bad/SHA256SUMS"
refusal "a SHA256SUMS with a digit changed" "not the SHA-256 that SHA256SUMS gives it\|not a line of sha256sum"
bad 1.0.2 && echo >>"$scratch/bad/$name-1.0.2.tar.gz" && sum_set "$scratch/bad"
refusal "a SHA256SUMS changed after signing" "not a good signature"
bad 1.0.2 && echo extra >"$scratch/bad/notes.txt" && sign_set "$scratch/bad"
refusal "an extra file" "notes.txt'\?: not a file that the release makes"
bad 1.0.2 && echo '<b>' >"$scratch/bad/$name-1.0.2-<b>.tar.gz" && sign_set "$scratch/bad"
refusal "a file whose name holds markup" "not a file that the release makes"
bad 1.0.2 && echo >"$scratch/bad/$name-1.0.2"$'\n'".tar.gz" && sign_set "$scratch/bad"
refusal "a file whose name holds a newline" "not a file that the release makes"
bad 1.0.2 && rm "$scratch/bad/$name-1.0.2.tar.gz" && ln -s /etc/passwd "$scratch/bad/$name-1.0.2.tar.gz" && sign_set "$scratch/bad"
refusal "a symlink" "$name-1.0.2.tar.gz'\?: not a regular file"
bad 1.0.1 && cp "$scratch/set-1.0.2/${name}_1.0.2_amd64.deb" "$scratch/bad/${name}_1.0.1_amd64.deb" && sign_set "$scratch/bad"
refusal "a package renamed to a published one's name" "its fields are"
bad 1.0.1 && echo >>"$scratch/bad/$name-1.0.1.tar.gz" && sign_set "$scratch/bad"
refusal "a published version with other files" "published in .* already, with other files"
bad 1.0.2 && rm "$scratch/bad/$name-1.0.2.tar.gz" && sign_set "$scratch/bad"
refusal "a set without its source" "no $name-1.0.2.tar.gz"
bad 1.0.2 && echo 'not a release' >"$scratch/bad/NOT-A-RELEASE" && sign_set "$scratch/bad"
refusal "a trial" "not a release: it is never published"
bad 1.0.2 && cp "$scratch/set-1.0.1/${name}_1.0.1_amd64.deb" "$scratch/bad/" && sign_set "$scratch/bad"
refusal "a set of two versions" "files of versions \['1.0.1', '1.0.2'\], not of one"
# The manifest, signed as it is: its facts are what publishing reads.
manifest() { # manifest SET PYTHON: the set's manifest, changed by PYTHON on its dict m
    python3 - "$tree/packaging" "$1" "$2" <<'EOF'
import json, sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
import set_files
path = f"{sys.argv[2]}/{set_files.manifest_name(sys.argv[2])}"
m = json.load(open(path))
exec(sys.argv[3])
json.dump(m, open(path, "w"), indent=2)
EOF
}
bad 1.0.2 && manifest "$scratch/bad" 'm["files"][0]["size"] += 1' && sign_as_is "$scratch/bad"
refusal "a manifest with a file's size wrong" "does not describe the set's files"
bad 1.0.2 && echo >>"$scratch/bad/$name-1.0.2.tar.gz" && sign_as_is "$scratch/bad"
refusal "a manifest with a file's old hash" "does not describe the set's files"
bad 1.0.2 && manifest "$scratch/bad" 'm["files"] = m["files"][1:]' && sign_as_is "$scratch/bad"
refusal "a manifest without one of the files" "does not describe the set's files"
bad 1.0.2 && manifest "$scratch/bad" 'm["licence"] = "GPL-3.0-only"' && sign_set "$scratch/bad"
refusal "a manifest of another licence" "under GPL-3.0-only, not of 1.0.2 under release.json's MIT"
bad 1.0.2 && manifest "$scratch/bad" 'm["version"] = "1.0.3"' && sign_set "$scratch/bad"
refusal "a manifest of another version" "of version 1.0.3 under MIT, not of 1.0.2"

# A version dated before the newest: the site's dates stay.
fresh
outcome=
cp -a "$new" "$site.dated" && publish "$scratch/set-0.9.9" "$site.dated" || outcome="not published: $(tail -n 2 "$log")"
for file in "$dists/Release" rpm/repodata/repomd.xml; do
    [[ -n $outcome ]] && break
    diff <(grep -o 'Date: .*\|<revision>[0-9]*' "$new/$file") <(grep -o 'Date: .*\|<revision>[0-9]*' "$site.dated/$file") >/dev/null ||
        outcome="$file: its date went back"
done
result "$outcome" "a version dated before the site's newest leaves its dates"

# A maintenance release: 1.1.0 published from its own tree, then 1.0.1 from
# one that knows nothing of 1.1.0 (this test's). Each version's page has
# its own notes, and the front page is the newest's.
outcome=
later_tree="$scratch/the later tree"
cp -r "$tree" "$later_tree"
released[1.1.0]=2026-12-24
sed -i '0,/^## \[/s//## [1.1.0] - 2026-12-24\n\n### Added\n\n- Release 1.1.0.\n\n&/' "$later_tree/CHANGELOG.md"
tree=$later_tree make_set "$scratch/set-1.1.0" 1.1.0
maintained=$scratch/maintained
links_added() { # the newest's page links what its publish added beside its folder, on the first publish too
    local file
    for file in "$maintained/$(python3 "$tree/packaging/release.py" winget-folder 1.1.0)"/*.yaml "$maintained/scoop/$name.json" "$maintained/apt/$name.sources" \
        "$maintained/rpm/$name.repo"; do
        grep -F "href=\"${file#"$maintained/"}\"" "$maintained/1.1.0.html" >/dev/null ||
            { echo "1.1.0.html does not link ${file#"$maintained/"}" && return; }
    done
}
tree=$later_tree publish "$scratch/set-1.1.0" "$maintained" || outcome="1.1.0 not published: $(tail -n 2 "$log")"
[[ -n $outcome ]] || outcome=$(links_added)
[[ -n $outcome ]] || publish "$scratch/set-1.0.1" "$maintained" || outcome="1.0.1 not published: $(tail -n 2 "$log")"
[[ -n $outcome ]] || outcome=$(links_added)
for page in "1.0.1.html:Release 1.0.1." "1.1.0.html:Release 1.1.0." "index.html:The newest version is <a href=\"1.1.0.html\">"; do
    [[ -n $outcome ]] && break
    grep -F "${page#*:}" "$maintained/${page%%:*}" >/dev/null || outcome="${page%%:*} does not say '${page#*:}'"
done
[[ -n $outcome ]] || check_site "$maintained" >/dev/null 2>"$scratch/site.log" || outcome=$(cat "$scratch/site.log")
result "$outcome" "1.0.1 published from its own tree after 1.1.0"
# Its pages link everything that the site serves (winget's and Scoop's
# manifests, the repositories' files, the keys) and nothing that it does
# not, as a browser finds them.
if [[ -z $outcome ]] && command -v chromium >/dev/null; then
    bash "$source/packaging/site/check_page.sh" "$maintained" >"$scratch/page.log" 2>&1 || outcome=$(grep FAIL "$scratch/page.log")
    result "$outcome" "the pages of the site that publish.sh made: $(grep -c '^ok' "$scratch/page.log") browser checks"
fi

# The release command refuses, before it builds anything, a tree whose
# tracked files differ from its commit, and a changelog date that goes back
# or is not yet (a trial, so that only the date stops it).
clone=$scratch/clone
git clone -q "$source" "$clone"
release_refuses() { # release_refuses LABEL MESSAGE [OPTION]
    local outcome=
    if cmake "${@:3}" -P "$clone/packaging/release.cmake" >"$log" 2>&1; then
        outcome="it made a release"
    elif ! grep -q -- "$2" "$log"; then
        outcome="refused, but not for '$2': $(tail -n 3 "$log")"
    fi
    result "$outcome" "the release command refuses $1"
    git -C "$clone" checkout -q .
}
echo >>"$clone/README.md"
release_refuses "a tracked file changed" " M README.md$"
tomorrow=$(date -u -d tomorrow +%F)
sed -i "0,/^## \[\([^]]*\)\] - .*/s//## [\1] - $tomorrow/" "$clone/CHANGELOG.md"
release_refuses "an entry dated after today" "after today" -DTEMPERATURE_REPORT_TRIAL=ON
printf '\n## [0.0.1] - %s\n\n- Dated after the entry above it.\n' "$(date -u +%F)" >>"$clone/CHANGELOG.md"
release_refuses "an entry dated before the one below it" "before the entry below it" -DTEMPERATURE_REPORT_TRIAL=ON

echo "publish.sh faults: $((SECONDS)) s"
((failed == 0))
