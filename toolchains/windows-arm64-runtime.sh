#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Builds what clang needs to link a Windows ARM64 console program and that
# Debian ships for x86 Windows only: mingw-w64's headers and C runtime (start
# files, libmingwex, the import libraries of the system's DLLs), from the
# mingw-w64 source package of the host's mingw-w64-common, at its version;
# and, of LLVM's compiler-rt builtins, the one that mingw-w64's arm64 code
# calls and Windows leaves to the compiler's runtime, __chkstk (the stack
# probe of a frame larger than a page), from the source package of the
# host's clang, at its version. It puts them where clang looks for
# aarch64-w64-mingw32 under the sysroot /usr/local: /usr/local/aarch64-w64-mingw32
# (the builtins in its lib/compiler-rt, an archive of its own). Nothing is
# given to dpkg.
#
# The sources come through apt, checked against the suite's signed Release
# file (debian-source.sh). mingw-w64's is unpacked with Debian's patches; of
# LLVM's, whose unpacked tree is over a gigabyte, only the builtins' files
# are taken from the checked upstream tarball, after checking that none of Debian's patches
# touches them. Debian's rules build mingw-w64 for i686 and x86_64 with GCC
# only, so the arm64 build is configured here as they configure those, with
# clang and LLVM's tools, and Debian's flags for target code (no hardening,
# no LTO). Each folder gets the .dsc it was built from and a file of control
# fields, the facts that the bill of materials and the notices read. The
# same sources give the same files in any folder, at any time.
#
# Run once, at install time (.ci/run does); a runtime already built at the
# versions of the host's packages is left as it is.
#
# usage: toolchains/windows-arm64-runtime.sh
set -euo pipefail
triplet=aarch64-w64-mingw32
prefix=/usr/local/$triplet
builtins=$prefix/lib/compiler-rt
mingw_version=$(dpkg-query -W -f '${source:Version}' mingw-w64-common)
clang_package=$(dpkg-query -S "$(readlink -f "$(command -v clang)")" | cut -d: -f1)
llvm_source=$(dpkg-query -W -f '${source:Package}' "$clang_package")
llvm_version=$(dpkg-query -W -f '${source:Version}' "$clang_package")
# shellcheck source=toolchains/debian-source.sh
. "$(dirname "$0")/debian-source.sh"

