#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Checks a release set that python3 -m release make made, by default this tree's
# build/release-set, against this tree's project and commit: that it holds
# every file it should and SHA256SUMS covers them; with a key, every
# signature of the set and of its site (build/release-repo), with the public
# key alone; each archive's members, which must be regular files and
# folders, and its bill of materials, and the MSI's; with a certificate, the
# Authenticode signatures of the Windows program and the MSI; with a minisign
# key, SHA256SUMS.minisig; the winget and Scoop manifests; each
# program's headers, and each run on its architecture's baseline processor under
# qemu; each Debian package's fields and lintian, and its program run in an
# extracted Debian system of its own architecture; each RPM's fields and
# rpmlint, and its install into an empty root with dependencies checked, a
# run there, a verify and a removal that leaves nothing; the source archive,
# the commit's files, built and tested read-only out of tree, and the
# release made again from it without git, the same bytes (the published
# Authenticode signatures attached; the provenance the same statement).
# The provenance is checked with docs/release.md's lines and provenance.py,
# the CycloneDX documents with the strict validator and against the SPDX ones. With a key, the set is published into
# a site (build/release-work/site) with a later version made from a clone of
# the commit, check_repositories.sh tries it as a user would, Scoop's
# manifest is followed to the later version, check_msi.sh installs the MSI
# under Wine and upgrades it to the later one, and the site's pages are
# checked in a browser
# (packaging/site/check_page.sh, its screenshots kept in
# build/release-work/page-screenshots). The Debian systems come from the archive once, and
# are kept in build/release-work/check-roots. The published schemas are
# read from TEMPERATURE_REPORT_SCHEMAS, by default ../shared/schemas.
#
# usage: packaging/check_release.sh [SET]
set -euo pipefail
export LC_ALL=C
source=$(cd "$(dirname "$0")/.." && pwd)
release=$(cd "${1:-$source/build/release-set}" && pwd)
# The site of this release alone, that the release made beside the set.
repositories=$(cd "$release/../release-repo" && pwd)
schemas=${TEMPERATURE_REPORT_SCHEMAS:-$source/../shared/schemas}
# With a key named, the set must be signed, and its repositories are tried.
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
# its MSI; each program's runtime library besides mingw-w64's, as the bill
# of materials names it.
windows_architectures=()
declare -A windows_runtime
msi_architecture=
while IFS=$'\t' read -r architecture triplet msi_of; do
    windows_architectures+=("$architecture")
    case $triplet in
    x86_64-*) windows_runtime[$architecture]=libgcc ;;
    *) windows_runtime[$architecture]=compiler-rt ;;
    esac
    [[ $msi_of == - ]] || msi_architecture=$architecture
done < <(declared windows-processors architecture triplet msi_architecture)
name=$(declared get package)
version=$(declared version)
# The name of the set's file of a kind, as the release names it.
named() { # named KIND [ARCHITECTURE]
    declared name "$1" "$version" ${2:+--processor "$2"}
}
# The same of a Windows file.
windows_named() { # windows_named KIND ARCHITECTURE [VERSION]
    declared name "$1" "${3:-$version}" --windows "$2"
}
# An archive's top folder is its name without the extension.
top_of() { local file=$1 && file=${file%.tar.gz} && echo "${file%.zip}"; }

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch" && rm -rf "$scratch"' EXIT
# Where the release is published, as the set's manifest says (set_files.py
# checks the manifest against the set's files and release.json).
release_url=$("$python" "$source/packaging/set_files.py" fact "$release" address)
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
# The files that the release declares, for each processor.
minisigned=false
[[ -n ${TEMPERATURE_REPORT_MINISIGN_KEY:-} ]] && minisigned=true
names=(names "$version")
$signed && names+=(--signed)
$minisigned && names+=(--minisigned)
diff <("$python" "$source/packaging/set_files.py" "${names[@]}") \
    <(cd "$release" && find . -mindepth 1 -printf '%P\n' | sort) ||
    fail "the set does not hold the files it should (< expected, > made)"
