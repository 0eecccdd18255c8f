#!/bin/sh
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Runs a command in an arm64 Debian system with Debian's arm64 Wine, whose
# Linux programs qemu-user runs: how the Windows ARM64 program is tested on
# an x86 machine. The system is made on first use (mmdebstrap, from the
# host's suite, its packages checked by apt against the suite's signed
# Release file) and kept, so that a run makes it once; its packages are
# unpacked, not configured, as nothing of theirs but Wine's own files is
# used, and their alternatives' links are made here. The command runs in it
# by chroot, in a mount namespace of its own in which the folders named, the
# host's /tmp, /proc and /dev are those of the host, at the same paths.
#
# The kernel runs the system's programs with qemu's static emulator (the
# system's own qemu-user-static:amd64) by a binfmt_misc entry. That entry is
# made in a user namespace of this script's own, where the kernel allows one
# (Linux 6.7 and later), and seen by nothing else. Where it refuses one, as
# it does to a process inside a chroot, the entry is made in the host's
# binfmt_misc, under a name of this process's own, and removed when the
# command ends.
#
# usage: wine-arm64.sh SYSTEM FOLDER... -- COMMAND [ARGUMENT]...
#        wine-arm64.sh SYSTEM --check   (exit status 0 if it can run here)
#
# A POSIX shell script: bash would warn on standard error of a locale that
# the environment names and the host lacks, where the tests compare it.
set -eu

# Without the F flag the kernel would look for the emulator inside the
# chroot; with it, it opens the file once, here, at registration.
register() { # SYSTEM NAME
    magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
    mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    # Debian 13's static emulator has the plain name.
    emulator=$1/usr/bin/qemu-aarch64-static
    [ -e "$emulator" ] || emulator=$1/usr/bin/qemu-aarch64
    printf ':%s:M::%s:%s:%s:F' "$2" "$magic" "$mask" "$emulator" >/proc/sys/fs/binfmt_misc/register
}
binfmt_mounted() { [ -e /proc/sys/fs/binfmt_misc/register ]; }

# The system, made once; a lock keeps two first uses from making it twice.
make_system() { # SYSTEM
    [ -f "$1/.complete" ] && return
    mkdir -p "$(dirname "$1")"
    # shellcheck source=/dev/null
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    # The emulator for the host's processor. From Debian 13 on qemu-user is
    # static itself and qemu-user-static only a name for it, which arm64's
    # qemu-user would answer for: then amd64's qemu-user is named.
    emulator=qemu-user-static:amd64
    if apt-cache show --no-all-versions qemu-user-static:amd64 2>/dev/null | grep '^Depends: qemu-user ' >/dev/null; then
        emulator=qemu-user:amd64
    fi
    # shellcheck disable=SC2016 # expanded by the inner shell, under the lock
    flock "$1.lock" sh -c '
        [ -f "$0/.complete" ] && exit
        rm -rf "$0"
        mmdebstrap --quiet --variant=extract --architectures=arm64,amd64 \
            --include="wine,wine64,libwine,dash,coreutils,util-linux,$2" \
            "$1" "$0" >&2
        for program in wine wineboot wineserver; do
            ln -sf "$program-stable" "$0/usr/bin/$program"
        done
        # From Debian 13 on the packages hold their files in /usr alone, and
        # the links to it from /bin, /sbin and /lib, which the loader and
        # /bin/sh are found by, come with no package that is only unpacked.
        for folder in bin sbin lib; do
            [ -e "$0/$folder" ] || [ -L "$0/$folder" ] || ln -s "usr/$folder" "$0/$folder"
        done
        mkdir -p "$0/proc" "$0/dev" "$0/root"
        touch "$0/.complete"' "$1" "$suite" "$emulator"
}

if [ "${1:-}" != --inside ]; then
    # A user namespace of our own, else the host's binfmt_misc as root.
    if unshare --user --map-root-user --mount true 2>/dev/null; then
        enter="unshare --user --map-root-user --mount --fork" own=user
    elif [ "$(id -u)" = 0 ] && { binfmt_mounted || [ -d /proc/sys/fs/binfmt_misc ]; } &&
        unshare --mount true 2>/dev/null; then
        enter="unshare --mount --fork" own=host
    elif [ "$(id -u)" = 0 ] && { binfmt_mounted || [ -d /proc/sys/fs/binfmt_misc ]; } &&
        unshare --mount --propagation unchanged true 2>/dev/null; then
        # A chroot whose root is no mount of its own: unshare cannot make
        # the new namespace's mounts private, so they keep the propagation
        # of the mount that holds the chroot. HACKING.md's chroot is a
        # private mount of its own, which the branch above takes.
        enter="unshare --mount --propagation unchanged --fork" own=host
    else
        echo "wine-arm64.sh: neither a user namespace nor, as root, the host's binfmt_misc" >&2
        exit 1
    fi
    if [ "${2:-}" = --check ]; then
        command -v mmdebstrap >/dev/null || {
            echo "wine-arm64.sh: mmdebstrap not found (Debian package mmdebstrap)" >&2
            exit 1
        }
        exit 0
    fi
    make_system "$1"
    # shellcheck disable=SC2086 # the command's words
    exec $enter "$0" --inside "$own" "$@"
fi

# In the new mount namespace: mounts here are seen by nothing else.
own=$2 system=$3
shift 3
entry=
if [ "$own" = user ]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    register "$system" qemu-aarch64
else
    binfmt_mounted || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    entry=temperature-report-aarch64-$$
    register "$system" "$entry"
fi
mount --rbind /proc "$system/proc"
mount --rbind /dev "$system/dev"
for folder in /tmp "$@"; do
    [ "$folder" = -- ] && break
    folder=$(realpath "$folder")
    mkdir -p "$system$folder"
    mount --rbind "$folder" "$system$folder"
done
while [ "$1" != -- ]; do shift; done
shift
# qemu emulates its newest processor unless told one, and that processor's
# branch target identification (BTI) stops Debian 13's Wine: Debian builds
# Wine's Linux objects with branch protection, so the loader maps their code
# guarded, yet the entry points of their assembly that Windows code branches
# to, the system call dispatcher first, have no landing pad. A Windows
# program's first system call then faults as an illegal instruction, which
# Wine's handler meets again and again: no program starts. Cortex-A76 has no
# BTI, and both releases' qemu know it by that name. By the environment, as
# the binfmt_misc entry starts qemu with no options of ours; set here, after
# a test may have emptied it.
QEMU_CPU=cortex-a76
export QEMU_CPU
status=0
# shellcheck disable=SC2016 # expanded by the system's shell
chroot "$system" /bin/sh -c 'cd "$0" && exec "$@"' "$PWD" "$@" || status=$?
# A host entry lasts as long as the command.
[ -z "$entry" ] || echo -1 >"/proc/sys/fs/binfmt_misc/$entry"
exit $status
