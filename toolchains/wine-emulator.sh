#!/bin/sh
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Runs a Windows program under Wine, in a prefix of the build's own. The prefix
# is booted once, before its first program, so that Wine's first-run messages
# never mix with what the program itself writes to standard error.
#
# Debian's wineserver runs with no persistence (-p0): a server that a program
# started ends its session as soon as no program is left, and a program that
# starts meanwhile meets a server on its way out. The tests therefore share
# one persistent server with its session booted, which --start-server starts
# and --stop-server stops; a program finds it and starts none of its own.
#
# usage: wine-emulator.sh PREFIX PROGRAM [ARGUMENT]...
#        wine-emulator.sh PREFIX --start-server | --stop-server
WINEPREFIX=$1
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
shift

# The first program of a session boots it, and a prefix with it; wineboot -i
# would then start a second service manager beside the one that boot starts.
boot_prefix() {
    [ -f "$WINEPREFIX/system.reg" ] && return
    # shellcheck disable=SC2016 # expanded by the inner shell, under the lock
    flock "$WINEPREFIX.lock" sh -c \
        '[ -f "$WINEPREFIX/system.reg" ] || { wineboot && wineserver -w; }' \
        >/dev/null 2>&1 && return
    echo "wine-emulator.sh: cannot boot the prefix $WINEPREFIX" >&2
    exit 1
}

case $1 in
--start-server)
    boot_prefix
    # A server that an interrupted run left, or that is still shutting down,
    # would keep the new one from taking the prefix's lock.
    wineserver -k 2>/dev/null
    wineserver -w
    # The session's own processes keep the files they start with open until
    # the server stops: none of them may be a test's output.
    if ! { wineserver -p && wineboot; } </dev/null >/dev/null 2>&1; then
        echo "wine-emulator.sh: cannot start a wineserver for $WINEPREFIX" >&2
        exit 1
    fi
    ;;
--stop-server)
    wineserver -k && wineserver -w
    ;;
*)
    boot_prefix
    exec wine "$@"
    ;;
esac