# As publish.sh reads it: SHA256SUMS, each package's fields, the signatures.
set_check=(check "$release")
$signed && set_check+=(--key "$repositories/$name.asc")
$minisigned && set_check+=(--minisign-key "$repositories/$name.pub")
"$python" "$source/packaging/set_files.py" "${set_check[@]}" >/dev/null || fail "the set is not one to publish"
if $minisigned; then
    step "SHA256SUMS.minisig, with minisign's public key alone"
    # Its trusted comment, which minisign prints once the signature holds.
    comment="Trusted comment: temperature_report $version: SHA256SUMS"
    minisign -V -p "$repositories/$name.pub" -m "$release/SHA256SUMS" | grep -x "$comment" ||
        fail "SHA256SUMS.minisig is not a good signature by the site's minisign key, with \"$comment\""
    # And none of a SHA256SUMS with one byte changed.
    cp "$release/SHA256SUMS" "$release/SHA256SUMS.minisig" "$scratch/"
    first=$(head -c 1 "$scratch/SHA256SUMS")
    printf '%s' "$([[ $first == 0 ]] && echo 1 || echo 0)" |
        dd of="$scratch/SHA256SUMS" bs=1 seek=0 conv=notrunc status=none
    cmp -s "$release/SHA256SUMS" "$scratch/SHA256SUMS" && fail "SHA256SUMS's copy is not changed"
    if minisign -V -p "$repositories/$name.pub" -m "$scratch/SHA256SUMS" >/dev/null 2>&1; then
        fail "minisign takes SHA256SUMS.minisig for a SHA256SUMS with a byte changed"
    fi
fi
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
    "$python" "$source/packaging/site/readme.py" "$source/docs/release.md" provenance |
        sed "s/^version=.*/version=$version/" >"$scratch/provenance.sh"
    (cd "$scratch/provenance" && bash -euo pipefail "$scratch/provenance.sh") ||
        fail "the provenance is refused by docs/release.md's lines"
else
    provenance_check+=(--unsigned)
