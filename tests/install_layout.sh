#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Installs a build into a fresh staging folder and checks that exactly the
# expected files arrive there. The stage is the DESTDIR, which takes every
# file, one bound for an absolute install folder too: the test writes nothing
# outside its own working directory, whatever the install folders or a
# DESTDIR in the caller's environment.
#
# usage: install_layout.sh CMAKE BUILD_DIR CONFIG EXPECTED_FILE...
# CONFIG is the configuration to install (none for a single-configuration
# build without a type); each EXPECTED_FILE is the absolute path it would be
# installed to.
set -u
cmake=$1 build=$2 config=$3
shift 3
stage=$(mktemp -d -p "$PWD" install_layout.XXXXXX) || exit 1
trap 'rm -rf "$stage"' EXIT

configuration=()
[[ -n $config ]] && configuration=(--config "$config")
DESTDIR=$stage "$cmake" --install "$build" "${configuration[@]}" >/dev/null || exit 1
installed=$(cd "$stage" && find . -type f -o -type l | sed 's|^\./|/|' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [[ $installed != "$expected" ]]; then
    echo "FAIL installed files differ from the expected ones:"
    diff <(echo "$expected") <(echo "$installed")
    exit 1
fi
echo "ok   installed: ${installed//$'\n'/ }"
