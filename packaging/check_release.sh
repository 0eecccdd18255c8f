#!/usr/bin/env bash
# Checks a release set that packaging/release.cmake made, by default this tree's
# build/release-set, against this tree's project and commit: that it holds
# every file it should and SHA256SUMS covers them; each archive's files and
# headers; each program run on its architecture's baseline processor under
# qemu; each Debian package's fields and lintian, and its program run in an
# extracted Debian system of its own architecture; each RPM's fields and
# rpmlint, and its install into an empty root with dependencies checked, a
# run there, a verify and a removal that leaves nothing; the source archive,
# the commit's files, built and tested read-only out of tree. The Debian
# systems come from the archive once, and are kept in
# build/release-work/check-roots.
#
# usage: packaging/check_release.sh [SET]
set -euo pipefail
export LC_ALL=C
source=$(cd "$(dirname "$0")/.." && pwd)
release=$(cd "${1:-$source/build/release-set}" && pwd)
# The repositories and manifests that the release made beside the set.
repositories=$(cd "$release/../release-repo" && pwd)
# With a key named, the set must be signed, and its repositories are tried.
signed=false
[[ -n ${TEMPERATURE_REPORT_SIGNING_KEY:-} ]] && signed=true
# Debian's own Python, for its modules (python3-pefile,
# python3-license-expression), whatever python3 is first on PATH.
python=/usr/bin/python3
roots=$source/build/release-work/check-roots
report=$source/src/report.txt
name=temperature-report

# Each Debian architecture of the set (targets.txt), with the qemu that runs
# its programs, the oldest processor that Debian builds for, and its RPM
# architecture where Fedora ships it. Debian's s390x needs a z196, which
# qemu's emulation cannot be: it refuses the z196 models (they have
# facilities that it lacks), and runs the z196's instructions on an older
# model too. There its own model runs the program.
architectures=()
declare -A qemu cpu rpm_architecture musl_target
while read -r _ architecture rpm qemu_program baseline target; do
    architectures+=("$architecture")
    qemu[$architecture]=$qemu_program cpu[$architecture]=$baseline musl_target[$architecture]=$target
    [[ $rpm == - ]] || rpm_architecture[$architecture]=$rpm
done < <(grep -v '^#' "$source/packaging/targets.txt")

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch" && rm -rf "$scratch"' EXIT
# The version, as the project says it.
cmake -S "$source" -B "$scratch/project" -DBUILD_TESTING=OFF >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$scratch/project/CMakeCache.txt")
step() { echo "--- $*"; }
fail() {
    echo "FAIL $*" >&2
    exit 1
}
# For the README's table of the set.
size() { echo "stripped program: $(wc -c <"$1") bytes"; }
# A program built for more than Debian's baseline need not fail on the
# baseline processor (the run may never reach an instruction that it lacks),
# so the ARM and RISC-V programs' attributes are checked too: armhf has 16
# double registers and no NEON, armel is ARMv5TE with soft float, riscv64 is
# rv64gc (G's extensions, and the parts of them that the assembler names on
# their own: zmmul of M, zaamo and zalrsc of A). (musl's atomics carry ARMv6
# and v7 code that it chooses at run time: the Thumb tag is not the
# program's.)
check_baseline() {
    local architecture=$1 program=$2 attributes
    case $architecture in
    armhf)
        attributes=$(readelf -A "$program")
        if ! grep -x '  Tag_FP_arch: VFPv3-D16' <<<"$attributes" >/dev/null || grep SIMD <<<"$attributes"; then
            fail "$program is built for more than Debian's armhf: $attributes"
        fi
        ;;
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
# Runs a program on an architecture's baseline processor, with ROOT, if
# given, for the loader and the libraries.
run_on() {
    local architecture=$1 root=$2 program=$3
    local options=(-cpu "${cpu[$architecture]}")
    [[ -n $root ]] && options+=(-L "$root")
    "qemu-${qemu[$architecture]}" "${options[@]}" "$program" | cmp - "$report" ||
        fail "$program does not print the report on ${cpu[$architecture]}"
}

step "the set and its checksums"
# The Debian release that the published set is made on, as the release
# command names it.
release_debian=$(sed -n 's/^set(release_debian \(.*\))$/\1/p' "$source/packaging/release.cmake")
host_debian=$(sed -n "s/^VERSION_CODENAME=//p" /etc/os-release)
if [[ $host_debian != "$release_debian" ]]; then
    echo "checked as made on Debian $host_debian, not $release_debian: the programs' bytes differ" \
        "from the published set's, as the compilers and musl differ"
