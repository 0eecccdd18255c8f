#!/usr/bin/env bash
# Installs a build into a fresh staging folder and checks that exactly the
# expected files arrive there.
#
# usage: install_layout.sh CMAKE BUILD_DIR EXPECTED_FILE...
set -u
cmake=$1 build=$2
shift 2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

"$cmake" --install "$build" --prefix "$stage" >/dev/null || exit 1
installed=$(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [[ $installed != "$expected" ]]; then
    echo "FAIL installed files differ from the expected ones:"
    diff <(echo "$expected") <(echo "$installed")
    exit 1
fi
echo "ok   installed: ${installed//$'\n'/ }"
