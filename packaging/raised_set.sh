#!/usr/bin/env bash
# Makes a small release set of a later version, for an upgrade to be tried
# on: a copy of the committed tree with the project's version raised, built
# as the release builds it, for x86-64 alone: its Debian package, its RPM and
# the Windows ZIP (which repositories.sh takes the version from).
#
# usage: raised_set.sh SOURCE OUTPUT VERSION
set -euo pipefail
export LC_ALL=C
if (($# != 3)); then
    echo "usage: $0 SOURCE OUTPUT VERSION" >&2
    exit 2
fi
source=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
version=$3
# CPack's RPM generator refuses a path with a space in it.
work=$(mktemp -d /tmp/temperature-report-raised.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir "$work/tree"
git -C "$source" archive HEAD | tar -xf - -C "$work/tree"
sed -i -E "0,/^( *VERSION )[0-9.]+$/s//\1$version/" "$work/tree/CMakeLists.txt"
grep -q -E "^ *VERSION $version$" "$work/tree/CMakeLists.txt" ||
    { echo "could not raise the version in $work/tree/CMakeLists.txt" >&2; exit 1; }
build() {
    local folder=$1
    shift
    cmake -S "$work/tree" -B "$work/$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        "$@" >/dev/null
    cmake --build "$work/$folder" >/dev/null
}
build static --toolchain "$work/tree/toolchains/linux.cmake" -DTEMPERATURE_REPORT_C_LIBRARY=musl
build windows --toolchain "$work/tree/toolchains/windows.cmake"
(cd "$work/static" && cpack -G "DEB;RPM" -B "$work/packages" >/dev/null)
(cd "$work/windows" && cpack -G ZIP -B "$work/packages" >/dev/null)
find "$work/packages" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.rpm' -o -name '*.zip' \) \
    -exec cp {} "$out/" \;
