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

// A row's format is data, so the compiler cannot check it where it is used:
// the shared tail is checked here as a literal format, and every row against
// it by checked_row. A mismatch is an error in every build, whatever the
// warning flags.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wformat"
#endif
using row_tail_takes_two_int32 = decltype(printf(row_tail, int32_t{}, int32_t{}));
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Never defined and not constexpr: a row format that calls it cannot compile.
void row_format_is_not_a_city_name_then_spaces_to_column_17_then_the_row_tail();

consteval const char* checked_row(const char* row_format)
{
    size_t column = 0;
    while (column < name_columns && row_format[column] != ' ' && row_format[column] != '%' &&
           row_format[column] != '\0') {
        ++column;
    }
    bool well_formed = column > 0 && column < name_columns;
    for (; well_formed && column < name_columns; ++column) {
        well_formed = row_format[column] == ' ';
    }
    for (size_t i = 0; well_formed && row_tail[i] != '\0'; ++i) {
        well_formed = row_format[name_columns + i] == row_tail[i];
    }
    if (!well_formed || row_format[name_columns + sizeof row_tail - 1] != '\0') {
        row_format_is_not_a_city_name_then_spaces_to_column_17_then_the_row_tail();
    }
    return row_format;
}

struct city_reading {
    // The city name lives only in the leading text of its row's format.
    const char* row_format;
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
// Each row's format is data: it carries the city name, which is never a
// value of its own.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
        const int added = snprintf(report + length, space_left, table[row].row_format,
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
