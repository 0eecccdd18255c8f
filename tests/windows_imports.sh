#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Checks that a Windows program is a 64-bit console program for its
# processor (AMD64 or ARM64, as CMake's CMAKE_SYSTEM_PROCESSOR names it, or
# x86_64 or aarch64, as the triplet does)
# that imports no DLL but KERNEL32 and msvcrt, which every Windows has, so
# that it runs with nothing installed beside it.
# The universal C runtime (ucrtbase and its api-ms-win-crt-* sets) is not on
# every Windows, and a toolchain that switched to it would bring it in unseen.
#
# usage: windows_imports.sh OBJDUMP PROGRAM AMD64|ARM64|x86_64|aarch64
set -u
objdump=$1 program=$2 processor=$3

headers=$("$objdump" -p "$program") || exit 1
failed=0
# The COFF header's machine, after the PE signature that 0x3c points to.
declare -A machines=([AMD64]=8664 [x86_64]=8664 [ARM64]=aa64 [aarch64]=aa64)
pe=$(od -An -tu4 -j 60 -N 4 "$program" | tr -d ' ')
machine=$(od -An -tx2 -j $((pe + 4)) -N 2 "$program" | tr -d ' ')
[[ $machine == "${machines[$processor]:-none}" ]] ||
    { echo "FAIL machine $machine, not $processor's"; failed=1; }
grep -q '^Magic.*(PE32+)' <<<"$headers" || { echo "FAIL not a 64-bit (PE32+) image"; failed=1; }
grep -q '^Subsystem.*(Windows CUI)' <<<"$headers" || { echo "FAIL not a console program"; failed=1; }

dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
[[ -n $dlls ]] || { echo "FAIL no imports found"; failed=1; }
while read -r dll; do
    case ${dll,,} in
    kernel32.dll | msvcrt.dll) echo "ok   $dll" ;;
    *) echo "FAIL $dll is neither KERNEL32 nor msvcrt"; failed=1 ;;
    esac
done <<<"$dlls"
exit $failed
