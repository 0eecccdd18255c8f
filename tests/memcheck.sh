#!/usr/bin/env bash
# Runs the program under valgrind's memcheck, which must find no error and no
# leak, and compares what it prints with the report. Valgrind's own files go
# to a folder under the test's working directory, not to /tmp.
#
# usage: memcheck.sh VALGRIND GOLDEN PROGRAM
set -u -o pipefail
valgrind=$1 golden=$2 program=$3

work=$(mktemp -d -p "$PWD" memcheck.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
TMPDIR=$work "$valgrind" --tool=memcheck --error-exitcode=1 --leak-check=full \
    --show-leak-kinds=all --errors-for-leak-kinds=all --quiet "$program" | cmp - "$golden"
