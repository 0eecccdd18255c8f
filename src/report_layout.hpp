// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

#pragma once

// How the report is laid out in memory before it is written: the header
// line, then one line per row, whole lines only.

#include <stddef.h>
#include <stdint.h>

#include "row_format.hpp"

inline constexpr char header[] = "                      celsious           fahr";

struct city_reading {
    // The city name lives only in the leading text of its row's format.
    checked_row_format row_format;
    int32_t celsius;
    int32_t fahrenheit{}; // computed on every run, before any output
};

// The most bytes that `rows` rows can take, with the header line before them
// and the null that snprintf writes after the last. At its longest a row has
// each of the tail's two placeholders, "%3d" and "%6d", widened to the
// widest int32, "-2147483648".
constexpr size_t report_capacity(size_t rows)
{
    constexpr size_t longest_row = name_columns + (sizeof row_tail - 1) - (sizeof "%3d" - 1) -
                                   (sizeof "%6d" - 1) + 2 * (sizeof "-2147483648" - 1);
    return sizeof header /* the header and its newline */ + rows * longest_row + 1;
}

// Lays out the header line and then the rows in `report`, and returns how
// many bytes it filled. A line that would not fit whole in the space left
// ends the report before it, so that even a capacity that was too small
// could only cut the report short at the end of a line.
size_t lay_out_report(const city_reading* table, size_t rows, char* report, size_t capacity);
