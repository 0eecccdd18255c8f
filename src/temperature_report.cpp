// Prints a fixed table of five cities with their temperatures in Celsius and
// in whole degrees Fahrenheit. Takes no input of any kind and always exits 0.
//
// The program's sources include C headers only: the release build for Linux
// links statically against musl, for which there is no C++ library to link.

#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "fahrenheit.hpp"
#include "write_all.hpp"

// Never defined and not constexpr: a row format that calls it cannot compile.
void row_format_is_not_a_city_name_then_spaces_to_column_17_then_the_row_tail();

namespace {

struct city_reading {
    // The city name lives only in the leading text of its row's format.
    const char* row_format;
    int32_t celsius;
    int32_t fahrenheit{}; // computed on every run, before any output
};

constexpr char header[] = "                      celsious           fahr";

// Every row's format is its city name, spaces up to column 17, then this.
constexpr char row_tail[] = "%3d celsious    %6d fahr\n";
constexpr size_t name_columns = 18;

// A row's format is data, so the compiler cannot check it where it is used:
// the shared tail is checked here as a literal format, and every row against
// it below. A mismatch is an error in every build, whatever the warning flags.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wformat"
#endif
using row_tail_takes_two_int32 = decltype(printf(row_tail, int32_t{}, int32_t{}));
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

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

// The longest a row can be: each placeholder widened to an int32's 11 characters.
constexpr size_t longest_row = name_columns + sizeof row_tail - 1 - 3 - 6 + 11 + 11;

} // namespace

int main()
{
    // The exit status is 0 whether or not the report could be written: a
    // reader that has gone away, or a file size limit, must make the write
    // fail rather than kill the program.
#ifdef SIGPIPE
    (void)signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    (void)signal(SIGXFSZ, SIG_IGN);
#endif

    city_reading city_table[] = {
        {checked_row("januh             %3d celsious    %6d fahr\n"), 18},
        {checked_row("Uessalonikh       %3d celsious    %6d fahr\n"), 22},
        {checked_row("auhna             %3d celsious    %6d fahr\n"), 23},
        {checked_row("Xania             %3d celsious    %6d fahr\n"), 24},
        {checked_row("Katerinh          %3d celsious    %6d fahr\n"), 16},
    };

    for (city_reading& row : city_table) {
        row.fahrenheit = celsius_to_fahrenheit(row.celsius);
    }

    // The whole report is laid out first and then written in one piece, so
    // that a failure can only cut it short.
    char report[sizeof header + sizeof city_table / sizeof city_table[0] * longest_row + 1];
    size_t length = 0;
    int added = snprintf(report, sizeof report, "%s\n", header);
    for (const city_reading& row : city_table) {
        if (added < 0) {
            break;
        }
        length += static_cast<size_t>(added);
#if defined(__GNUC__)
#pragma GCC diagnostic push
// Each row's format is data: it carries the city name, which is never a value.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
        added = snprintf(report + length, sizeof report - length, row.row_format, row.celsius,
                         row.fahrenheit);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    }
    if (added > 0) {
        length += static_cast<size_t>(added);
    }
    write_all(report, length);
    return 0;
}
