#!/bin/sh
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# The report in POSIX sh with printf. Shell arithmetic is integer only and
# truncates toward zero, as the program does: (9c + 160) / 5. bench/run fills
# in the cities and the row's format from the program's own.
set -- @CELSIUS@
echo '@HEADER@'
# shellcheck disable=SC2043 # bench/run fills in the cities
for city in @CITIES@; do
    printf '%-@NAME_COLUMNS@s@ROW_TAIL@' "$city" "$1" $(((9 * $1 + 160) / 5))
    shift
done