built() { grep -qx "Version: $2" "$1/$3.control" 2>/dev/null; }
if built "$prefix/lib" "$mingw_version" mingw-w64 && built "$builtins" "$llvm_version" compiler-rt; then
    echo "$triplet: mingw-w64 $mingw_version and $llvm_source $llvm_version already in $prefix"
    exit 0
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
debian_source "$scratch" "mingw-w64=$mingw_version" "$llvm_source=$llvm_version"
mingw_dsc=$scratch/source/mingw-w64_${mingw_version#*:}.dsc
llvm_dsc=$scratch/source/${llvm_source}_${llvm_version#*:}.dsc

# Flags as Debian's rules give target code, with the build folder's name
# kept out of the objects.
flags=(-g -O2 "-ffile-prefix-map=$scratch=.")
tools=(CC="clang --target=$triplet" DLLTOOL=llvm-dlltool AR=llvm-ar RANLIB=llvm-ranlib)

echo "$triplet: mingw-w64 $mingw_version, from Debian's source, with clang"
dpkg-source -x "$mingw_dsc" "$scratch/mingw-w64" >/dev/null 2>&1
staged=$scratch/staged/$triplet
mkdir -p "$scratch/headers" "$scratch/crt"
# msvcrt.dll, as Debian's mingw-w64 packages are built for, and the x64
# program links: from mingw-w64 12 on, the source's own default is the
# Universal C Runtime's DLLs.
crt=--with-default-msvcrt=msvcrt
(cd "$scratch/headers" && "$scratch/mingw-w64/mingw-w64-headers/configure" --host=$triplet \
    --prefix="$staged" "$crt" >"$scratch/headers.log" 2>&1 && make install >>"$scratch/headers.log" 2>&1) || {
    tail -n 30 "$scratch/headers.log" >&2
    exit 1
}
# Of the runtime, the start files and the libraries that windows.cmake
# links: the import libraries of every other DLL of Windows, which a console
# program that imports KERNEL32 and msvcrt alone never links, would take
# three times as long.
libraries=(mingw32 mingwex moldname msvcrt kernel32)
(cd "$scratch/crt" && env "${tools[@]}" CFLAGS="${flags[*]} -isystem $staged/include" \
    "$scratch/mingw-w64/mingw-w64-crt/configure" --host=$triplet --prefix="$staged" \
    --disable-lib32 --disable-lib64 --enable-libarm64 "$crt" >"$scratch/crt.log" 2>&1) || {
    tail -n 30 "$scratch/crt.log" >&2
    exit 1
}
# The start files, as the Makefile lists those that it installs.
mapfile -t start_files < <(sed -n '/^crt64_DATA = /,/[^\\]$/p' "$scratch/crt/Makefile" |
    grep -o 'libarm64/[A-Za-z0-9_]*\.o')
archives=("${libraries[@]/#/libarm64/lib}")
targets=("${start_files[@]}" "${archives[@]/%/.a}")
# The folder that the Makefile's full build would make first.
mkdir "$scratch/crt/libarm64"
(cd "$scratch/crt" && make -j"$(nproc)" "${targets[@]}" >>"$scratch/crt.log" 2>&1) || {
    tail -n 30 "$scratch/crt.log" >&2
    exit 1
}
mkdir -p "$staged/lib"
(cd "$scratch/crt/libarm64" && cp "${targets[@]#libarm64/}" "$staged/lib/")

echo "$triplet: __chkstk of compiler-rt's builtins, from $llvm_source $llvm_version"
upstream=$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(.*\.orig\.tar\.[a-z0-9]*\)$/\1/p' "$llvm_dsc" | head -n 1)
debian_part=$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(.*\.debian\.tar\.[a-z0-9]*\)$/\1/p' "$llvm_dsc" | head -n 1)
wanted=(compiler-rt/lib/builtins/aarch64/chkstk.S compiler-rt/lib/builtins/assembly.h compiler-rt/LICENSE.TXT)
mkdir "$scratch/llvm" "$scratch/llvm-debian"
tar -xf "$scratch/source/$debian_part" -C "$scratch/llvm-debian"
for file in "${wanted[@]}"; do
    if grep -rlF -- "/$file" "$scratch/llvm-debian/debian/patches" >&2; then
        echo "Debian's patches of $llvm_source change $file: apply them here" >&2
        exit 1
    fi
done
tar -xf "$scratch/source/$upstream" -C "$scratch/llvm" --strip-components=1 --wildcards "${wanted[@]/#/*/}"
(cd "$scratch/llvm/compiler-rt/lib/builtins" &&
    clang --target=$triplet "${flags[@]}" -c aarch64/chkstk.S -o "$scratch/chkstk.o")
mkdir -p "$staged/lib/compiler-rt"
# D: no dates, owners or modes in the archive.
llvm-ar rcsD "$staged/lib/compiler-rt/libclang_rt.builtins-aarch64.a" "$scratch/chkstk.o"
cp "$scratch/llvm/compiler-rt/LICENSE.TXT" "$staged/lib/compiler-rt/"
cp "$llvm_dsc" "$staged/lib/compiler-rt/"
cp "$mingw_dsc" "$staged/lib/"

rm -rf "${prefix:?}"
cp -R "$staged" "$prefix"
# Written last: each says its folder is whole.
control() { # PACKAGE SOURCE VERSION HOW
    printf 'Package: %s\nSource: %s\nVersion: %s\nArchitecture: arm64\nBuilt-With: %s\n' "$@"
}
control compiler-rt "$llvm_source" "$llvm_version" "clang, its __chkstk alone," \
    >"$builtins/compiler-rt.control"
control mingw-w64 mingw-w64 "$mingw_version" \
    "clang, configured as Debian's rules configure its x86 builds," >"$prefix/lib/mingw-w64.control"
echo "$triplet: in $prefix"
