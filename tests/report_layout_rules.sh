#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Checks the layout's rules on what the program really prints, whatever the
# expected report says, so that a golden file made again from a faulty
# program cannot hide a fault. The layout is the program's own, as FACTS
# prints it: the name columns, the header and the row tail. Every row is a
# city name of one word from column 0 and spaces to the end of the name
# columns, then the tail, each of its values right-aligned in its field and
# its words where the tail puts them; the header is the tail's words in
# those same columns, spaces elsewhere; no line ends in a space.
#
# usage: report_layout_rules.sh lf|crlf FACTS... -- COMMAND...
# FACTS and COMMAND are the programs, behind their emulator if they have one.
set -u -o pipefail
newline=$1
shift
facts_command=()
while [[ $# -gt 0 && $1 != -- ]]; do
    facts_command+=("$1")
    shift
done
shift

work=$(mktemp -d -p "$PWD" report_layout_rules.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
"${facts_command[@]}" >"$work/facts" || { echo "FAIL report_layout_facts exited with status $?"; exit 1; }
"$@" >"$work/output" || { echo "FAIL the program exited with status $?"; exit 1; }

awk -v crlf="$([[ $newline == crlf ]] && echo 1 || echo 0)" '
function fail(rule, fix) {
    printf "FAIL line %d: %s: %s\n", FNR, rule, fix
    printf "     %s\n", $0
    failed = 1
}
function repeat(text, times, result) {
    while (times-- > 0) result = result text
    return result
}
# The facts, one a line as this platform writes them.
NR == FNR {
    sub(/\r$/, "")
    fact[FNR] = $0
    next
}
# What each column of a row holds, from the facts: the name and its spaces
# (a control character, N), a value (another, F), or the character that the
# tail puts there. Each placeholder, such as %3d, holds a field of as many
# columns as its width.
FNR == 1 {
    N = "\001"; F = "\002"
    columns = fact[1] + 0
    defined_header = fact[2]
    template = repeat(N, columns)
    rest = fact[3]
    while (match(rest, /%[-+ 0#]*[0-9]*d/)) {
        width = substr(rest, RSTART, RLENGTH)
        gsub(/[^0-9]/, "", width)
        template = template substr(rest, 1, RSTART - 1) repeat(F, width + 0 > 0 ? width + 0 : 1)
        rest = substr(rest, RSTART + RLENGTH)
    }
    template = template rest
    # The header as the tail places it: the tail'"'"'s words, spaces elsewhere.
    placed_header = template
    gsub("[" N F "]", " ", placed_header)
    header_file = "the header, in src/report_layout.hpp"
    row_file = "a row'"'"'s format, in the table of src/temperature_report.cpp, or the tail of src/row_format.hpp"
}
{
    file = FNR == 1 ? header_file : row_file
    if (crlf && !sub(/\r$/, "")) fail("no carriage return before the newline", file)
    if (!crlf && /\r/) fail("a carriage return in the line", file)
    if (/ $/) fail("a trailing space", file)
}
FNR == 1 {
    if ($0 != defined_header) fail("not the header that the program defines", "src/report_layout.cpp")
    if (defined_header != placed_header)
        fail("the header does not put the tail'"'"'s words where " columns \
             " name columns and the tail put them, \"" placed_header "\"", header_file)
    next
}
{
    if (length($0) != length(template))
        fail("not the " length(template) " characters that the name columns and the tail make", row_file)
    if (substr($0, 1, columns) !~ /^[^ ]+ +$/)
        fail("not one city name from column 0 and spaces to column " columns - 1, row_file)
    for (start = columns + 1; start <= length(template); start = end) {
        kind = substr(template, start, 1) == F
        for (end = start; end <= length(template) && (substr(template, end, 1) == F) == kind; ++end) {}
        text = substr($0, start, end - start)
        where = "columns " start - 1 " to " end - 2
        if (kind && text !~ /^ *-?[0-9]+$/)
            fail("the value in " where " not right-aligned in its field", row_file)
        if (!kind && text != substr(template, start, end - start))
            fail("not \"" substr(template, start, end - start) "\" in " where, row_file)
    }
}
END {
    if (FNR < 2) { print "FAIL the report has no rows"; exit 1 }
    if (failed) exit 1
    printf "ok   %d lines of %d characters, in %d name columns and the tail, the header over its words\n",
        FNR, length(template), columns
}' "$work/facts" "$work/output"
