#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Checks that the conversion library leaves no name for the C library to
# define. Two kinds of name may be left: those that the linker itself defines
# for position-independent code, and those of the compiler's own runtime
# (libgcc), which the compiler calls for arithmetic that the processor lacks,
# such as armel's soft-float doubles. The program and the tests link that
# runtime whatever their C library, so its code is the same in both.
#
# usage: conversion_calls_nothing.sh NM LIBRARY COMPILER [COMPILER_FLAG]...
set -u -o pipefail
nm=$1 library=$2
compiler=("${@:3}")

# The global offset table's base on 32-bit x86, the table of contents on
# 64-bit PowerPC, and the offset to the global pointer in MIPS o32's PIC code.
linker_names=(_GLOBAL_OFFSET_TABLE_ .TOC. _gp_disp)

runtime=$("${compiler[@]}" -print-libgcc-file-name) || exit 1
if [[ ! -f $runtime ]]; then
    echo "FAIL the compiler's runtime, $runtime, is not installed"
    exit 1
fi
# Only the names reserved to the implementation: a runtime may define public
# ones too (mingw-w64's has mprotect and getpagesize), and a call by such a
# name is a call to the C library wherever the runtime lacks it. nm names
# each of the runtime's empty members on its error output.
runtime_names=$("$nm" --defined-only --extern-only "$runtime" 2>/dev/null |
    awk 'NF == 3 && $3 ~ /^_[_A-Z]/ { print $3 }' | sort -u) || exit 1
if [[ -z $runtime_names ]]; then
    echo "FAIL no names found in the compiler's runtime, $runtime"
    exit 1
fi

symbols=$("$nm" --undefined-only --print-file-name "$library") || exit 1
calls=$(awk 'NR == FNR { allowed[$1]; next } NF && !($NF in allowed)' \
    <(printf '%s\n' "${linker_names[@]}" "$runtime_names") - <<<"$symbols")
if [[ -n $calls ]]; then
    echo "FAIL the conversion calls out:"
    echo "$calls"
    exit 1
fi
left=$(awk 'NF { print $NF }' <<<"$symbols" | sort -u | paste -sd ' ' -)
echo "ok   the conversion calls nothing but the linker's and the compiler's runtime: ${left:-none}"