fi
expected=(SHA256SUMS "$name-$version.tar.gz" "$name-$version-win64.zip"
    "$name-$version-win64.spdx.json")
$signed && expected+=(SHA256SUMS.asc)
for architecture in "${architectures[@]}"; do
    expected+=("$name-$version-${musl_target[$architecture]}.tar.gz"
        "$name-$version-${musl_target[$architecture]}.spdx.json"
        "${name}_${version}_$architecture.deb")
    if [[ -v rpm_architecture[$architecture] ]]; then
        expected+=("$name-$version-1.${rpm_architecture[$architecture]}.rpm")
    fi
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$release" && find . -type f -printf '%P\n' | sort) ||
    fail "the set does not hold the files it should (< expected, > made)"
diff <(printf '%s\n' "${expected[@]}" | grep -vx 'SHA256SUMS\(\.asc\)\?' | sort) \
    <(sed 's/^[0-9a-f]*  //' "$release/SHA256SUMS" | sort) || fail "SHA256SUMS does not cover the set"
(cd "$release" && sha256sum --quiet -c SHA256SUMS)
if $signed; then
    # As a user checks it: with the project's public key, which the release
    # publishes beside the set, and no other.
    gpg --batch --quiet --dearmor <"$repositories/$name.asc" >"$scratch/key.gpg"
    gpgv --keyring "$scratch/key.gpg" "$release/SHA256SUMS.asc" "$release/SHA256SUMS" 2>&1 ||
        fail "SHA256SUMS.asc is not a good signature of SHA256SUMS by the project's key"
fi

# What every archive holds under its top folder, the program named for its
# system.
archive_files() {
    printf '%s\n' LICENSE README.md THIRD-PARTY-NOTICES "bin/$1" share/man/man1/temperature_report.1
}
for architecture in "${architectures[@]}"; do
    top=$name-$version-${musl_target[$architecture]}
    step "$top.tar.gz"
    tar -xzf "$release/$top.tar.gz" -C "$scratch"
    diff <(archive_files temperature_report) <(cd "$scratch/$top" && find . -type f -printf '%P\n' | sort)
    program=$scratch/$top/bin/temperature_report
    headers=$(readelf -h -l -d -S "$program")
    grep 'Type:[[:space:]]*DYN' <<<"$headers" >/dev/null || fail "$program is not position-independent"
    if grep -E 'INTERP|NEEDED|\.symtab' <<<"$headers"; then
        fail "$program needs a loader or a library, or is not stripped"
    fi
    check_baseline "$architecture" "$program"
    run_on "$architecture" "" "$program"
    size "$program"
    "$python" "$source/packaging/check_spdx.py" "$release/$top.spdx.json" "$release/$top.tar.gz" \
        --version "$version" --expect musl --expect libgcc
done
step "$name-$version-win64.zip"
(cd "$scratch" && python3 -m zipfile -e "$release/$name-$version-win64.zip" .)
diff <(archive_files temperature_report.exe) \
    <(cd "$scratch/$name-$version-win64" && find . -type f -printf '%P\n' | sort)
size "$scratch/$name-$version-win64/bin/temperature_report.exe"
"$python" "$source/packaging/check_version_resource.py" \
    "$scratch/$name-$version-win64/bin/temperature_report.exe" --version "$version"
"$python" "$source/packaging/check_spdx.py" "$release/$name-$version-win64.spdx.json" \
    "$release/$name-$version-win64.zip" --version "$version" --expect mingw-w64-runtime --expect libgcc
step "the winget and Scoop manifests"
"$python" "$source/packaging/check_manifests.py" "$repositories" "$release/$name-$version-win64.zip"

step "the Debian packages: lintian"
debs=()
for architecture in "${architectures[@]}"; do
    debs+=("$release/${name}_${version}_$architecture.deb")
done
lintian --pedantic -I -E --fail-on error,warning,info,pedantic,experimental "${debs[@]}"
mkdir -p "$roots"
for architecture in "${architectures[@]}"; do
    deb=$release/${name}_${version}_$architecture.deb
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
        # riscv64 is a release architecture from Debian 13 on.
        suite=bookworm
        [[ $architecture == riscv64 ]] && suite=trixie
        mmdebstrap --quiet --variant=extract --include=libc6 --arch="$architecture" "$suite" \
            "${system%.tar}.new.tar"
        mv "${system%.tar}.new.tar" "$system"
    fi
    root=$scratch/root-$architecture
    mkdir "$root"
    tar -xf "$system" -C "$root"
    dpkg-deb -x "$deb" "$root"
    program=$root/usr/bin/temperature_report
    cmp "$scratch/$name-$version-${musl_target[$architecture]}/bin/temperature_report" "$program" ||
        fail "$deb holds another program than its tarball"
    run_on "$architecture" "$root" "$program"
