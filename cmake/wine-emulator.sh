#!/bin/sh
# Runs a Windows program under Wine, in a prefix of the build's own. The prefix
# is booted once, before its first program, so that Wine's first-run messages
# never mix with what the program itself writes to standard error.
#
# usage: wine-emulator.sh PREFIX PROGRAM [ARGUMENT]...
WINEPREFIX=$1
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
shift
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # shellcheck disable=SC2016 # expanded by the inner shell, under the lock
    flock "$WINEPREFIX.lock" sh -c \
        '[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i && wineserver -w; }' \
        >/dev/null 2>&1
fi
exec wine "$@"
