// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

#include "report_layout.hpp"

#include "expected_report.hpp"
#include "row_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

// As many rows as the program's report has: its lines but the header.
constexpr std::size_t report_rows =
    static_cast<std::size_t>(
        std::count(std::begin(expected_report), std::end(expected_report), '\n')) -
    1;
constexpr std::size_t program_capacity = report_capacity(report_rows);

// The longest name a row can have, so that every row is as wide as it can be.
constexpr row_text any_city = row(longest_name);

// The report's rows, every one with the same two values.
std::vector<city_reading> rows_with(std::int32_t celsius, std::int32_t fahrenheit)
{
    return std::vector<city_reading>(report_rows, {any_city.chars.data(), celsius, fahrenheit});
}

// What the layout must give for those rows: the header line, then each row
// whole.
std::string report_of(const std::vector<city_reading>& rows)
{
    std::string report = std::string(header) + "\n";
    for (const city_reading& r : rows) {
        char line[program_capacity];
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral" // the row's checked format
#endif
        const int length =
            std::snprintf(line, sizeof line, r.row_format.text(), r.celsius, r.fahrenheit);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
        report.append(line, static_cast<std::size_t>(std::max(length, 0)));
    }
    return report;
}

struct laid_out {
    std::string text;
    bool overran; // wrote at or past `capacity`
};

// Lays the rows out with room for `capacity` bytes, at most the program's
// own, in a buffer that goes on past them with bytes the layout must leave
// alone.
laid_out lay_out(const std::vector<city_reading>& rows, std::size_t capacity)
{
    constexpr char untouched = '\x5a';
    constexpr std::size_t margin = 64;
    std::vector<char> buffer(program_capacity + margin, untouched);
    if (capacity > program_capacity) {
        ADD_FAILURE() << "capacity " << capacity << " is more than the program's own";
        return {{}, true};
    }
    const std::size_t length = lay_out_report(rows.data(), rows.size(), buffer.data(), capacity);
    bool overran = length > capacity;
    for (std::size_t i = capacity; i < buffer.size(); ++i) {
        overran = overran || buffer[i] != untouched;
    }
    return {std::string(buffer.data(), std::min(length, capacity)), overran};
}

// The widest values a row can be given: every row must fit whole in the
// program's own buffer.
TEST(ReportLayout, WidestValuesFitTheProgramsBuffer)
{
    const std::int32_t widest[][2] = {
        {int32_min, int32_min}, {int32_max, int32_max}, {int32_min, int32_max}, {-100, -99999}};
    // Already a reference to const rows, which cppcheck 2.17 mistakes for pointers.
    // cppcheck-suppress constVariableReference
    for (const auto& values : widest) {
        const std::vector<city_reading> rows = rows_with(values[0], values[1]);
        const laid_out report = lay_out(rows, program_capacity);
        EXPECT_EQ(report.text, report_of(rows))
            << "celsius " << values[0] << ", fahrenheit " << values[1];
        EXPECT_FALSE(report.overran) << "celsius " << values[0] << ", fahrenheit " << values[1];
    }
}

// A capacity too small for the report, as a wrong bound would give: the
// report stops at the end of the last line that fits whole, with its null,
// and nothing is written past the capacity.
TEST(ReportLayout, TooSmallACapacityCutsTheReportAtTheEndOfALine)
{
    const std::vector<city_reading> rows = rows_with(int32_min, int32_min);
    const std::string whole = report_of(rows);
    for (std::size_t capacity = 0; capacity <= program_capacity; ++capacity) {
        std::string expected;
        for (std::size_t end = whole.find('\n'); end != std::string::npos && end + 1 < capacity;
             end = whole.find('\n', end + 1)) {
            expected = whole.substr(0, end + 1);
        }
        const laid_out report = lay_out(rows, capacity);
        EXPECT_EQ(report.text, expected) << "capacity " << capacity;
        EXPECT_FALSE(report.overran) << "capacity " << capacity;
    }
}

} // namespace
