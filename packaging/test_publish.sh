#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Proves that publish.sh is a transaction. Small signed sets of one
# processor are made here (a throwaway key), a site of two versions is
# published from them, and a third version is published into a copy of it
# again and again, each time made to fail: each tool it calls failing
# through PATH, killed before each rename and at seeded random moments, on
# a small full tmpfs, and two publishes at once. After each, release check-site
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
# What release.json declares, through the one reader of it: the names of
# the sets' files among them.
declared() { PYTHONPATH="$source/packaging" /usr/bin/python3 -m release declaration "$@"; }
name=$(declared get package)
component=$(declared get channels.apt.component)
# The one Windows processor that has an MSI.
msi_windows=$(declared windows-processors architecture msi_architecture | awk '$2 != "-" { print $1 }')
msi_of() { declared name msi "$1" --windows "$msi_windows"; }
rpm_of() { declared name rpm "$1" --processor amd64; }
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
Installed-Size: 1
Section: utils
Priority: ${priority:-optional}
Homepage: https://example.invalid/${extra_control:+
$extra_control}
Description: Prints a table of temperatures
 In Celsius and Fahrenheit.
EOF
    SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -b "$files/deb" "$set/$(declared name deb "$version" --processor amd64)" >/dev/null
    cat >"$files/package.rpmspec" <<EOF
Name: $name
Version: $version
Release: $(declared get rpm_release)
${extra_spec:-}
Summary: Prints a table of temperatures
License: MIT
BuildArch: x86_64
%description
In Celsius and Fahrenheit.
%files
%changelog
* $(date -u -d "@$epoch" '+%a %b %d %Y') publish test <test@example.invalid> - $version-$(declared get rpm_release)
- Release $version.
EOF
    SOURCE_DATE_EPOCH=$epoch rpmbuild -bb --quiet --define "_topdir $files/rpm" --define "_rpmdir $set" \
        --define '_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm' \
        --define 'use_source_date_epoch_as_buildtime 1' "$files/package.rpmspec" >/dev/null 2>&1
    /usr/bin/python3 - "$set" "$version" "$tree" <<'EOF'
import json, sys, tarfile, io, zipfile
folder, version, tree = sys.argv[1:]
sys.path.insert(0, f"{tree}/packaging")
from release import declaration
amd64 = declaration.processor("amd64")
def top(name):  # an archive's top folder
    return name.removesuffix(".zip").removesuffix(".msi").removesuffix(".tar.gz")
def holds(kind):  # the file that an archive of KIND holds
    return declaration.kind(kind)["holds"]
for processor in declaration.WINDOWS:
    name = declaration.file_name("zip", version, processor)
    with zipfile.ZipFile(f"{folder}/{name}", "w") as archive:
        archive.writestr(zipfile.ZipInfo(f"{top(name)}/{holds('zip')}", (2026, 1, 1, 0, 0, 0)), version)
        archive.writestr(zipfile.ZipInfo(f"{top(name)}/LICENSE", (2026, 1, 1, 0, 0, 0)), "Copyright (c) 2026 The Authors\n")
billed = [("zip", processor) for processor in declaration.WINDOWS]
billed += [("msi", processor) for processor in declaration.WINDOWS if processor["msi_architecture"]]
for kind, processor in billed + [("tarball", amd64)]:
    archive = top(declaration.file_name(kind, version, processor))
    with open(f"{folder}/{declaration.file_name('bom', version, processor, kind)}", "w") as stream:
        json.dump({"packages": [{"packageFileName": archive, "downloadLocation":
                                 f"https://example.invalid/releases/{version}/{archive}"}]}, stream)
    with open(f"{folder}/{declaration.file_name('cyclonedx', version, processor, kind)}", "w") as stream:
        json.dump({"bomFormat": "CycloneDX", "specVersion": "1.6"}, stream)
# Publishing reads nothing of the provenance: an unsigned envelope of nothing.
with open(f"{folder}/{declaration.file_name('provenance', version)}", "w") as stream:
    stream.write('{"payload": "", "payloadType": "application/vnd.in-toto+json", "signatures": []}\n')
# The source archive with the lines that the pages take, the tarball with
# the manual page that they show; each with the file its kind holds.
inside = {declaration.file_name("source", version): ["README.md", "docs/install.md", holds("source")],
          declaration.file_name("tarball", version, amd64):
              ["README.md", f"share/man/man1/{declaration.PROGRAM}.1", holds("tarball")]}
