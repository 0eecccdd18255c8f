#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Tries the Windows installer as a user would, under Wine, in a Wine prefix
# of its own that it makes and removes: OLD installs into Program Files,
# with one entry in Apps and Features and its folder on the system's PATH,
# and a new cmd finds the program there and prints REPORT (its lines ended
# with CR LF, as Windows ends them); NEW, a later version, replaces it, one
# entry of the new version left, its folder on PATH once; OLD is then
# refused; the uninstall leaves neither a file nor the PATH entry.
#
# usage: packaging/check_msi.sh OLD.msi NEW.msi REPORT
set -euo pipefail
if (($# != 3)); then
    echo "usage: $0 OLD.msi NEW.msi REPORT" >&2
    exit 2
fi
old=$(realpath "$1") new=$(realpath "$2")
# msiinfo ends its lines with CR LF, as Wine's programs do.
property() { msiinfo export "$1" Property | tr -d '\r' | sed -n "s/^$2\t//p"; }
version_of() { property "$1" ProductVersion; }
code_of() { property "$1" ProductCode; }
WINEPREFIX=$(mktemp -d)
export WINEPREFIX WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
report=$WINEPREFIX/report.txt
sed 's/$/\r/' "$3" >"$report"
fail() {
    echo "FAIL $*" >&2
    exit 1
}
ok() { echo "ok   $*"; }
folder="$WINEPREFIX/drive_c/Program Files/temperature_report"
windows_folder="C:\\Program Files\\temperature_report"
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
wine_out() { wine "$@" 2>/dev/null | tr -d '\r'; }
# Each process that Wine starts reads the environment from the registry
# anew once the last one has ended: the session is ended first, as a new
# login on Windows would be.
new_cmd() { wineserver -w && wine cmd /c "$@" 2>/dev/null; }
path_value() { wine_out reg query "$environment" /v PATH | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'; }
# The entries in Apps and Features of the product: DisplayVersion of each.
entries() {
    wine_out reg query "$uninstall" /s | awk '
        /^HKEY_/ { ours = 0 } / DisplayName .* temperature_report$/ { ours = 1 }
        ours && / DisplayVersion / { print $NF }'
}
install() { wine msiexec /i "$1" /qn 2>/dev/null; }

wineboot -i >/dev/null 2>&1
wineserver -w
install "$old" || fail "msiexec /i $(basename "$old") failed"
[[ -f $folder/temperature_report.exe && -f $folder/LICENSE.txt && -f $folder/README.md ]] ||
    fail "no program, LICENSE or README in Program Files\\temperature_report"
path_value | grep -F "$windows_folder" >/dev/null ||
    fail "the system's PATH does not hold Program Files\\temperature_report: $(path_value)"
new_cmd temperature_report | cmp - "$report" || fail "a new cmd does not print the report"
[[ $(entries) == "$(version_of "$old")" ]] || fail "Apps and Features: $(entries), not $(version_of "$old")"
ok "$(basename "$old") installs, on PATH, in Apps and Features, and a new cmd prints the report"

install "$new" || fail "msiexec /i $(basename "$new") over $(basename "$old") failed"
[[ $(entries) == "$(version_of "$new")" ]] ||
    fail "Apps and Features after the upgrade: $(entries | tr '\n' ' '), not $(version_of "$new") alone"
# Wine takes the old version's folder out of PATH and leaves its ';', so the
# new one's comes after an empty entry, at which Wine's cmd stops looking
# (Windows skips it): the folder is counted, and the program run by its path.
count=$(path_value | tr ';' '\n' | grep -cxF "$windows_folder\\" || true)
((count == 1)) || fail "after the upgrade the system's PATH holds the folder $count times: $(path_value)"
wine_out "$windows_folder\\temperature_report.exe" | cmp - <(tr -d '\r' <"$report") ||
    fail "after the upgrade the program does not print the report"
ok "$(basename "$new") replaces it: one entry, $(version_of "$new")"
if install "$old"; then
    fail "$(basename "$old") installed over the newer $(basename "$new")"
fi
[[ $(entries) == "$(version_of "$new")" ]] || fail "the refused downgrade left $(entries)"
ok "$(basename "$old") is refused over it"

wine msiexec /x "$(code_of "$new")" /qn 2>/dev/null || fail "msiexec /x failed"
wineserver -w
[[ ! -e $folder ]] || fail "left after the uninstall: $(find "$folder")"
if path_value | grep -F 'temperature_report' >/dev/null; then
    fail "the system's PATH still holds the folder: $(path_value)"
fi
[[ -z $(entries) ]] || fail "Apps and Features still lists $(entries)"
ok "the uninstall leaves no file, no PATH entry and no entry in Apps and Features"
