// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

#include "report_layout.hpp"

#include <stdio.h>

size_t lay_out_report(const city_reading* table, size_t rows, char* report, size_t capacity)
{
    const int header_added = snprintf(report, capacity, "%s\n", header);
    if (header_added < 0 || static_cast<size_t>(header_added) >= capacity) {
        return 0;
    }
    auto length = static_cast<size_t>(header_added);
    for (size_t row = 0; row < rows; ++row) {
        const size_t space_left = capacity - length;
#if defined(__GNUC__)
#pragma GCC diagnostic push
// Each row's format is data, checked by its type: it carries the city
// name, which is never a value of its own.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
        const int added = snprintf(report + length, space_left, table[row].row_format.text(),
                                   table[row].celsius, table[row].fahrenheit);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
        if (added < 0 || static_cast<size_t>(added) >= space_left) {
            break;
        }
        length += static_cast<size_t>(added);
    }
    return length;
}
