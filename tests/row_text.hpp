#pragma once

// Row formats for the tests, made at compile time from the program's own row
// tail, so that a change to the tail needs no change here.

#include "row_format.hpp"

#include <array>
#include <cstddef>
#include <string_view>

inline constexpr std::string_view tail_text{row_tail};

struct row_text {
    std::array<char, 2 * name_columns + sizeof row_tail> chars{};
};

// A city name, spaces to column 17 (none when the name reaches it), then the
// tail with `removed` characters at `at` replaced by `inserted`.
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
