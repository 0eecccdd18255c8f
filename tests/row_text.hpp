// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

#pragma once

// Row formats for the tests, made at compile time from the program's own row
// tail and name columns, so that a change to the layout needs no change here.

#include "row_format.hpp"

#include <array>
#include <cstddef>
#include <string_view>

inline constexpr std::string_view tail_text{row_tail};

// Names as long as a row allows, one column short of the tail's, and one
// column longer: a name that fills every name column leaves no space before
// the tail.
inline constexpr std::array<char, name_columns> x_in_every_name_column = [] {
    std::array<char, name_columns> name{};
    name.fill('x');
    return name;
}();
inline constexpr std::string_view longest_name{x_in_every_name_column.data(), name_columns - 1};
inline constexpr std::string_view too_long_a_name{x_in_every_name_column.data(), name_columns};

struct row_text {
    std::array<char, 2 * name_columns + sizeof row_tail> chars{};
};

// A city name, spaces to the end of the name columns (none when the name
// fills them), then the tail with `removed` characters at `at` replaced by
// `inserted`.
consteval row_text row(std::string_view name, std::size_t at = 0, std::size_t removed = 0,
                       std::string_view inserted = {})
{
    row_text text;
    std::size_t length = 0;
    const auto append = [&](std::string_view part) {
        for (const char c : part) {
            text.chars.at(length++) = c;
        }
    };
    append(name);
    while (length < name_columns) {
        append(" ");
    }
    append(tail_text.substr(0, at));
    append(inserted);
    append(tail_text.substr(at + removed));
    return text;
}
