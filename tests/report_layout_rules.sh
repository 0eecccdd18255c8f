#!/usr/bin/env bash
# Checks the layout's rules on what the program really prints, whatever the
# expected report says, so that a golden file made again from a faulty
# program cannot hide a fault: every line the same length and ending in a
# word; each of the header's words in the same columns as the same word in
# every row; each row's city name one word from column 0, with spaces to
# column 17; each value right-aligned in the field before its unit's word.
#
# usage: report_layout_rules.sh lf|crlf -- COMMAND...
set -u -o pipefail
newline=$1
shift
[[ ${1:-} == -- ]] && shift

output=$(mktemp -p "$PWD") || exit 1
trap 'rm -f "$output"' EXIT
"$@" >"$output" || { echo "FAIL the program exited with status $?"; exit 1; }

awk -v crlf="$([[ $newline == crlf ]] && echo 1 || echo 0)" '
function fail(rule) {
    printf "FAIL line %d: %s (the header is src/report_layout.hpp, each row %s)\n",
        NR, rule, "a format in src/temperature_report.cpp with the tail of src/row_format.hpp"
    printf "     %s\n", $0
    failed = 1
}
# A field of spaces and then a whole number, which ends where the field does.
function right_aligned(field) { return field ~ /^ *-?[0-9]+$/ }
{
    if (crlf && !sub(/\r$/, "")) fail("no carriage return before the newline")
    if (!crlf && /\r/) fail("a carriage return in the line")
}
NR == 1 {
    width = length($0)
    n = split($0, words, " ")
    if (n != 2) { fail("the header is not two words"); exit }
    celsius = index($0, words[1]); celsius_word = words[1]
    fahrenheit = index($0, words[2]); fahrenheit_word = words[2]
    next
}
{
    if (length($0) != width) fail("not as long as the header, " width " characters")
    if (/ $/) fail("a trailing space")
    if (substr($0, celsius, length(celsius_word)) != celsius_word)
        fail("\"" celsius_word "\" not under the header'"'"'s, at column " celsius - 1)
    if (substr($0, fahrenheit, length(fahrenheit_word)) != fahrenheit_word)
        fail("\"" fahrenheit_word "\" not under the header'"'"'s, at column " fahrenheit - 1)
    if (substr($0, 1, 18) !~ /^[^ ]+ +$/) fail("not one city name from column 0 and spaces to column 17")
    if (!right_aligned(substr($0, 19, celsius - 20)) || substr($0, celsius - 1, 1) != " ")
        fail("the Celsius value not right-aligned in columns 18 to " celsius - 3)
    value_start = celsius + length(celsius_word)
    if (!right_aligned(substr($0, value_start, fahrenheit - 1 - value_start)) ||
        substr($0, fahrenheit - 1, 1) != " ")
        fail("the Fahrenheit value not right-aligned before column " fahrenheit - 2)
}
END {
    if (NR < 2) { print "FAIL the report has no rows"; exit 1 }
    if (failed) exit 1
    printf "ok   %d lines of %d characters, the header over its columns\n", NR, width
}' "$output"
