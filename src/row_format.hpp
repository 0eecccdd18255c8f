// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

#pragma once

// What a row's format is: its city name and spaces in the first
// name_columns, then the tail that every row shares. The type checks a row's
// format as it is made, so that an unchecked one cannot exist.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

inline constexpr char row_tail[] = "%3d celsious    %6d fahr\n";
inline constexpr size_t name_columns = 18;

// The tail is checked here as a literal format, and every row's format
// against the tail by its type, checked_row_format: a mismatch is an error
// in every build, whatever the warning flags.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wformat"
#endif
using row_tail_takes_two_int32 = decltype(printf(row_tail, int32_t{}, int32_t{}));
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Never defined and not constexpr: the check below calls the one that names
// what is wrong with a row, and the compiler reports that call as the error.
void city_name_must_start_the_row();
void city_name_must_leave_a_space_before_the_row_tail();
void city_name_must_be_one_ascii_word_then_spaces();
void row_tail_must_follow_the_name_columns();
void row_must_end_with_the_row_tail();

// A row's format, checked as it is made from its string literal. It rejects
// anything but a city name of printable ASCII other than space and '%',
// spaces to the end of the name_columns, then the row tail exactly: a name
// with a space in it, a name that fills every name column, "%3ld", a missing
// newline or text after it. (Clang before 15 skips the check in a table at
// namespace scope that is not constexpr; the program's table lives in main.)
class checked_row_format {
  public:
    // Not explicit: a row's format is written as a plain literal.
    // cppcheck-suppress noExplicitConstructor
    consteval checked_row_format(const char* literal) : text_{literal}
    {
        // Each loop stops at the literal's null at the latest, so that no
        // check reads past it.
        size_t column = 0;
        while (column < name_columns && is_name_character(literal[column])) {
            ++column;
        }
        if (column == 0) {
            city_name_must_start_the_row();
        }
        if (column == name_columns) {
            city_name_must_leave_a_space_before_the_row_tail();
        }
        for (; column < name_columns; ++column) {
            if (literal[column] != ' ') {
                city_name_must_be_one_ascii_word_then_spaces();
            }
        }
        for (size_t i = 0; row_tail[i] != '\0'; ++i) {
            if (literal[name_columns + i] != row_tail[i]) {
                row_tail_must_follow_the_name_columns();
            }
        }
        if (literal[name_columns + sizeof row_tail - 1] != '\0') {
            row_must_end_with_the_row_tail();
        }
    }

    [[nodiscard]] constexpr const char* text() const { return text_; }

  private:
    static constexpr bool is_name_character(char c) { return c > ' ' && c <= '~' && c != '%'; }

    const char* text_;
};