for archive, members in inside.items():
    with tarfile.open(f"{folder}/{archive}", "w:gz") as stream:
        for name in members:
            if name in (holds("source"), holds("tarball")):
                data = version.encode()
            else:
                data = open(f"{tree}/{name.replace(f'share/man/man1/{declaration.PROGRAM}.1', f'docs/{declaration.PROGRAM}.1.in')}", "rb").read()
            member = tarfile.TarInfo(f"{top(archive)}/{name}")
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
    wixl -o "$set/$(msi_of "$version")" "$files/msi.wxs"
    PYTHONPATH="$tree/packaging" python3 -m release manifest write "$set" "$version" --epoch "$epoch" \
        --address https://example.invalid/releases --homepage https://example.invalid/ \
        --summary "Prints a table of temperatures" --description "In Celsius and Fahrenheit."
    sign_set "$set" "$version"
}
# Summed and signed as the release does it.
sign() { PYTHONPATH="$tree/packaging" /usr/bin/python3 -m release sign "$@"; }
sum_set() { # sum_set SET: SHA256SUMS, for what it holds now, its signature left as it was
    sign "$1"
}
sign_set() { # sign_set SET [VERSION]: the manifest's files, SHA256SUMS and its signature, for what it holds now
    PYTHONPATH="$tree/packaging" python3 -m release manifest refresh "$1" "${2:-$bad_version}"
    sign_as_is "$1"
}
sign_as_is() { # sign_as_is SET: SHA256SUMS and its signature, the manifest as it is
    sign "$1" --gpg-key "$key"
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
check_site() { PYTHONPATH="$source/packaging" python3 -m release check-site "$1"; }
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
dists=apt/dists/$(declared get channels.apt.suite)
pages=$(cd "$new" && find . -maxdepth 1 -type f \( -name '*.html' -o -name '*.atom' -o -name '*.css' \) -printf '%P\n' | sort)
mapfile -t pages <<<"$pages"
pointers=("$dists/Release" "$dists/Release.gpg" "$dists/InRelease" "$dists/$component/binary-amd64/Packages"
    "$dists/$component/binary-amd64/Packages.gz" rpm/repodata/repomd.xml rpm/repodata/repomd.xml.asc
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
bad() { cp -a "$scratch/set-$1" "$scratch/bad" && bad_version=$1; }
bad 1.0.2 && sed -i '1s/^\(.\)./\1x/' "$scratch/bad/SHA256SUMS"
refusal "a SHA256SUMS with a digit changed" "not a good signature of SHA256SUMS"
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
refusal "a package renamed to a published one's name" "Version '1.0.2', where the release makes '1.0.1'"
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
sys.path.insert(0, sys.argv[1])
from release import check
path = f"{sys.argv[2]}/{check.manifest_name(sys.argv[2])}"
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

# What a site or a set holds is hostile: each spoiled one is refused, with
# a message and no traceback, the site left byte for byte as it was
# (links as links), nothing written outside it, and no value run: a value
# that the shell would run leaves the trace file, and one that would take
# the key out of the keyring writes it there.
trace=$scratch/trace
outside=$scratch/outside
move_outside() { # move_outside PATH: PATH of the site a link to a folder outside it, with its files
    mkdir -p "$outside"
    mv "$site/$1" "$outside/${1//\//_}"
    ln -s "$outside/${1//\//_}" "$site/$1"
}
snapshot() { # snapshot FOLDER: every entry's type, mode and link target, every file's SHA-256
    (cd "$1" && find . -printf '%p %y %m %l\n' | sort && find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
}
deb_of() { echo "$site/apt/pool/$component/${name:0:1}/$name/$(declared name deb "$1" --processor amd64)"; }
remade() { # remade VAR=VALUE: the bad set made again, a field of its packages changed
    local "$1"
    rm -rf "$scratch/bad" && make_set "$scratch/bad" 1.0.2
}
case_site_epoch_runs() {
    manifest "$site/1.0.1" "m['epoch'] = 'released[\$(gpg --armor --export-secret-keys >$trace; echo 0)]'"
}
case_set_epoch_runs() { manifest "$scratch/bad" "m['epoch'] = 'x[\$(id >$trace)]'" && sign_as_is "$scratch/bad"; }
case_epoch_2100() { manifest "$scratch/bad" 'm["epoch"] = 4102444800; m["date"] = "2100-01-01"' && sign_as_is "$scratch/bad"; }
case_epoch_negative() { manifest "$scratch/bad" 'm["epoch"] = -5' && sign_as_is "$scratch/bad"; }
case_summary_lines() {
    manifest "$scratch/bad" 'm["summary"] = "Prints\nAcquire-By-Hash: no\nValid-Until: Sat, 01 Jan 2000 00:00:00 UTC"' &&
        sign_as_is "$scratch/bad"
}
case_rpm_epoch() { remade 'extra_spec=Epoch: 9'; }
case_deb_essential() { remade 'extra_control=Essential: yes'; }
case_deb_provides() { remade 'extra_control=Provides: libc6, sudo'; }
case_deb_priority() { remade priority=required; }
case_deb_missing() { rm "$scratch/bad/${name}_1.0.2_amd64.deb" && sign_set "$scratch/bad"; }
case_tarball_empty() { : >"$scratch/bad/$name-1.0.2-x86_64-linux-musl.tar.gz" && sign_set "$scratch/bad"; }
case_bom_empty() { : >"$scratch/bad/$name-1.0.2-win64.spdx.json" && sign_set "$scratch/bad"; }
case_tarball_hollow() {
    tar -czf "$scratch/bad/$name-1.0.2-x86_64-linux-musl.tar.gz" -C "$scratch/files-1.0.2" deb/DEBIAN/control &&
        sign_set "$scratch/bad"
}
case_deb_malformed() { printf '!<arch>\nnot a package\n' >"$scratch/bad/${name}_1.0.2_amd64.deb" && sign_set "$scratch/bad"; }
case_msi_empty() { : >"$scratch/bad/$(msi_of 1.0.2)" && sign_set "$scratch/bad"; }
case_unpublished_replaced() { # 1.0.1 again, with another .deb, once its folder is gone
    rm -rf "$site/1.0.1" && rm -rf "$scratch/bad" && make_set "$scratch/bad" 1.0.1 &&
        echo more >>"$scratch/files-1.0.1/deb/usr/bin/temperature_report" &&
        dpkg-deb --root-owner-group -b "$scratch/files-1.0.1/deb" "$scratch/bad/${name}_1.0.1_amd64.deb" >/dev/null &&
        sign_set "$scratch/bad" 1.0.1
}
case_pool_planted() { cp "$(deb_of 1.0.1)" "$(deb_of 1.0.2)"; }
case_rpm_link() { ln -s /dev/null "$site/rpm/$(rpm_of 1.0.2)"; }
case_pool_link() { move_outside apt/pool; }
case_dists_link() { move_outside "apt/dists/$name"; }
case_scoop_link() { move_outside scoop; }
case_winget_link() { move_outside winget; }
case_lock_link() { rm "$site/.publish.lock" && ln -s "$trace" "$site/.publish.lock"; }
case_fifo() { rm "$site/scoop/$name.json" && mkfifo "$site/scoop/$name.json"; }
case_folder_for_file() { mkdir "$site/rpm/$(rpm_of 1.0.2)"; }
case_file_for_folder() { rm -r "$site/winget" && echo >"$site/winget"; }
case_site_deb_renamed() {
    manifest "$site/1.0.1" 'next(e for e in m["files"] if e["kind"] == "deb")["architecture"] = "i386"' &&
        sign_as_is "$site/1.0.1"
}
case_pool_unlisted() { cp "$(deb_of 1.0.1)" "$(deb_of 0.9.0)"; }
case_pool_missing() { rm "$(deb_of 1.0.1)"; }
case_predates_manifests() { rm "$site/1.0.1/$name-1.0.1.manifest.json" && sign_as_is "$site/1.0.1"; }
spoiled=(
    "a published manifest whose epoch runs a command|case_site_epoch_runs|1.0.1/$name-1.0.1.manifest.json: not the SHA-256 that its SHA256SUMS gives it"
    "a set's epoch that runs a command|case_set_epoch_runs|epoch: .* is not of type 'integer'"
    "an epoch in 2100|case_epoch_2100|after today"
    "an epoch before 1970|case_epoch_negative|epoch: -5 is less than the minimum of 0"
    "a summary of three lines|case_summary_lines|summary: .* does not match"
    "an RPM of epoch 9|case_rpm_epoch|EPOCH '9', where the release makes '(none)'"
    "a .deb that is Essential|case_deb_essential|fields \['Essential'\] that the release does not make"
    "a .deb that provides others|case_deb_provides|fields \['Provides'\] that the release does not make"
    "a .deb of priority required|case_deb_priority|Priority 'required', where the release makes 'optional'"
    "a set without its .deb|case_deb_missing|no ${name}_1.0.2_amd64.deb, which the set's processors \['amd64'\] call for"
    "an empty tarball|case_tarball_empty|x86_64-linux-musl.tar.gz'\?: empty"
    "an empty bill of materials|case_bom_empty|win64.spdx.json'\?: empty"
    "a tarball without the program|case_tarball_hollow|not a tarball whose every member is under"
    "a malformed .deb|case_deb_malformed|not a Debian package whose control dpkg-deb reads"
    "an empty MSI|case_msi_empty|$(msi_of 1.0.2)'\?: empty"
    "a version's folder removed by hand, its packages left|case_unpublished_replaced|removed by hand"
    "a package of the version in the pool already|case_pool_planted|removed by hand"
    "a link where an RPM goes|case_rpm_link|rpm/$(rpm_of 1.0.2): a link to"
    "apt's pool a link outside|case_pool_link|apt/pool: a link to"
    "apt's suite a link outside|case_dists_link|apt/dists/$name: a link to"
    "Scoop's folder a link outside|case_scoop_link|scoop: a link to"
    "winget's folder a link outside|case_winget_link|winget: a link to"
    "a lock that is a dangling link|case_lock_link|publish.lock: .*the lock must be a regular file"
    "a FIFO where Scoop's manifest goes|case_fifo|$name.json: neither a file nor a folder"
    "a folder where an RPM goes|case_folder_for_file|$(rpm_of 1.0.2): not a regular file"
    "a file where winget's folder goes|case_file_for_folder|winget: not a folder"
    "a site from before the manifests|case_predates_manifests|this site predates the sets' manifests"
    "a published manifest whose .deb is named for another processor|case_site_deb_renamed|${name}_1.0.1_amd64.deb': not the name ${name}_1.0.1_i386.deb"
    "a package in the pool that no manifest lists|case_pool_unlisted|${name}_0.9.0_amd64.deb: a package that no published version's manifest lists"
    "a published version's .deb gone from the pool|case_pool_missing|${name}_1.0.1_amd64.deb is missing, and its version's manifest lists it"
)
for row in "${spoiled[@]}"; do
    IFS='|' read -r label setup message <<<"$row"
    fresh
    rm -rf "$scratch/bad" "$trace" "$outside"
    cp -a "$scratch/set-1.0.2" "$scratch/bad"
    outcome=
    "$setup" >/dev/null 2>&1 || outcome="it could not be set up"
    before_outside=
    [[ ! -d $outside ]] || before_outside=$(snapshot "$outside")
    before=$(snapshot "$site")
    if [[ -n $outcome ]]; then
        :
    elif publish "$scratch/bad" "$site"; then
        outcome="it was published: $(tail -n 1 "$log")"
    elif ! grep -q -- "$message" "$log"; then
        outcome="refused, but not for '$message': $(tail -n 2 "$log")"
    elif grep -q Traceback "$log"; then
        outcome="a traceback: $(cat "$log")"
    elif [[ $(snapshot "$site") != "$before" ]]; then
        outcome="the site changed"
    elif [[ -d $outside && $(snapshot "$outside") != "$before_outside" ]]; then
        outcome="files were written outside the site"
    fi
    # Whatever else it did, no value ran and no key left its keyring.
    [[ ! -e $trace && ! -L $trace ]] || outcome="a value ran: $trace holds $(head -c 100 "$trace")"
    ! grep -q 'PRIVATE KEY' "$log" || outcome="the secret key left its keyring"
    result "$outcome" "refuses $label"
    rm -rf "$outside"
done

# Checked where it is published from: a set changed after its check, as
# its last step reads a package's fields, is published as it was checked.
mkdir "$scratch/changing"
cat >"$scratch/changing/dpkg-deb" <<'END'
#!/usr/bin/env bash
PATH=${PATH#*:} dpkg-deb "$@" || exit
if [[ ${1-} == -f && -d ${CHANGED_SET-} ]]; then echo >>"$CHANGED_SET/temperature-report-1.0.2.tar.gz"; fi
END
chmod +x "$scratch/changing/dpkg-deb"
fresh
rm -rf "$scratch/bad"
cp -a "$scratch/set-1.0.2" "$scratch/bad"
outcome=
CHANGED_SET=$scratch/bad PATH=$scratch/changing:$PATH publish "$scratch/bad" "$site" ||
    outcome="not published: $(tail -n 2 "$log")"
if [[ -z $outcome ]] && cmp -s "$scratch/bad/$name-1.0.2.tar.gz" "$scratch/set-1.0.2/$name-1.0.2.tar.gz"; then
    outcome="the set did not change after its check"
fi
[[ -n $outcome ]] || diff -r "$scratch/set-1.0.2" "$site/1.0.2" >/dev/null || outcome="1.0.2 is not the set that was checked"
[[ -n $outcome ]] || outcome=$(fault_of "$site" new)
result "$outcome" "a set changed after its check is published as checked"

# The first publish into a site that the publisher before made (its
# packaging, from the commit before), whose pointers are folders: each is
# swapped with its link in one rename, apt and dnf whole after a kill
# before either swap, and after the run again.
legacy=$scratch/legacy
mkdir "$legacy"
cp "$tree/CHANGELOG.md" "$legacy/"
git -C "$source" archive 1153f9d packaging README.md LICENSE | tar -x -C "$legacy"
legacy_publish() { # legacy_publish SET SITE: the publisher before
    TEMPERATURE_REPORT_SIGNING_KEY=$key TEMPERATURE_REPORT_RELEASE_URL=https://example.invalid/releases \
        bash "$legacy/packaging/publish.sh" "$1" "$2" >"$log" 2>&1
}
# Its sets, of the files that it knew.
for version in 1.0.0 1.0.1; do
    cp -a "$scratch/set-$version" "$legacy/set-$version"
    rm -f "$legacy/set-$version/$name-$version"-winarm64.* "$legacy/set-$version"/*.cdx.json "$legacy/set-$version"/*.intoto.jsonl
    python3 "$legacy/packaging/set_files.py" refresh "$legacy/set-$version"
    sign_as_is "$legacy/set-$version"
done
if ! legacy_publish "$legacy/set-1.0.0" "$legacy/old" || ! legacy_publish "$legacy/set-1.0.1" "$legacy/old"; then
    result "the publisher before failed: $(tail -n 2 "$log")" "the first publish into a site of the publisher before"
else
    # What the pointers offer: winget's folder moved since.
    apt_dnf() { grep -E '^(apt|dnf) '; }
    check_site "$legacy/old" | apt_dnf >"$scratch/legacy.offered"
    apt_dnf <"$scratch/new.offered" >"$scratch/new.apt_dnf"
    rm -rf "$site" && cp -a "$legacy/old" "$site"
    # Each swap comes right after the link it puts in place is made.
    faulty ln 0 none || true
    swaps=$(grep -cx ln "$scratch/counter")
    for at in "" $((swaps - 1)) "$swaps"; do
        rm -rf "$site" && cp -a "$legacy/old" "$site"
        outcome=
        if [[ -n $at ]]; then
            faulty ln "$at" kill || true
            # Each client offered the old site or the new one.
            if ! offered=$(check_site "$site" 2>&1); then
                outcome="killed: $offered"
            elif apt_dnf <<<"$offered" | grep -vxF -f "$scratch/legacy.offered" -f "$scratch/new.apt_dnf" >/dev/null; then
                outcome="killed, it offers: $offered"
            fi
        fi
        [[ -n $outcome ]] || publish "$scratch/set-1.0.2" "$site" || outcome="the publish failed: $(tail -n 2 "$log")"
        [[ -n $outcome ]] || [[ -L $site/$dists && -L $site/rpm/repodata ]] || outcome="its pointers are not links"
        [[ -n $outcome ]] || [[ $(check_site "$site" | apt_dnf) == "$(cat "$scratch/new.apt_dnf")" ]] ||
            outcome="its apt and dnf do not offer what the new site's do"
        result "$outcome" "the first publish into a site of the publisher before${at:+, killed at ln $at of $swaps}"
    done
fi

# The pages are written from committed text: a tree with a hidden edit is
# refused, and the file named.
clone=$scratch/clone
git clone -q "$source" "$clone"
git -C "$clone" update-index --skip-worktree README.md
echo 'An edit that git is told not to see.' >>"$clone/README.md"
fresh
outcome=
if TEMPERATURE_REPORT_SIGNING_KEY=$key bash "$clone/packaging/publish.sh" "$scratch/set-1.0.2" "$site" >"$log" 2>&1; then
    outcome="it was published"
elif ! grep -q '^S README.md$' "$log"; then
    outcome="refused, but not naming README.md: $(tail -n 2 "$log")"
elif ! diff -r --no-dereference -x .publish.lock "$old" "$site" >/dev/null; then
    outcome="the site changed"
fi
result "$outcome" "refuses to write the pages from a tree with a hidden edit"
git -C "$clone" update-index --no-skip-worktree README.md
git -C "$clone" checkout -q .

# A read-only site, said as such.
fresh
mount --bind "$site" "$site"
mount -o remount,bind,ro "$site"
outcome=
if publish "$scratch/set-1.0.2" "$site"; then
    outcome="it was published"
elif ! grep -q 'read-only file system: publish into a site that can be written' "$log"; then
    outcome="not said as such: $(tail -n 2 "$log")"
fi
umount "$site"
result "$outcome" "refuses a read-only site, saying so"

# The host's copy, made by the steps of docs/release.md, the host checked
# after each step as its clients read it: the old site or the new one.
host=$scratch/host
# shellcheck disable=SC2016 # the patterns' own backquotes
steps=$(sed -n '/With `rsync`, from the site folder/,/^```$/p' "$source/docs/release.md" | sed '1,/^```sh$/d;$d')
copy_to_host() { # copy_to_host SITE OFFERED [EACH]: the steps, the host checked then, with EACH after each too
    local site=$1 each=${3-} offered
    # shellcheck disable=SC2317 # the steps call it
    rsync() {
        command rsync "${@/#host:releases\//$host/}" || { echo "rsync $* failed" && return 1; }
        [[ -n $each ]] || return 0
        offered=$(check_site "$host" 2>&1) || { echo "after rsync $*: $offered" && return 1; }
        ! grep -vxF -f "$scratch/old.offered" -f "$scratch/new.offered" <<<"$offered" >/dev/null ||
            { echo "after rsync $*, it offers $offered" && return 1; }
    }
    eval "$steps" || return 0
    [[ $(check_site "$host") == "$(cat "$2")" ]] || echo "the host does not offer what the site does"
}
mkdir "$host"
outcome=$(copy_to_host "$old" "$scratch/old.offered")
[[ -n $outcome ]] || outcome=$(copy_to_host "$new" "$scratch/new.offered" each)
[[ -n $outcome ]] || diff -r --no-dereference -x .publish.lock "$new" "$host" >/dev/null ||
    outcome="the host's copy is not the site: $(diff -rq --no-dereference -x .publish.lock "$new" "$host" | head -n 20)"
result "$outcome" "the host's copy by the steps of docs/release.md"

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
    for file in "$maintained/$(PYTHONPATH="$tree/packaging" python3 -m release declaration winget-folder 1.1.0)"/*.yaml "$maintained/scoop/$name.json" "$maintained/apt/$name.sources" \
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
release_refuses() { # release_refuses LABEL MESSAGE [OPTION]
    local outcome=
    if PYTHONPATH="$clone/packaging" python3 -m release make "${@:3}" >"$log" 2>&1; then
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
release_refuses "an entry dated after today" "after today" --trial
printf '\n## [0.0.1] - %s\n\n- Dated after the entry above it.\n' "$(date -u +%F)" >>"$clone/CHANGELOG.md"
release_refuses "an entry dated before the one below it" "before the entry below it" --trial
# It builds the commit: a committed entry dated after today stops it,
# whatever an edit that git is told not to see says.
sed -i "0,/^## \[\([^]]*\)\] - .*/s//## [\1] - $tomorrow/" "$clone/CHANGELOG.md"
git -C "$clone" -c user.name=test -c user.email=test@example.invalid commit -q -a -m 'Dated tomorrow'
git -C "$clone" update-index --skip-worktree CHANGELOG.md
sed -i "0,/^## \[\([^]]*\)\] - .*/s//## [\1] - $(date -u +%F)/" "$clone/CHANGELOG.md"
release_refuses "the commit's changelog, not a hidden edit of it" "after today"

echo "publish.sh faults: $((SECONDS)) s"
((failed == 0))
