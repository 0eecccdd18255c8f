#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Checks a release set that python3 -m release make made, by default this
# tree's build/release-set, against this tree's project and commit. First
# what needs no other system, in Python (python3 -m release check, with the
# site that the release made beside the set, build/release-repo): every
# file, SHA256SUMS, with a key every signature of the set and its site with
# the public key alone, what each archive and package holds, the bills of
# materials, the MSI's, the winget and Scoop manifests. Then the trials: the
# provenance, with docs/release.md's lines and provenance.py; each
# program's headers, and each run on its architecture's baseline processor
# under qemu; each Windows program's imports and version, and with a
# certificate the Authenticode signatures of the Windows program and the
# MSI; lintian, and each Debian package's program run in an extracted
# Debian system of its own architecture; rpmlint, and each RPM's install
# into an empty root, a run there, a verify and a removal that leaves
# nothing; the source archive, the commit's files, built and tested
# read-only out of tree, and the release made again from it without git,
# the same bytes (the published Authenticode signatures attached; the
# provenance the same statement). The Debian systems come from the archive
# once, and are kept in build/release-work/check-roots. The published
# schemas are read from TEMPERATURE_REPORT_SCHEMAS, by default
# ../shared/schemas. Publishing the set and a later version is
# test_later_release.sh's.
#
# usage: packaging/check_release.sh [SET]
set -euo pipefail
export LC_ALL=C
source=$(cd "$(dirname "$0")/.." && pwd)
release=$(cd "${1:-$source/build/release-set}" && pwd)
# The site of this release alone, that the release made beside the set.
repositories=$(cd "$release/../release-repo" && pwd)
schemas=${TEMPERATURE_REPORT_SCHEMAS:-$source/../shared/schemas}
# With a key named, the set must be signed.
signed=false
[[ -n ${TEMPERATURE_REPORT_SIGNING_KEY:-} ]] && signed=true
# Debian's own Python, for its modules (python3-pefile,
# python3-license-expression), whatever python3 is first on PATH.
python=/usr/bin/python3
roots=$source/build/release-work/check-roots
report=$source/src/report.txt

# Each Debian architecture of the set, as release.json declares it (read
# through release.declaration): the qemu that runs its programs, the processors that
# they must run on (the oldest that Debian builds for, or that the
# architecture's systems run on), the architecture whose program it ships
# where it has none of its own, the Debian release of its test system and its
# RPM architecture where the release makes an RPM. Debian's s390x needs a z196,
# which qemu's emulation cannot be: it refuses the z196 models (they have
# facilities that it lacks), and runs the z196's instructions on an older
# model too. There its own model runs the program.
declared() { PYTHONPATH="$source/packaging" "$python" -m release declaration "$@"; }
architectures=()
declare -A qemu cpu program_of rpm_architecture test_system
processors=$(declared processors debian rpm qemu cpu program_of test_system)
while IFS=$'\t' read -r architecture rpm qemu_program baselines shipped debian_release; do
    architectures+=("$architecture")
    qemu[$architecture]=$qemu_program cpu[$architecture]=$baselines test_system[$architecture]=$debian_release
    program_of[$architecture]=$shipped
    [[ $shipped == - ]] && program_of[$architecture]=$architecture
    [[ $rpm == - ]] || rpm_architecture[$architecture]=$rpm
done <<<"$processors"
# The Windows processors, by Windows' name, those with an MSI the one of
# its MSI, and the processor of each triplet.
windows_architectures=()
msi_architecture=
declare -A windows_cpu
while IFS=$'\t' read -r architecture msi_of triplet; do
    windows_architectures+=("$architecture")
    [[ $msi_of == - ]] || msi_architecture=$architecture
    windows_cpu[$architecture]=${triplet%%-*}
