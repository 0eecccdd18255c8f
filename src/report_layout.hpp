#pragma once

// What a row of the report is, and how the report is laid out in memory
// before it is written. Inline, so that the tests compile the layout against
// their own C library: the program itself may be built against musl.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

inline constexpr char header[] = "                      celsious           fahr";

// Every row's format is its city name, spaces up to column 17, then this.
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
void city_name_must_end_before_column_17();
void city_name_must_be_one_ascii_word_then_spaces_to_column_17();
void row_tail_must_follow_from_column_18();
void row_must_end_with_the_row_tail();

// A row's format, checked as it is made from its string literal, so that an
// unchecked one cannot exist. It rejects anything but a city name of
// printable ASCII other than space and '%', spaces up to and including
// column 17, then the row tail exactly: a name with a space in it, a name of
// 18 characters or more, "%3ld", a missing newline or text after it. (Clang
// before 15 skips the check in a table at namespace scope that is not
// constexpr; the program's table lives in main.)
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
            city_name_must_end_before_column_17();
        }
        for (; column < name_columns; ++column) {
            if (literal[column] != ' ') {
                city_name_must_be_one_ascii_word_then_spaces_to_column_17();
            }
        }
        for (size_t i = 0; row_tail[i] != '\0'; ++i) {
            if (literal[name_columns + i] != row_tail[i]) {
                row_tail_must_follow_from_column_18();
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
inline size_t lay_out_report(const city_reading* table, size_t rows, char* report, size_t capacity)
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
