#!/usr/bin/env bash
# Checks that the README's first block of code is the report, byte for byte.
#
# usage: readme_report.sh README GOLDEN
set -u
readme=$1 golden=$2

cmp "$golden" <(awk '/^```/ { ++fence; next } fence == 1' "$readme")
