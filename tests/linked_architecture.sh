#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Checks that a static ARM program holds nothing built for a newer processor,
# or for a newer floating-point unit, than the program's own objects: its C
# library, start files and the compiler's runtime come from packages built
# with their architecture's defaults, and one built for ARMv7 (Debian's
# armhf) links into a program for an older processor without a word, and
# dies there of an illegal instruction. Every object and archive member that
# the linker's map lists is read with readelf -A, and so is the program.
#
# usage: linked_architecture.sh READELF PROGRAM MAP
set -u -o pipefail
readelf=$1 program=$2 map=$3

# Each input that the map lists: an object (LOAD), or an archive member, as
# path(member), where the map says why it was included. The build's own are
# named relative to the build folder.
inputs=$(sed -n 's/^LOAD \([^ ]*\.o\)$/\1/p; s/^\([^ ()]*\.a([^()]*)\).*/\1/p' "$map" | sort -u)
[[ -n $inputs ]] || { echo "FAIL $map lists no object"; exit 1; }
own=$(grep -v '^/' <<<"$inputs")
[[ -n $own ]] || { echo "FAIL $map lists none of the program's own objects"; exit 1; }

# FILE CPU_ARCH FP_ARCH, separated by tabs, for each object of the archives
# and objects given, "-" for a tag that an object lacks.
tags() {
    local file
    while read -r file; do
        "$readelf" -A "$file" | awk -v whole="$file" -v OFS='\t' '
            function flush() { if (name != "") print name, (cpu == "" ? "-" : cpu), (fp == "" ? "-" : fp) }
            /^File: / { flush(); name = substr($0, 7); cpu = fp = ""; next }
            /^  Tag_CPU_arch: / { if (name == "") name = whole; cpu = $2 }
            /^  Tag_FP_arch: / { if (name == "") name = whole; fp = $2 }
            END { if (name == "" && cpu == "") name = whole; flush() }' || return 1
    done < <(cut -d '(' -f 1 <<<"$1" | sort -u)
}
all_tags=$(tags "$inputs") || { echo "FAIL readelf cannot read what $map lists"; exit 1; }
# The tags of the inputs that the map lists, and no other members.
linked_tags=$(awk -F '\t' 'NR == FNR { wanted[$0]; next } $1 in wanted' <(echo "$inputs") <(echo "$all_tags"))

# readelf's names (their first words), oldest first. An object without the
# tag is taken as the oldest: hand-written assembly says nothing of what it
# uses, and the program's own tag, checked below, is what the linker made of
# them all.
cpu_order='- Pre-v4 v4 v4T v5T v5TE v5TEJ v6 v6KZ v6T2 v6K v7 v6-M v6S-M v7E-M v8'
fp_order='- VFPv1 VFPv2 VFPv3 VFPv3-D16 VFPv4 VFPv4-D16 FP FPv5/FP-D16'
rank() { # rank ORDER NAME: its place, or 99 for a name newer than any here
    local place=0 each
    for each in $1; do
        [[ $each == "$2" ]] && { echo $place; return; }
        place=$((place + 1))
    done
    echo 99
}
# The program's own objects set the limit; they agree among themselves.
limits=$(awk -F '\t' 'NR == FNR { own[$0]; next } $1 in own { print $2, $3 }' <(echo "$own") \
    <(echo "$linked_tags") | sort -u)
if [[ $(wc -l <<<"$limits") != 1 ]]; then
    echo "FAIL the program's own objects are built for more than one processor:"
    awk -F '\t' 'NR == FNR { own[$0]; next } $1 in own' <(echo "$own") <(echo "$linked_tags") | sed 's/^/     /'
    exit 1
fi
read -r cpu fp <<<"$limits"
cpu_limit=$(rank "$cpu_order" "$cpu") fp_limit=$(rank "$fp_order" "$fp")

failed=0
while IFS=$'\t' read -r file file_cpu file_fp; do
    if (($(rank "$cpu_order" "$file_cpu") > cpu_limit || $(rank "$fp_order" "$file_fp") > fp_limit)); then
        echo "FAIL $file is built for $file_cpu, floating point $file_fp; the program for $cpu, $fp"
        failed=1
    fi
done <<<"$linked_tags"
# And the program, as the linker merged them.
program_tags=$(tags "$program") || { echo "FAIL readelf cannot read $program"; exit 1; }
IFS=$'\t' read -r _ program_cpu program_fp <<<"$program_tags"
if [[ $program_cpu != "$cpu" || $program_fp != "$fp" ]]; then
    echo "FAIL $program is tagged $program_cpu, floating point $program_fp; its own objects $cpu, $fp"
    failed=1
fi
((failed)) || echo "ok   $(wc -l <<<"$linked_tags") objects linked, none newer than $cpu, floating point $fp"
exit $failed