fi
PYTHONPATH="$source/packaging" "$python" -m release provenance "${provenance_check[@]}" || fail "the provenance is not the set's"
if $signed; then
    step "the signatures, with the project's public key alone"
    # As users check them: with the key published beside them, and no other.
    gpg --batch --quiet --dearmor <"$repositories/$name.asc" >"$scratch/key.gpg"
    verify() { # verify SIGNATURE [FILE]: a good signature by the project's key
        gpgv --quiet --keyring "$scratch/key.gpg" "$@" 2>"$scratch/gpgv.log" ||
            fail "$1 is not a good signature by the project's key: $(cat "$scratch/gpgv.log")"
    }
    verify "$release/SHA256SUMS.asc" "$release/SHA256SUMS"
    apt_dists=$repositories/apt/dists/$(declared get channels.apt.suite)
    verify "$apt_dists/Release.gpg" "$apt_dists/Release"
    verify "$apt_dists/InRelease"
    gpgv --quiet --keyring "$scratch/key.gpg" --output - "$apt_dists/InRelease" 2>/dev/null |
        cmp - "$apt_dists/Release" || fail "$apt_dists/InRelease does not sign its Release"
    verify "$repositories/rpm/repodata/repomd.xml.asc" "$repositories/rpm/repodata/repomd.xml"
    rpm_keys=(rpm --dbpath "$scratch/rpm-keys")
    "${rpm_keys[@]}" --initdb
    "${rpm_keys[@]}" --import "$repositories/$name.asc"
    for rpm in "$release"/*.rpm; do
        "${rpm_keys[@]}" -K "$rpm" | grep -E ': digests signatures OK$' >/dev/null ||
            fail "$rpm is not signed by the project's key"
    done
fi

# What every archive holds under its top folder, the program named for its
# system: every member but the folders, as the archive lists them, so that a
# member of another kind (a link, a device) is one too many. The bill of
# materials' check refuses it by its kind.
# The Windows one's text files end in .txt, and it has no manual page.
archive_files() {
    if [[ $1 == *.exe ]]; then
        printf '%s\n' LICENSE.txt README.md THIRD-PARTY-NOTICES.txt "bin/$1"
    else
        printf '%s\n' LICENSE README.md THIRD-PARTY-NOTICES "bin/$1" share/man/man1/temperature_report.1
    fi
}
members() {
    case $1 in
    *.zip) "$python" -c 'import sys, zipfile; print(*zipfile.ZipFile(sys.argv[1]).namelist(), sep="\n")' "$1" ;;
    *) tar -tzf "$1" ;;
    esac | grep -v '/$' | sort
}
check_archive() { # check_archive ARCHIVE BILL CYCLONEDX PROGRAM COMPONENT...
    local archive=$1 bill=$2 cyclonedx=$3 program=$4 top
    shift 4
    top=$(top_of "$(basename "$archive")")
    diff <(archive_files "$program" | sed "s|^|$top/|" | sort) <(members "$archive") ||
        fail "$archive does not hold the files it should (< expected, > held)"
    "$python" "$source/packaging/check_spdx.py" "$bill" "$archive" --version "$version" \
        --schemas "$schemas" "${@/#/--expect=}" --cyclonedx "$cyclonedx" ||
        fail "$(basename "$bill") or $(basename "$cyclonedx") is not the bill of materials of $archive"
}
step "the archives and their bills of materials"
# Every CycloneDX document of the set, against its schema, strictly.
cyclonedx=()
while read -r file; do cyclonedx+=("$release/$file"); done < <(
    "$python" "$source/packaging/set_files.py" names "$version" | grep '\.cdx\.json$')
NODE_PATH=$(bash "$source/packaging/site/install_modules.sh") node "$source/packaging/check_cyclonedx.js" \
    "${cyclonedx[@]}" || fail "a CycloneDX document of the set is not valid"
for architecture in "${architectures[@]}"; do
    check_archive "$release/$(named tarball "$architecture")" "$release/$(named bom-tarball "$architecture")" \
        "$release/$(named cyclonedx-tarball "$architecture")" temperature_report musl libgcc
done
for architecture in "${windows_architectures[@]}"; do
    check_archive "$release/$(windows_named zip "$architecture")" \
        "$release/$(windows_named bom-zip "$architecture")" "$release/$(windows_named cyclonedx-zip "$architecture")" \
        temperature_report.exe mingw-w64-runtime \
        "${windows_runtime[$architecture]}"
done
# The MSI's files, below Program Files, as msiextract gives them.
diff <(printf 'temperature_report/%s\n' LICENSE.txt README.md THIRD-PARTY-NOTICES.txt temperature_report.exe) \
    <(msiextract -C "$scratch/msi" "$release/$msi" | sort) || fail "$msi does not hold the files it should"
# Made at the release's date by a clock that stands still: a clock that
# ticked while wixl and msibuild ran would put a later time here on a busy
# machine, and a rebuild would not give the same MSI.
released=$("$python" -c 'import json, sys; print(json.load(open(sys.argv[1], encoding="utf-8"))["epoch"])' \
    "$release/$(named manifest)")
[[ $released =~ ^[0-9]+$ ]] || fail "the manifest's epoch is not a number: $released"
release_time=$(TZ=UTC LC_ALL=C date -u -d "@$released" '+%a %b %e %H:%M:%S %Y')
msi_times=$(TZ=UTC LC_ALL=C msiinfo suminfo "$release/$msi" | grep -E '^(Created|Last saved):')
[[ $msi_times == "Created: $release_time"$'\n'"Last saved: $release_time" ]] ||
    fail "$msi was not made at the release's date, $release_time: $msi_times"
msi_bill=$(windows_named bom-msi "$msi_architecture")
"$python" "$source/packaging/check_spdx.py" "$release/$msi_bill" "$release/$msi" \
    --version "$version" --schemas "$schemas" --expect=mingw-w64-runtime \
    "--expect=${windows_runtime[$msi_architecture]}" --cyclonedx "$release/$(windows_named cyclonedx-msi "$msi_architecture")" ||
    fail "$msi_bill is not the bill of materials of $msi"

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
# Each ZIP's program: its processor's, importing system DLLs alone, with
# its version; the MSI's that of its processor's ZIP.
declare -A windows_program
for architecture in "${windows_architectures[@]}"; do
    windows_zip=$(windows_named zip "$architecture")
    step "$windows_zip: the program"
    (cd "$scratch" && "$python" -m zipfile -e "$release/$windows_zip" .)
    windows_program[$architecture]=$scratch/$(top_of "$windows_zip")/bin/temperature_report.exe
    bash "$source/tests/windows_imports.sh" llvm-objdump "${windows_program[$architecture]}" "$architecture" ||
        fail "${windows_program[$architecture]} is not a console program of $architecture that imports system DLLs alone"
    size "${windows_program[$architecture]}"
    "$python" "$source/packaging/check_version_resource.py" "${windows_program[$architecture]}" --version "$version"
done
cmp "${windows_program[$msi_architecture]}" "$scratch/msi/temperature_report/temperature_report.exe" ||
    fail "$msi holds another program than the ZIP"
authenticode_certs=${TEMPERATURE_REPORT_AUTHENTICODE_CERTS:-}
authenticode_ca=${TEMPERATURE_REPORT_AUTHENTICODE_CA:-$authenticode_certs}
# The Windows files' signatures, for the rebuild to attach.
signatures=$scratch/authenticode
mkdir "$signatures"
if [[ -n $authenticode_certs ]]; then
    # A ZIP's program's signature in a folder named for the ZIP, as the
    # release looks for it.
    authenticode() { # authenticode FILE [FOLDER]: signed by the given certificate, and its signature kept
        osslsigncode verify -CAfile "$authenticode_ca" -in "$1" >"$scratch/osslsigncode.log" 2>&1 ||
            fail "$1 is not Authenticode-signed by the given certificate: $(cat "$scratch/osslsigncode.log")"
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
step "the winget and Scoop manifests"
zips=()
for architecture in "${windows_architectures[@]}"; do
    zips+=("$release/$(windows_named zip "$architecture")")
done
"$python" "$source/packaging/check_manifests.py" "$repositories" "$version" \
    "${zips[@]}" --msi "$release/$msi" --release-url "$release_url" --schemas "$schemas"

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
    fields=$(dpkg-deb -f "$deb" Package Version Architecture)
    [[ $fields == "Package: $name"$'\n'"Version: $version"$'\n'"Architecture: $architecture" ]] ||
        fail "$deb: $fields"
    # The tarball's program, which needs no library: nothing to depend on.
    depends=$(dpkg-deb -f "$deb" Depends Pre-Depends)
    [[ -z $depends ]] || fail "$deb depends on something: $depends"
    diff <(printf '%s\n' usr/bin/temperature_report \
        "usr/share/doc/$name/changelog.gz" "usr/share/doc/$name/copyright" \
        "usr/share/lintian/overrides/$name" usr/share/man/man1/temperature_report.1.gz) \
        <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort)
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
    fields=$(rpm -qp --nosignature --qf '%{NAME} %{VERSION}-%{RELEASE} %{ARCH} %{LICENSE} %{PREFIXES}\n' "$rpm")
    [[ $fields == "$name $version-1 ${rpm_architecture[$architecture]} $(declared get licence) (none)" ]] ||
        fail "$rpm: $fields (name, version, architecture, licence, relocations)"
    diff <(printf '%s\n' "/usr/bin/temperature_report " "/usr/share/licenses/$name/LICENSE l" \
        "/usr/share/licenses/$name/THIRD-PARTY-NOTICES l" "/usr/share/man/man1/temperature_report.1.gz d") \
        <(rpm -qp --nosignature --qf '[%{FILENAMES} %{FILEFLAGS:fflags}\n]' "$rpm" | grep -v "^/usr/share/licenses/$name ")
    if rpm -qpR --nosignature "$rpm" | grep -v '^rpmlib('; then
        fail "$rpm requires more than rpm itself"
    fi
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
    cmp "${tarball_program[$architecture]}" "$root/usr/bin/temperature_report" || fail "$rpm holds another program than its tarball"
    run_on "$architecture" "" "$root/usr/bin/temperature_report"
    "${rpm_in_root[@]}" -V "$name"
    "${rpm_in_root[@]}" -e "${force_debian[@]}" "$name"
    left=$(cd "$root" && find . ! -type d ! -path './var/lib/rpm/*')
    [[ -z $left ]] || fail "$rpm: left after removal: $left"
done

if $signed; then
    step "the site, its repositories added as docs/install.md adds them, an upgrade and a downgrade"
    # Published where its address points, and kept there.
    site=$source/build/release-work/site
    rm -rf "$site"
    publish() { TEMPERATURE_REPORT_RELEASE_URL=file://$site bash "$source/packaging/publish.sh" "$@"; }
    publish "$release" "$site"
    # Published again, the same set changes nothing, and another set of the
    # same version is refused.
    publish "$release" "$site" | grep 'already, the same files' || fail "publish.sh did not see $version published"
    cp -a "$release" "$scratch/other-set"
    echo >>"$scratch/other-set/$(named source)"
    PYTHONPATH="$source/packaging" "$python" -m release manifest refresh "$scratch/other-set" "$version"
    (cd "$scratch/other-set" && find . -maxdepth 1 -type f ! -name 'SHA256SUMS*' -printf '%P\n' | sort |
        xargs sha256sum >SHA256SUMS)
    gpg --batch --yes --quiet --local-user "$TEMPERATURE_REPORT_SIGNING_KEY" --armor --detach-sign \
        --output "$scratch/other-set/SHA256SUMS.asc" "$scratch/other-set/SHA256SUMS"
    if $minisigned; then
        minisign -S -s "$TEMPERATURE_REPORT_MINISIGN_KEY" -m "$scratch/other-set/SHA256SUMS" \
            -x "$scratch/other-set/SHA256SUMS.minisig" -t "temperature_report $version: SHA256SUMS" \
            <"${TEMPERATURE_REPORT_MINISIGN_PASSWORD_FILE:-/dev/null}" >/dev/null
    fi
    if publish "$scratch/other-set" "$site" 2>"$scratch/publish.log" ||
        ! grep 'already, with other files' "$scratch/publish.log"; then
        fail "publish.sh did not refuse $version again with other files: $(cat "$scratch/publish.log")"
    fi
    # A later version: the release made again, signed by the same key, from a
    # clone of the commit with its version raised and its entry in the
    # changelog, dated today.
    IFS=. read -r major minor patch <<<"$version"
    raised=$major.$minor.$((patch + 1))
    later=$scratch/later-tree
    git clone -q "$source" "$later"
    sed -i -E "0,/^( *VERSION )$version$/s//\1$raised/" "$later/CMakeLists.txt"
    sed -i "0,/^## \[/s//## [$raised] - $(date -u +%F)\n\n### Fixed\n\n- Nothing: a release to upgrade to.\n\n&/" \
        "$later/CHANGELOG.md"
    git -C "$later" -c user.name="release check" -c user.email=check@temperature-report.example \
        commit -q -a -m "Release $raised"
    PYTHONPATH="$later/packaging" python3 -m release make >/dev/null
    later_set=$later/build/release-set
    [[ -f $later_set/$(windows_named zip "$msi_architecture" "$raised") ]] ||
        fail "the clone with its version raised to $raised made no release of it"
    TEMPERATURE_REPORT_DEBIAN_ROOT=${TEMPERATURE_REPORT_DEBIAN_ROOT:-$roots/apt.tar} \
        bash "$source/packaging/check_repositories.sh" "$source/docs/install.md" "$site" "$report" "$later"
    # Each version's winget manifests in a folder of its own, Scoop's of the newest.
    winget=$site/$(declared winget-folder)
    [[ -d $winget/$version && -d $winget/$raised ]] ||
        fail "$winget does not keep the manifests of $version and of $raised"
    # Scoop's of the newest, which a bucket's copy of it follows to the newest.
    later_zips=()
    for architecture in "${windows_architectures[@]}"; do
        later_zips+=("$later_set/$(windows_named zip "$architecture" "$raised")")
    done
    "$python" "$source/packaging/check_manifests.py" "$site" "$raised" \
        "${later_zips[@]}" --release-url "file://$site" \
        --schemas "$schemas" --follow || fail "the manifests of $raised in $site"
    later_msi=$(windows_named msi "$msi_architecture" "$raised")
    step "$msi and $later_msi under Wine: install, upgrade, downgrade refused, uninstall"
    bash "$source/packaging/check_msi.sh" "$release/$msi" "$later_set/$later_msi" "$report"
    step "the site's pages of both versions, in a browser"
    bash "$source/packaging/site/check_page.sh" "$site" "$source/build/release-work/page-screenshots"
    bash "$source/packaging/site/test_page.sh" "$site"
else
    step "the site and its repositories: not tried, as the set is not signed (TEMPERATURE_REPORT_SIGNING_KEY)"
fi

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
diff <(cd "$release" && find . -mindepth 1 ! -name 'SHA256SUMS.*' -printf '%P\n' | sort) \
    <(cd "$remade" && find . -mindepth 1 -printf '%P\n' | sort) ||
    fail "the release made from the source archive does not hold the same files"
manifest=$(named manifest)
provenance=$(named provenance)
for file in "$release"/*; do
    base=$(basename "$file")
    if [[ $base == "$provenance" ]]; then
        # The same statement, unsigned; signed, the same but for the hashes
        # of the signed RPMs and of the manifest that gives them.
        "$python" - "$file" "$remade/$base" "$signed" <<'EOF' || fail "$base made from the source archive is not the same statement"
import base64, json, sys
def statement(path):
    found = json.loads(base64.b64decode(json.load(open(path, encoding="utf-8"))["payload"]))
    if sys.argv[3] == "true":
        for subject in found["subject"]:
            if subject["name"].endswith((".rpm", ".manifest.json")):
                del subject["digest"]
    return found
sys.exit(statement(sys.argv[1]) != statement(sys.argv[2]))
EOF
    elif $signed && [[ $base == *.rpm ]]; then
        digest() { rpm -qp --nosignature --qf '%{PAYLOADDIGEST}' "$1"; }
        [[ $(digest "$file") == "$(digest "$remade/$base")" ]] ||
            fail "$base made from the source archive has another payload"
    elif $signed && [[ $base == "$manifest" ]]; then
        # The same but for the signed RPMs' hashes and sizes.
        "$python" - "$file" "$remade/$base" <<'EOF' || fail "$base made from the source archive is not the same"
import json, sys
def unsigned(path):
    manifest = json.load(open(path, encoding="utf-8"))
    for entry in manifest["files"]:
        if entry["kind"] == "rpm":
            del entry["sha256"], entry["size"]
    return manifest
sys.exit(unsigned(sys.argv[1]) != unsigned(sys.argv[2]))
EOF
    elif [[ $base != SHA256SUMS.* ]] && { ! $signed || [[ $base != SHA256SUMS ]]; }; then
        cmp "$file" "$remade/$base" || fail "$base made from the source archive is not the same"
    fi
done
echo "the release set is complete and checked: $release"
