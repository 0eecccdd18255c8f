// Prints a fixed table of five cities with their temperatures in Celsius and
// in whole degrees Fahrenheit. Takes no input of any kind and always exits 0.
//
// The program's sources include C headers only: the release build for Linux
// links statically against musl, for which there is no C++ library to link.

#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include "fahrenheit.hpp"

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

// A caller may hand over a descriptor that would block (a terminal left
// non-blocking, a pipe that is full for now): wait for it rather than lose
// the report.
bool wait_until_writable()
{
#ifdef _WIN32
    return false; // Windows' descriptors never refuse a write for now.
#else
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    while (poll(&output, 1, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
#endif
}

// Whether a write that failed with `error` is worth trying again. A
// descriptor that says it is writable but keeps refusing is given up on, so
// that a refusal that never ends is a failure, not a busy loop.
bool worth_another_write(int error, int& refusals_left)
{
    if (error == EINTR) {
        return true;
    }
    return (error == EAGAIN || error == EWOULDBLOCK) && --refusals_left > 0 &&
           wait_until_writable();
}

// Writes the whole report, or stops at the first write that fails for good:
// the reader gets the report or a clean prefix of it, never one with rows
// missing from the middle. The C library's streams cannot promise that: they
// drop what a refused write held and carry on with the next call.
void write_report(const char* text, size_t size)
{
    int refusals_left = 1000;
    while (size > 0) {
#ifdef _WIN32
        // The runtime's text mode turns each newline into CR LF.
        const int written = _write(1, text, static_cast<unsigned>(size));
#else
        const ssize_t written = write(STDOUT_FILENO, text, size);
#endif
        if (written > 0) {
            text += written;
            size -= static_cast<size_t>(written);
        } else if (written == 0 || !worth_another_write(errno, refusals_left)) {
            return;
        }
    }
}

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
    write_report(report, length);
    return 0;
}