done

step "the RPMs: rpmlint"
rpms=()
for architecture in "${!rpm_architecture[@]}"; do
    rpms+=("$release/$name-$version-1.${rpm_architecture[$architecture]}.rpm")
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
    rpm=$release/$name-$version-1.${rpm_architecture[$architecture]}.rpm
    step "$(basename "$rpm")"
    fields=$(rpm -qp --nosignature --qf '%{NAME} %{VERSION}-%{RELEASE} %{ARCH} %{LICENSE} %{PREFIXES}\n' "$rpm")
    [[ $fields == "$name $version-1 ${rpm_architecture[$architecture]} MIT (none)" ]] ||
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
        "${rpm_in_root[@]}" -K "$rpm" | grep -E ': digests signatures OK$' ||
            fail "$rpm is not signed by the project's key"
    fi
    "${rpm_in_root[@]}" -i "${force_debian[@]}" --ignorearch "$rpm"
    cmp "$scratch/$name-$version-${musl_target[$architecture]}/bin/temperature_report" \
        "$root/usr/bin/temperature_report" || fail "$rpm holds another program than its tarball"
    run_on "$architecture" "" "$root/usr/bin/temperature_report"
    "${rpm_in_root[@]}" -V "$name"
    "${rpm_in_root[@]}" -e "${force_debian[@]}" "$name"
    left=$(cd "$root" && find . ! -type d ! -path './var/lib/rpm/*')
    [[ -z $left ]] || fail "$rpm: left after removal: $left"
done

if $signed; then
    step "the repositories, added as the README adds them, and an upgrade"
    # Published where their URL points: the release's own folder URL.
    published=$scratch/published
    epoch=$(sed -n 's/^set(CPACK_TEMPERATURE_REPORT_RELEASE_EPOCH "\(.*\)")$/\1/p' \
        "$scratch/project/CPackConfig.cmake")
    TEMPERATURE_REPORT_RELEASE_URL=file://$published SOURCE_DATE_EPOCH=$epoch \
        bash "$source/packaging/repositories.sh" "$release" "$published" >/dev/null
    # A later version to upgrade to: the release made again from a copy of
    # the commit with its version raised, and signed by the same key.
    IFS=. read -r major minor patch <<<"$version"
    raised=$major.$minor.$((patch + 1))
    git clone -q "$source" "$scratch/later-tree"
    sed -i -E "0,/^( *VERSION )$version$/s//\1$raised/" "$scratch/later-tree/CMakeLists.txt"
    git -C "$scratch/later-tree" -c user.name="release check" -c user.email=check@temperature-report.example \
        commit -q -a -m "Raise the version to $raised"
    cmake -P "$scratch/later-tree/packaging/release.cmake" >/dev/null
    [[ -f $scratch/later-tree/build/release-set/$name-$raised-win64.zip ]] ||
        fail "the copy of the tree with its version raised to $raised made no release of it"
    TEMPERATURE_REPORT_RELEASE_URL=file://$scratch/later SOURCE_DATE_EPOCH=$epoch \
        bash "$source/packaging/repositories.sh" "$scratch/later-tree/build/release-set" "$scratch/later" >/dev/null
    bash "$source/packaging/check_repositories.sh" "$source/README.md" "$published" "$report" \
        "$scratch/later"
else
    step "the repositories: not tried, as the set is not signed (TEMPERATURE_REPORT_SIGNING_KEY)"
fi

step "$name-$version.tar.gz: the commit, built read-only as a distribution builds it"
tar -xzf "$release/$name-$version.tar.gz" -C "$scratch"
mkdir "$scratch/commit"
git -C "$source" archive HEAD | tar -xf - -C "$scratch/commit"
diff -r "$scratch/commit" "$scratch/$name-$version" || fail "the source archive is not this commit's files"
chmod -R a-w "$scratch/$name-$version"
mkdir "$scratch/build"
as_packager=()
if ((EUID == 0)); then
    # Root writes into a read-only folder: build as nobody.
    chmod a+rx "$scratch"
    chown nobody "$scratch/build"
    as_packager=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
"${as_packager[@]}" cmake -S "$scratch/$name-$version" -B "$scratch/build" >/dev/null
"${as_packager[@]}" cmake --build "$scratch/build" >/dev/null
"${as_packager[@]}" ctest --test-dir "$scratch/build" --output-on-failure | tail -n 3
echo "the release set is complete and checked: $release"
