// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

// Row formats that the program's check must refuse, each for the reason its
// error names, and one it must accept. The build compiles one case, named by
// ROW_FORMAT_CASE.

#include "row_text.hpp"

namespace {

constexpr row_text accepted = row(longest_name);
constexpr row_text name_with_a_space = row("x y");
constexpr row_text name_too_long = row(too_long_a_name);
constexpr row_text no_name = row("");
constexpr row_text long_placeholder = row("x", tail_text.find('d'), 0, "l");
constexpr row_text no_newline = row("x", tail_text.size() - 1, 1);
constexpr row_text text_after_newline = row("x", tail_text.size(), 0, ".");

} // namespace

const char* row_format_case();
const char* row_format_case()
{
    constexpr checked_row_format row_format{ROW_FORMAT_CASE.chars.data()};
    return row_format.text();
}
