#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Runs the program under valgrind's memcheck, which must find no error and no
# leak, and checks that it prints there what it prints on its own. Valgrind
# runs a copy without debugging information, which it may not be able to
# read (Debian 12's cannot read Clang's DWARF 5), and puts its own files in a
# folder under the test's working directory, not in /tmp.
#
# A build for a newer processor than valgrind knows (AVX-512, say, under
# -march=native) stops it at the first instruction it cannot decode: it then
# raises SIGILL, and the program has not been checked. That is a skip, with
# valgrind's reason, unless it found an error before it stopped.
#
# usage: memcheck.sh STRIP VALGRIND PROGRAM
set -u -o pipefail
strip=$1 valgrind=$2 program=$3

work=$(mktemp -d -p "$PWD" memcheck.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
"$strip" --strip-debug -o "$work/program" "$program" || exit 1
"$work/program" >"$work/plain" || { echo "FAIL the program exited with status $?"; exit 1; }
# The braces keep bash's own note of a signal's death out of the output.
{
    TMPDIR=$work "$valgrind" --tool=memcheck --error-exitcode=1 --leak-check=full \
        --show-leak-kinds=all --errors-for-leak-kinds=all --error-markers=error-begin,error-end \
        --log-file="$work/log" "$work/program" >"$work/out" 2>"$work/err"
} 2>/dev/null
status=$?

# What a program that valgrind kills leaves reachable is not a leak of its
# own: only the errors before its end count then.
ended_by_signal=$(grep -m 1 'Process terminating with default action of signal' "$work/log")
errors=$(awk '/Process terminating with default action of signal/ { exit }
    /== error-begin$/ { ++errors } END { print errors + 0 }' "$work/log")
if ((errors == 0)) && grep -q 'valgrind: Unrecognised instruction' "$work/log" &&
    [[ $ended_by_signal == *'signal 4 (SIGILL)'* ]]; then
    echo "skipped: valgrind cannot run this build: $(grep -m 1 'unhandled instruction bytes' "$work/log")"
    sed -n '/valgrind: Unrecognised instruction/,/^==[0-9]*==    at /p' "$work/log"
    exit 77
fi
if ((status != 0)) || [[ -n $ended_by_signal ]] || [[ -s $work/err ]]; then
    echo "FAIL memcheck: exit status $status"
    cat "$work/log" "$work/err"
    exit 1
fi
if ! cmp -s "$work/plain" "$work/out"; then
    echo "FAIL under valgrind the program prints other than on its own:"
    diff --label alone --label valgrind -u "$work/plain" "$work/out" | head -20
    exit 1
fi
echo "ok   memcheck found no error and no leak"
