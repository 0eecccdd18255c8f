// Prints a fixed table of five cities with their temperatures in Celsius and
// in whole degrees Fahrenheit. Takes no input of any kind and always exits 0.

#include <csignal>
#include <cstdint>
#include <cstdio>

#include "fahrenheit.hpp"

namespace {

struct city_reading {
    // The city name lives only in the leading text of its row's format.
    const char* row_format;
    std::int32_t celsius;
    std::int32_t fahrenheit{}; // computed on every run, before any output
};

constexpr const char* header = "                      celsious           fahr";

} // namespace

int main()
{
    // The exit status is 0 whether or not the report could be written; a
    // reader that has gone away must not turn that into death by SIGPIPE.
#ifdef SIGPIPE
    (void)std::signal(SIGPIPE, SIG_IGN);
#endif

    city_reading city_table[] = {
        {"januh             %3d celsious    %6d fahr\n", 18},
        {"Uessalonikh       %3d celsious    %6d fahr\n", 22},
        {"auhna             %3d celsious    %6d fahr\n", 23},
        {"Xania             %3d celsious    %6d fahr\n", 24},
        {"Katerinh          %3d celsious    %6d fahr\n", 16},
    };

    for (city_reading& row : city_table) {
        row.fahrenheit = celsius_to_fahrenheit(row.celsius);
    }

    // Output errors are deliberately not examined: there is nothing useful
    // to do about them and the exit status does not report them.
    (void)std::puts(header);
    for (const city_reading& row : city_table) {
#if defined(__GNUC__)
#pragma GCC diagnostic push
// Each row's format is data: it carries the city name, which is never a value.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
        (void)std::printf(row.row_format, row.celsius, row.fahrenheit);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    }
    return 0;
}
