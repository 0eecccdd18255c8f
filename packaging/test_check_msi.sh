#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Proves that check_msi.sh refuses an installer that breaks a rule of
# Windows Installer's validation, shows Apps and Features less than it
# should, or cannot be repaired: each case is a copy of MSI with one of its
# tables changed by msibuild, given as the older of the two, and
# check_msi.sh must refuse it for that fault, and name it; all but the
# last before it installs anything.
#
# usage: packaging/test_check_msi.sh MSI REPORT
set -euo pipefail
if (($# != 2)); then
    echo "usage: $0 MSI REPORT" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
msi=$(realpath "$1") report=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
cases=0
refused() { # refused CASE MESSAGE QUERY...
    local name=$1 message=$2 broken=$scratch/$cases.msi log=$scratch/$cases.log
    shift 2
    cases=$((cases + 1))
    cp "$msi" "$broken"
    local query
    for query in "$@"; do
        msibuild "$broken" -q "$query"
    done
    if bash "$here/check_msi.sh" "$broken" "$msi" "$report" >"$log" 2>&1; then
        echo "FAIL $name: check_msi.sh passed it"
        failed=1
    elif grep -F -- "$message" "$log" >/dev/null; then
        echo "ok   $name: $(grep -m 1 -F -- "$message" "$log")"
    else
        echo "FAIL $name: refused, but not for '$message': $(tail -n 3 "$log")"
        failed=1
    fi
}
refused "the program with a long name alone" "file Program is named 'temperature_report.exe', with no short name" \
    "UPDATE File SET FileName='temperature_report.exe' WHERE File='Program'"
refused "a short name of nine characters" "file NOTICES is named 'THIRDPART.TXT|THIRD-PARTY-NOTICES.txt'" \
    "UPDATE File SET FileName='THIRDPART.TXT|THIRD-PARTY-NOTICES.txt' WHERE File='NOTICES'"
refused "a short name with a space" "file README is named 'READ ME.MD|README.md'" \
    "UPDATE File SET FileName='READ ME.MD|README.md' WHERE File='README'"
refused "the folder with a long name alone" "folder INSTALLDIR is named 'temperature_report', with no short name" \
    "UPDATE Directory SET DefaultDir='temperature_report' WHERE Directory='INSTALLDIR'"
refused "no help link" "no help link (ARPHELPLINK)" \
    "DELETE FROM Property WHERE Property='ARPHELPLINK'"
refused "a change offered" "offers a change (ARPNOMODIFY is not 1)" \
    "DELETE FROM Property WHERE Property='ARPNOMODIFY'"
refused "no action sets the install location" "no action sets ARPINSTALLLOCATION to the program's folder" \
    "DELETE FROM CustomAction WHERE Action='SetInstallLocation'"
refused "the install location another folder" "no action sets ARPINSTALLLOCATION to the program's folder" \
    "UPDATE CustomAction SET Target='[ProgramFiles64Folder]' WHERE Action='SetInstallLocation'"
refused "the install location never set" "is not run between CostFinalize and RegisterProduct, but never" \
    "DELETE FROM InstallExecuteSequence WHERE Action='SetInstallLocation'"
refused "the install location set after the registration" \
    "is not run between CostFinalize and RegisterProduct, but at 6601" \
    "UPDATE InstallExecuteSequence SET Sequence=6601 WHERE Action='SetInstallLocation'"
refused "the install location set before the folders are resolved" \
    "is not run between CostFinalize and RegisterProduct, but at 950" \
    "UPDATE InstallExecuteSequence SET Sequence=950 WHERE Action='SetInstallLocation'"
# Under Wine: the program's component left out of a repair, as a condition
# that the repair's REINSTALL makes false does, evaluated anew (transitive).
refused "a program that a repair leaves out" "the repair did not restore the deleted program" \
    "UPDATE Component SET Condition='NOT REINSTALL', Attributes=320 WHERE Component='Program'"
exit $failed
