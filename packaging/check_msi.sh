#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Checks first the tables of OLD and NEW that Windows Installer's own
# validation reads: every file and folder has a short name (8.3) beside its
# long one, or a short name alone; Apps and Features has a help link,
# offers no change, and shows the install location, which an action sets
# once the folders are resolved and before the product is registered.
#
# Then it tries the installer as a user would, under Wine, in a Wine prefix
# of its own that it makes and removes: OLD installs into Program Files,
# with one entry in Apps and Features and its folder on the system's PATH,
# and a new cmd finds the program there and prints REPORT (its lines ended
# with CR LF, as Windows ends them); its entry has the help link, no change
# and the install location; a repair restores its deleted program, the
# folder still on PATH once; NEW, a later version, replaces it, one
# entry of the new version left, its folder on PATH once; OLD is then
# refused; the uninstall leaves neither a file nor the PATH entry.
#
# packaging/test_check_msi.sh proves it refuses an MSI that breaks the rules
# of its tables.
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
# A table's rows, without its three lines of heading.
rows() { msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4; }
# Its fields apart, separated by a character that is not white space, which
# read would take two of for one: a field may be empty.
fields() { rows "$@" | tr '\t' '\037'; }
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

# A short name: at most eight characters, a dot and three, none of those
# that Windows Installer's Filename type refuses. A name is SHORT|long, or
# a short name that is its long one too.
short='[^][\?|><:/*"+,;= .]{1,8}(\.[^][\?|><:/*"+,;= .]{1,3})?'
named() { [[ $1 =~ ^$short(\|[^|]+)?$ ]]; }
check_tables() { # check_tables MSI
    local msi=$1 name file name_in_table directory parent default part parts sequence
    name=$(basename "$msi")
    while IFS=$'\037' read -r file _ name_in_table _; do
        named "$name_in_table" || fail "$name: file $file is named '$name_in_table', with no short name"
    done < <(fields "$msi" File)
    while IFS=$'\037' read -r directory parent default; do
        # A root's names a source root, which is no file name.
        [[ -z $parent ]] && continue
        # target:source, each of them a name or the parent's own (.).
        IFS=: read -ra parts <<<"$default"
        for part in "${parts[@]}"; do
            [[ $part == . ]] || named "$part" ||
                fail "$name: folder $directory is named '$default', with no short name"
        done
    done < <(fields "$msi" Directory)
    [[ $(property "$msi" ARPHELPLINK) == http*://* ]] ||
        fail "$name: no help link (ARPHELPLINK) for Apps and Features"
    [[ $(property "$msi" ARPNOMODIFY) == 1 ]] ||
        fail "$name: Apps and Features offers a change (ARPNOMODIFY is not 1), with nothing to change"
    # The install location is the program's folder, set by a property-setting
    # action (51) between CostFinalize, which resolves it, and the product's
    # registration, which writes it.
    local program_folder setter
    program_folder=$(rows "$msi" Component | awk -F'\t' -v program="$(rows "$msi" File |
        awk -F'\t' '$3 ~ /\.exe$/ { print $2 }')" '$1 == program { print $3 }')
    setter=$(rows "$msi" CustomAction | awk -F'\t' -v target="[$program_folder]" \
        '$2 == 51 && $3 == "ARPINSTALLLOCATION" && $4 == target { print $1 }')
    [[ -n $program_folder && -n $setter ]] ||
        fail "$name: no action sets ARPINSTALLLOCATION to the program's folder [$program_folder]"
    sequence=$(rows "$msi" InstallExecuteSequence | awk -F'\t' -v action="$setter" '
        { at[$1] = $3 }
        END { if (!(action in at)) print "never"
              else if (at["CostFinalize"] < at[action] && at[action] < at["RegisterProduct"]) print "in order"
              else print "at " at[action] }')
    [[ $sequence == "in order" ]] ||
        fail "$name: $setter is not run between CostFinalize and RegisterProduct, but $sequence"
}
for msi in "$old" "$new"; do
    check_tables "$msi"
done
ok "$(basename "$old") and $(basename "$new"): short names, help link, no change, install location"
program=$(PYTHONPATH="$(dirname "$0")" /usr/bin/python3 -m release declaration get program)
folder="$WINEPREFIX/drive_c/Program Files/$program"
windows_folder="C:\\Program Files\\$program"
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
    wine_out reg query "$uninstall" /s | awk -v program="$program" '
        /^HKEY_/ { ours = 0 } $1 == "DisplayName" && $NF == program { ours = 1 }
        ours && / DisplayVersion / { print $NF }'
}
# A value of the product's entry in Apps and Features, as reg prints it.
entry_value() { # entry_value NAME
    wine_out reg query "$uninstall" /s | awk -v name="$1" -v program="$program" '
        /^HKEY_/ { key = $0 } $1 == "DisplayName" && $NF == program { ours[key] = 1 }
        $1 == name { value[key] = $0; sub(/^ *[^ ]+ +REG_[A-Z_]+ */, "", value[key]) }
        END { for (key in ours) print value[key] }'
}
install() { wine msiexec /i "$1" /qn 2>/dev/null; }
# Wine takes the old version's folder out of PATH and leaves its ';', so the
# new one's comes after an empty entry, at which Wine's cmd stops looking
# (Windows skips it): the folder is counted, and the program run by its path.
path_count() { path_value | tr ';' '\n' | grep -cxF "$windows_folder\\" || true; }

wineboot -i >/dev/null 2>&1
wineserver -w
install "$old" || fail "msiexec /i $(basename "$old") failed"
[[ -f $folder/$program.exe && -f $folder/LICENSE.txt && -f $folder/README.md ]] ||
    fail "no program, LICENSE or README in Program Files\\$program"
path_value | grep -F "$windows_folder" >/dev/null ||
    fail "the system's PATH does not hold Program Files\\$program: $(path_value)"
new_cmd "$program" | cmp - "$report" || fail "a new cmd does not print the report"
[[ $(entries) == "$(version_of "$old")" ]] || fail "Apps and Features: $(entries), not $(version_of "$old")"
ok "$(basename "$old") installs, on PATH, in Apps and Features, and a new cmd prints the report"
help_link=$(property "$old" ARPHELPLINK)
[[ -n $help_link && $(entry_value HelpLink) == "$help_link" ]] ||
    fail "Apps and Features: help link '$(entry_value HelpLink)', not the MSI's ARPHELPLINK"
[[ $(entry_value NoModify) == 0x1 ]] || fail "Apps and Features offers a change: NoModify '$(entry_value NoModify)'"
[[ $(entry_value InstallLocation) == "$windows_folder\\" ]] ||
    fail "Apps and Features: install location '$(entry_value InstallLocation)', not $windows_folder\\"
ok "its entry: the help link, no change, installed in $windows_folder"

# A repair, as Apps and Features asks for it, restores a deleted program.
# Wine's msiexec takes /f with neither a product code (not implemented) nor
# a package (which it looks up as a product code): the repair is asked for
# with the properties that /f sets, in /f's default mode (pecms: a missing
# file among others reinstalled).
cp "$folder/$program.exe" "$WINEPREFIX/installed.exe"
rm "$folder/$program.exe"
# Windows Installer runs one installation at a time: the session's last
# processes end first, as they do before a user asks for a repair.
wineserver -w
status=0
wine msiexec /i "$old" REINSTALL=ALL REINSTALLMODE=pecms /qn 2>"$WINEPREFIX/repair.log" || status=$?
((status == 0)) || fail "the repair failed (msiexec's status $status): $(grep -v '^[0-9a-f]*:fixme:' "$WINEPREFIX/repair.log" | tail -n 5)"
cmp "$folder/$program.exe" "$WINEPREFIX/installed.exe" ||
    fail "the repair did not restore the deleted program"
count=$(path_count)
((count == 1)) || fail "after the repair the system's PATH holds the folder $count times: $(path_value)"
[[ $(entries) == "$(version_of "$old")" ]] || fail "Apps and Features after the repair: $(entries)"
ok "a repair restores the deleted program, the folder on PATH once, one entry"

install "$new" || fail "msiexec /i $(basename "$new") over $(basename "$old") failed"
[[ $(entries) == "$(version_of "$new")" ]] ||
    fail "Apps and Features after the upgrade: $(entries | tr '\n' ' '), not $(version_of "$new") alone"
count=$(path_count)
((count == 1)) || fail "after the upgrade the system's PATH holds the folder $count times: $(path_value)"
wine_out "$windows_folder\\$program.exe" | cmp - <(tr -d '\r' <"$report") ||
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
if path_value | grep -F "$program" >/dev/null; then
    fail "the system's PATH still holds the folder: $(path_value)"
fi
[[ -z $(entries) ]] || fail "Apps and Features still lists $(entries)"
ok "the uninstall leaves no file, no PATH entry and no entry in Apps and Features"
