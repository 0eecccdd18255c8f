#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Checks the program's conversion as it was linked, inlined into main or not
# (link-time optimisation may do either): where it runs on the x87 unit, every
# product and sum must be stored as a 64-bit double (fstpl, fstl) before any
# other x87 instruction, or it stays in an 80-bit register and -15 * 1.8 + 32
# truncates to 4. SSE has no wider registers, and arithmetic that the compiler
# did itself runs nowhere: there is nothing to check then. Only
# celsius_to_fahrenheit and main are read, as a static program also holds its
# C library's own x87 code.
#
# usage: conversion_x87_guard.sh OBJDUMP PROGRAM
set -u -o pipefail
objdump=$1 program=$2

# One line for each x87 result used before it is stored as a double, then
# how many x87 and SSE arithmetic instructions there are.
findings=$("$objdump" -d -C --no-show-raw-insn "$program" | awk -F '\t' '
    /^[0-9a-f]+ <.*>:$/ {
        function_name = substr($0, index($0, "<"))
        reading = function_name ~ /^<(main|celsius_to_fahrenheit\(.*)>:$/
        functions += reading
        pending = ""
        next
    }
    !reading || NF < 2 { next }
    {
        split($2, words, " ")
        mnemonic = words[1]
        if (mnemonic ~ /^v?(add|sub|mul|div)[sp]d$/) sse++
        if (mnemonic !~ /^f/) next
        if (pending != "" && mnemonic !~ /^fstp?l$/)
            print "unguarded " function_name " " pending ", then " $2
        pending = mnemonic ~ /^fi?(add|sub|subr|mul|div|divr)/ ? $2 : ""
        x87 += pending != ""
    }
    END { print "counts", functions + 0, x87 + 0, sse + 0 }') || exit 1

read -r _ functions x87 sse <<<"$(grep '^counts ' <<<"$findings")"
if ((functions == 0)); then
    echo "FAIL neither celsius_to_fahrenheit nor main found in $program"
    exit 1
elif grep -q '^unguarded ' <<<"$findings"; then
    echo "FAIL an x87 result is used before it is stored as a double:"
    sed -n 's/^unguarded /     /p' <<<"$findings"
    exit 1
elif ((x87 > 0)); then
    echo "ok   the conversion runs on the x87 unit, each step stored as a double"
elif ((sse > 0)); then
    echo "ok   the conversion runs on SSE, with no wider registers"
else
    # Link-time optimisation can compute the table's conversions itself.
    echo "ok   no floating-point arithmetic is left to run: the compiler computed the conversion"
fi
