# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# The report in awk, computed and formatted by awk itself: each Fahrenheit
# value from its own arithmetic, truncated toward zero by int(). bench/run
# fills in the cities and the row's format from the program's own.
BEGIN {
    rows = split("@CITIES@", city, " ")
    split("@CELSIUS@", celsius, " ")
    print "@HEADER@"
    for (i = 1; i <= rows; ++i) {
        printf "%-@NAME_COLUMNS@s@ROW_TAIL@", city[i], celsius[i], int(celsius[i] * 1.8 + 32)
    }
}
