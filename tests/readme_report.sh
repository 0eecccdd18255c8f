#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Checks that the README's first block of code is the report, byte for byte.
#
# usage: readme_report.sh README GOLDEN
set -u
readme=$1 golden=$2

sample=$(mktemp -p "$PWD") || exit 1
trap 'rm -f "$sample"' EXIT
awk '/^```/ { ++fence; next } fence == 1' "$readme" >"$sample"
if ! cmp -s "$golden" "$sample"; then
    echo "FAIL the first block of code in $readme is not the report of $golden:"
    diff --label "$golden" --label "$readme" -u "$golden" "$sample"
    exit 1
fi
echo "ok   $readme shows the report"
