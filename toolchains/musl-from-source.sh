#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Builds Debian's musl-dev for architectures whose musl-dev this machine's
# Debian release does not ship (riscv64 on Debian 12; mipsel and mips64el on
# Debian 13), from the musl source package that the shipped ones come from,
# at the same version, and puts it where the toolchain file looks when dpkg
# has none: /usr/local/lib/<musl's name> and /usr/local/include/<musl's
# name>, beside the /usr/lib/<musl's name> of each musl-dev:<arch>. Nothing
# is given to dpkg (Debian's musl:<arch> of the other processors owns the
# same shared files with other bytes).
#
# The source comes through apt, checked against the suite's signed Release
# file (debian-source.sh). Debian's own packaging, cross-built, makes it,
# with Debian's patches, flags and configuration, as Debian would build
# musl-dev:<arch>; its package is unpacked here, its gcc specs pointed at
# the new place, and its control fields and the .dsc kept beside it, as the
# facts that the bill of materials and the notices read. Debian's packaging
# is reproducible: the same source gives the same files in any folder, at
# any time.
#
# Run once, at install time (.ci/run does); an architecture already built at
# the version of the host's musl-dev is left as it is.
#
# usage: toolchains/musl-from-source.sh ARCHITECTURE...   (Debian's names)
set -euo pipefail
if (($# == 0)); then
    echo "usage: $0 ARCHITECTURE..." >&2
    exit 2
fi
prefix=/usr/local
# The version of the host's own musl-dev, which every musl-dev:<arch> of the
# release shares.
version=$(dpkg-query -W -f '${source:Version}' "musl-dev:$(dpkg --print-architecture)")
# shellcheck source=toolchains/debian-source.sh
. "$(dirname "$0")/debian-source.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fetched=false
for architecture in "$@"; do
    triplet=$(dpkg-architecture -a "$architecture" -qDEB_HOST_GNU_TYPE 2>/dev/null)
    for control in "$prefix"/lib/*/musl-dev.control; do
        if [[ -f $control ]] && grep -qx "Architecture: $architecture" "$control" &&
            grep -qx "Version: $version" "$control"; then
            echo "musl-dev:$architecture $version: already in $(dirname "$control")"
            continue 2
        fi
    done
    if ! $fetched; then
        debian_source "$scratch" "musl=$version"
        fetched=true
    fi
    echo "musl-dev:$architecture $version: building, with $triplet-gcc"
    build=$scratch/build-$architecture
    mkdir "$build"
    dpkg-source -x "$scratch/source/musl_${version#*:}.dsc" "$build/musl" >/dev/null 2>&1
    # -d: its build dependencies are the cross compiler, which dpkg knows
    # nothing of when it is not installed as the target's own package.
    (cd "$build/musl" && env -u CFLAGS -u CPPFLAGS -u LDFLAGS \
        dpkg-buildpackage -a "$architecture" -B -d -uc -us -J >"$build/log" 2>&1) || {
        tail -n 30 "$build/log" >&2
        exit 1
    }
    deb=$(echo "$build"/musl-dev_*_"$architecture".deb)
    dpkg-deb -x "$deb" "$build/unpacked"
    specs=$(echo "$build"/unpacked/usr/lib/*/musl-gcc.specs)
    name=$(basename "$(dirname "$specs")")
    rm -rf "${prefix:?}/lib/$name" "${prefix:?}/include/$name"
    mkdir -p "$prefix/lib" "$prefix/include"
    cp -R "$build/unpacked/usr/lib/$name" "$prefix/lib/"
    cp -R "$build/unpacked/usr/include/$name" "$prefix/include/"
    sed -i -e "s|/usr/lib/$name|$prefix/lib/$name|g" -e "s|/usr/include/$name|$prefix/include/$name|g" \
        "$prefix/lib/$name/musl-gcc.specs"
    cp "$scratch/source/musl_${version#*:}.dsc" "$prefix/lib/$name/"
    # Written last: it says the folder is whole.
    dpkg-deb -f "$deb" >"$prefix/lib/$name/musl-dev.control"
    echo "musl-dev:$architecture $version: in $prefix/lib/$name and $prefix/include/$name"
done
