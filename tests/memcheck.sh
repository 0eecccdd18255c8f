#!/usr/bin/env bash
# Runs the program under valgrind's memcheck, which must find no error and no
# leak, and compares what it prints with the report. Valgrind runs a copy
# without debugging information, which it may not be able to read (Debian
# 12's cannot read Clang's DWARF 5), and puts its own files in a folder under
# the test's working directory, not in /tmp.
#
# usage: memcheck.sh STRIP VALGRIND GOLDEN PROGRAM
set -u -o pipefail
strip=$1 valgrind=$2 golden=$3 program=$4

work=$(mktemp -d -p "$PWD" memcheck.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
"$strip" --strip-debug -o "$work/program" "$program" || exit 1
TMPDIR=$work "$valgrind" --tool=memcheck --error-exitcode=1 --leak-check=full \
    --show-leak-kinds=all --errors-for-leak-kinds=all --quiet "$work/program" | cmp - "$golden"
