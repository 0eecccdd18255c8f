#!/usr/bin/env bash
# Checks that a Windows program is a 64-bit console program that imports no
# DLL but Windows' own, so that it runs with nothing installed beside it.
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
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) echo "ok   $dll" ;;
    *) echo "FAIL $dll is not part of Windows"; failed=1 ;;
    esac
done <<<"$dlls"
exit $failed
