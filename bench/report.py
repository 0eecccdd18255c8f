# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# The report in Python, computed and formatted by Python itself: each
# Fahrenheit value from its own arithmetic, truncated toward zero by int().
# bench/run fills in the cities and the row's format from the program's own.
cities = "@CITIES@".split()
celsius_values = [int(value) for value in "@CELSIUS@".split()]
print("@HEADER@")
for city, celsius in zip(cities, celsius_values):
    print(("%-@NAME_COLUMNS@s@ROW_TAIL@" % (city, celsius, int(celsius * 1.8 + 32))), end="")
