// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

// Prints a fixed table of cities with their temperatures in Celsius and in
// whole degrees Fahrenheit. Takes no input of any kind and always exits 0.
//
// The program's sources include C headers only: the static build for Linux
// links against musl, for which there is no C++ library to link.

#include <signal.h>
#include <stddef.h>

#include "fahrenheit.hpp"
#include "report_layout.hpp"
#include "write_all.hpp"

namespace {

#ifndef _WIN32
// A reader that has gone away, a file size limit or a terminal that hangs up
// must make the write fail rather than kill the program. A seccomp filter or
// a tracer may refuse to change the signal's action, or answer that it did so
// without doing it, so the signal is blocked as well: it then stays pending,
// and the write fails just the same. Where both are refused or faked, the
// signal kills the program.
void keep_from_killing(int signal_number)
{
    (void)signal(signal_number, SIG_IGN);
    sigset_t blocked;
    (void)sigemptyset(&blocked);
    (void)sigaddset(&blocked, signal_number);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the program has one thread
    (void)sigprocmask(SIG_BLOCK, &blocked, nullptr);
}
#endif

} // namespace

int main()
{
    city_reading city_table[] = {
        {.row_format = "januh             %3d celsious    %6d fahr\n", .celsius = 18},
        {.row_format = "Uessalonikh       %3d celsious    %6d fahr\n", .celsius = 22},
        {.row_format = "auhna             %3d celsious    %6d fahr\n", .celsius = 23},
        {.row_format = "Xania             %3d celsious    %6d fahr\n", .celsius = 24},
        {.row_format = "Katerinh          %3d celsious    %6d fahr\n", .celsius = 16},
    };
    constexpr size_t rows = sizeof city_table / sizeof city_table[0];

    for (city_reading& row : city_table) {
        row.fahrenheit = celsius_to_fahrenheit(row.celsius);
    }

    // The whole report is laid out first and then written in one piece, so
    // that a failure can only cut it short.
    char report[report_capacity(rows)];
    const size_t length = lay_out_report(city_table, rows, report, sizeof report);

    // The exit status is 0 whether or not the report could be written.
#ifndef _WIN32
    keep_from_killing(SIGPIPE);
    keep_from_killing(SIGXFSZ);
    keep_from_killing(SIGHUP);
#endif
    write_all(report, length);
    return 0;
}