done < <(declared windows-processors architecture msi_architecture triplet)
name=$(declared get package)
program_name=$(declared get program)
version=$(declared version)
# The name of the set's file of a kind, as the release names it.
named() { # named KIND [ARCHITECTURE]
    declared name "$1" "$version" ${2:+--processor "$2"}
}
# The same of a Windows file.
windows_named() { # windows_named KIND ARCHITECTURE
    declared name "$1" "$version" --windows "$2"
}
# An archive's top folder is its name without the extension.
top_of() { local file=$1 && file=${file%.tar.gz} && echo "${file%.zip}"; }

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch" && rm -rf "$scratch"' EXIT
step() { echo "--- $*"; }
fail() {
    echo "FAIL $*" >&2
    exit 1
}
# For the README's table of the set.
size() { echo "stripped program: $(wc -c <"$1") bytes"; }
# A program built for more than Debian's baseline need not fail on the
# baseline processor (the run may never reach an instruction that it lacks),
# so the ARM and RISC-V programs' attributes are checked too: armel is ARMv5TE
# with soft float (and armhf's program is armel's), riscv64 is
# rv64gc (G's extensions, and the parts of them that the assembler names on
# their own: zmmul of M, zaamo and zalrsc of A). (musl's atomics carry ARMv6
# and v7 code that it chooses at run time: the Thumb tag is not the
# program's.)
check_baseline() {
    local architecture=$1 program=$2 attributes
    case $architecture in
    armel)
        attributes=$(readelf -A "$program")
        if ! grep -x '  Tag_CPU_arch: v5TE' <<<"$attributes" >/dev/null || grep Tag_FP_arch <<<"$attributes"; then
            fail "$program is built for more than Debian's armel: $attributes"
        fi
        ;;
    riscv64)
        attributes=$(readelf -A "$program")
        local extensions
        # Each extension with its version, rv64i2p1_m2p0_..._zicsr2p0.
        extensions=$(sed -n 's/^  Tag_RISCV_arch: "rv64\(.*\)"$/\1/p' <<<"$attributes" |
            tr _ '\n' | sed -E 's/[0-9]+(p[0-9]+)?$//')
        if [[ -z $extensions ]] ||
            grep -vxE 'i|m|a|f|d|c|zicsr|zifencei|zmmul|zaamo|zalrsc' <<<"$extensions"; then
            fail "$program is built for more than Debian's rv64gc: $attributes"
        fi
        ;;
    esac
}
# Runs a program on each of an architecture's baseline processors, with
# ROOT, if given, for the loader and the libraries.
run_on() {
    local architecture=$1 root=$2 program=$3 processor
    for processor in ${cpu[$architecture]//,/ }; do
        local options=(-cpu "$processor")
        [[ -n $root ]] && options+=(-L "$root")
        "qemu-${qemu[$architecture]}" "${options[@]}" "$program" | cmp - "$report" ||
            fail "$program does not print the report on $processor"
    done
}

step "the set and its checksums"
# The Debian release that the published set is made on.
release_debian=$(declared get made_on)
host_debian=$(sed -n "s/^VERSION_CODENAME=//p" /etc/os-release)
if [[ $host_debian != "$release_debian" ]]; then
    echo "checked as made on Debian $host_debian, not $release_debian: the programs' bytes differ" \
        "from the published set's, as the compilers and musl differ"
fi
msi=$(windows_named msi "$msi_architecture")
# Everything of the set and its site that runs nowhere else: its files,
# sums and signatures, the site's signed indices, what each archive and
# package holds, the bills of materials, the manifests.
minisigned=false
[[ -n ${TEMPERATURE_REPORT_MINISIGN_KEY:-} ]] && minisigned=true
set_check=(check "$release" --repositories "$repositories" --schemas "$schemas")
$signed && set_check+=(--key "$repositories/$name.asc")
$minisigned && set_check+=(--minisign-key "$repositories/$name.pub")
authenticode_certs=${TEMPERATURE_REPORT_AUTHENTICODE_CERTS:-}
authenticode_ca=${TEMPERATURE_REPORT_AUTHENTICODE_CA:-$authenticode_certs}
[[ -n $authenticode_ca ]] && set_check+=(--authenticode-ca "$authenticode_ca")
NODE_PATH=$(bash "$source/packaging/site/install_modules.sh") PYTHONPATH="$source/packaging" \
    "$python" -m release "${set_check[@]}" >/dev/null || fail "the set is not one to release"
step "the provenance"
# As a user checks it, with docs/release.md's very lines, in a folder of the
# set's files and the site's minisign key; then the rest of the statement,
# which those lines do not read.
provenance_check=(check "$release" --commit "$(git -C "$source" rev-parse HEAD)" --debian "$host_debian")
if $minisigned; then
    provenance_check+=(--minisign-key "$repositories/$name.pub")
    mkdir "$scratch/provenance"
    ln -s "$release"/* "$scratch/provenance/"
    cp "$repositories/$name.pub" "$scratch/provenance/"
    PYTHONPATH="$source/packaging" "$python" -m release readme "$source/docs/release.md" provenance |
        sed "s/^version=.*/version=$version/" >"$scratch/provenance.sh"
    (cd "$scratch/provenance" && bash -euo pipefail "$scratch/provenance.sh") ||
        fail "the provenance is refused by docs/release.md's lines"
else
    provenance_check+=(--unsigned)
fi
PYTHONPATH="$source/packaging" "$python" -m release provenance "${provenance_check[@]}" || fail "the provenance is not the set's"
# Each tarball's program, which the packages of its processor must hold.
declare -A tarball_program
for architecture in "${architectures[@]}"; do
    tarball=$(named tarball "$architecture")
    step "$tarball: the program"
    tar -xzf "$release/$tarball" -C "$scratch"
    program=$scratch/$(top_of "$tarball")/bin/temperature_report
    tarball_program[$architecture]=$program
    headers=$(readelf -h -l -d -S "$program")
    grep 'Type:[[:space:]]*DYN' <<<"$headers" >/dev/null || fail "$program is not position-independent"
    if grep -E 'INTERP|NEEDED|\.symtab' <<<"$headers"; then
        fail "$program needs a loader or a library, or is not stripped"
    fi
    check_baseline "${program_of[$architecture]}" "$program"
    run_on "$architecture" "" "$program"
    size "$program"
done
# One program for both where an architecture ships another's.
for architecture in "${architectures[@]}"; do
    shipped=${program_of[$architecture]}
    [[ $shipped == "$architecture" ]] && continue
    cmp "${tarball_program[$shipped]}" "${tarball_program[$architecture]}" ||
        fail "$(named tarball "$architecture") holds another program than $(named tarball "$shipped")"
done
# Each ZIP's program: its processor's, importing system DLLs alone.
declare -A windows_program
for architecture in "${windows_architectures[@]}"; do
    windows_zip=$(windows_named zip "$architecture")
    step "$windows_zip: the program"
    (cd "$scratch" && "$python" -m zipfile -e "$release/$windows_zip" .)
    windows_program[$architecture]=$scratch/$(top_of "$windows_zip")/bin/$program_name.exe
    bash "$source/tests/windows_imports.sh" llvm-objdump "${windows_program[$architecture]}" \
        "${windows_cpu[$architecture]}" ||
        fail "${windows_program[$architecture]} is not a console program of $architecture that imports system DLLs alone"
    size "${windows_program[$architecture]}"
done
# The Windows files' signatures, for the rebuild to attach.
signatures=$scratch/authenticode
mkdir "$signatures"
if [[ -n $authenticode_certs ]]; then
    # A ZIP's program's signature in a folder named for the ZIP, as the
    # release looks for it.
    # (The release check verified them.)
    authenticode() { # authenticode FILE [FOLDER]: its signature kept
        mkdir -p "$signatures/${2:-.}"
        osslsigncode extract-signature -in "$1" -out "$signatures/${2:-.}/$(basename "$1").sig" >/dev/null
    }
    for architecture in "${windows_architectures[@]}"; do
        authenticode "${windows_program[$architecture]}" "$(top_of "$(windows_named zip "$architecture")")"
    done
    authenticode "$release/$msi"
else
    echo "not Authenticode-signed: no TEMPERATURE_REPORT_AUTHENTICODE_CERTS"
fi
step "the Debian packages: lintian"
debs=()
for architecture in "${architectures[@]}"; do
    debs+=("$release/$(named deb "$architecture")")
done
lintian --pedantic -I -E --fail-on error,warning,info,pedantic,experimental "${debs[@]}"
mkdir -p "$roots"
for architecture in "${architectures[@]}"; do
    deb=$release/$(named deb "$architecture")
    step "$(basename "$deb")"
    # A Debian system of the architecture, its files only: nothing of it runs
    # here, so nothing can touch the host.
    system=$roots/$architecture.tar
    if [[ ! -s $system ]]; then
        mmdebstrap --quiet --variant=extract --include=libc6 --arch="$architecture" \
            "${test_system[$architecture]}" \
            "${system%.tar}.new.tar"
        mv "${system%.tar}.new.tar" "$system"
    fi
    root=$scratch/root-$architecture
    mkdir "$root"
    tar -xf "$system" -C "$root"
    dpkg-deb -x "$deb" "$root"
    program=$root/usr/bin/temperature_report
    cmp "${tarball_program[$architecture]}" "$program" ||
        fail "$deb holds another program than its tarball"
    run_on "$architecture" "$root" "$program"
done

step "the RPMs: rpmlint"
rpms=()
for architecture in "${!rpm_architecture[@]}"; do
    rpms+=("$release/$(named rpm "$architecture")")
done
# rpmlint fails on errors only; a warning fails here too.
lint=$(rpmlint --config "$source/packaging/rpmlint.toml" "${rpms[@]}") || true
echo "$lint"
grep -E "^ *${#rpms[@]} packages and 0 specfiles checked; 0 errors, 0 warnings" <<<"$lint" >/dev/null ||
    fail "rpmlint"
rpm_help=$(rpm --help 2>&1 || true)
force_debian=()
grep -e --force-debian <<<"$rpm_help" >/dev/null && force_debian=(--force-debian)
for architecture in "${!rpm_architecture[@]}"; do
    rpm=$release/$(named rpm "$architecture")
    step "$(basename "$rpm")"
    root=$scratch/rpm-$architecture
    mkdir "$root"
    # The database where RPM systems keep it, not in the home folder where
    # Debian's rpm does. Debian 12's also warns, unless forced, that dpkg is
    # not told of an install or a removal; Debian 13's has no such option.
    rpm_in_root=(rpm --root "$root" --dbpath /var/lib/rpm)
    "${rpm_in_root[@]}" --initdb
    if $signed; then
        "${rpm_in_root[@]}" --import "$repositories/$name.asc"
    fi
    "${rpm_in_root[@]}" -i "${force_debian[@]}" --ignorearch "$rpm"
    cmp "${tarball_program[$architecture]}" "$root/usr/bin/$program_name" || fail "$rpm holds another program than its tarball"
    run_on "$architecture" "" "$root/usr/bin/$program_name"
    "${rpm_in_root[@]}" -V "$name"
    "${rpm_in_root[@]}" -e "${force_debian[@]}" "$name"
    left=$(cd "$root" && find . ! -type d ! -path './var/lib/rpm/*')
    [[ -z $left ]] || fail "$rpm: left after removal: $left"
done

source_archive=$(named source)
source_top=$(top_of "$source_archive")
step "$source_archive: the commit, built read-only as a distribution builds it"
tar -xzf "$release/$source_archive" -C "$scratch"
mkdir "$scratch/commit"
git -C "$source" archive HEAD | tar -xf - -C "$scratch/commit"
# And the list of its files, which a rebuild packs.
diff -r --exclude=SOURCE-FILES "$scratch/commit" "$scratch/$source_top" || fail "the source archive is not this commit's files"
diff <(cd "$scratch/commit" && { find . -type f -printf '%P\n'; echo SOURCE-FILES; } | LC_ALL=C sort) "$scratch/$source_top/SOURCE-FILES" ||
    fail "the source archive's SOURCE-FILES does not list its files"
chmod -R a-w "$scratch/$source_top"
mkdir "$scratch/build"
as_packager=()
if ((EUID == 0)); then
    # Root writes into a read-only folder: build as nobody.
    chmod a+rx "$scratch"
    chown nobody "$scratch/build"
    as_packager=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
"${as_packager[@]}" cmake -S "$scratch/$source_top" -B "$scratch/build" >/dev/null
"${as_packager[@]}" cmake --build "$scratch/build" >/dev/null
"${as_packager[@]}" ctest --test-dir "$scratch/build" --output-on-failure | tail -n 3
step "$source_archive: the release made again from it, without git"
# As a rebuilder makes it, from what is published: unsigned, the same bytes;
# signed, the same but for the OpenPGP signatures, which carry their time,
# and the RPMs that they are in, whose payload must be the same, and their
# hashes and sizes in the manifest.
# Made beside the set, on its file system: CPack counts each folder of a
# .deb at the size that the file system gives it (4 KiB on ext4, less on
# tmpfs) in its Installed-Size.
rebuild=$source/build/release-work/rebuild
rm -rf "$rebuild"
mkdir -p "$rebuild"
tar -xzf "$release/$source_archive" -C "$rebuild"
# The published Authenticode signatures attached, so that the Windows files
# are the published ones.
unsigned=(-u TEMPERATURE_REPORT_SIGNING_KEY -u TEMPERATURE_REPORT_MINISIGN_KEY
    -u TEMPERATURE_REPORT_AUTHENTICODE_CERTS)
[[ -n $authenticode_certs ]] && unsigned+=("TEMPERATURE_REPORT_AUTHENTICODE_SIGNATURES=$signatures"
    "TEMPERATURE_REPORT_AUTHENTICODE_CA=$authenticode_ca")
# Without git, the commit is named, as the published provenance names it;
# with the python3 that the release ran, as the provenance names it too,
# and writing its byte-code into the unpacked tree, which must not enter
# what it packs.
env -u PYTHONDONTWRITEBYTECODE "${unsigned[@]}" PYTHONPATH="$rebuild/$source_top/packaging" python3 -m release make \
    --commit "$(git -C "$source" rev-parse HEAD)" >/dev/null
remade=$rebuild/$source_top/build/release-set
PYTHONPATH="$source/packaging" "$python" -m release check "$release" --rebuilt "$remade" ||
    fail "the release made from the source archive is not the same"
echo "the release set is complete and checked: $release"
