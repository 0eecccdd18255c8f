#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Checks that a Windows program is a 64-bit console program that imports no
# DLL but KERNEL32 and msvcrt, which every Windows has, so that it runs with
# nothing installed beside it. The universal C runtime (ucrtbase and its
# api-ms-win-crt-* sets) is not on every Windows, and a toolchain that
# switched to it would bring it in unseen.
#
# usage: windows_imports.sh OBJDUMP PROGRAM
set -u
objdump=$1 program=$2

headers=$("$objdump" -p "$program") || exit 1
failed=0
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
