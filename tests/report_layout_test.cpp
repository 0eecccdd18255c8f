#include "report_layout.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

constexpr std::size_t report_rows = 5;
constexpr std::size_t program_capacity = report_capacity(report_rows);

const std::string header_line = "                      celsious           fahr\n";
const char* const city_names[report_rows] = {"januh", "Uessalonikh", "auhna", "Xania", "Katerinh"};

// Five rows of the report's shape, every one with the same two values.
std::vector<city_reading> rows_with(std::int32_t celsius, std::int32_t fahrenheit)
{
    return {
        {"januh             %3d celsious    %6d fahr\n", celsius, fahrenheit},
        {"Uessalonikh       %3d celsious    %6d fahr\n", celsius, fahrenheit},
        {"auhna             %3d celsious    %6d fahr\n", celsius, fahrenheit},
        {"Xania             %3d celsious    %6d fahr\n", celsius, fahrenheit},
        {"Katerinh          %3d celsious    %6d fahr\n", celsius, fahrenheit},
    };
}

// The header line, then each city's name padded to column 17 and `tail`.
std::string report_of(const std::string& tail)
{
    std::string report = header_line;
    for (const char* name : city_names) {
        report += std::string(name) + std::string(18 - std::string(name).size(), ' ') + tail;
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
    std::array<char, program_capacity + margin> buffer{};
    buffer.fill(untouched);
    if (capacity > program_capacity) {
        ADD_FAILURE() << "capacity " << capacity << " is more than the program's own";
        return {{}, true};
    }
    const std::size_t length = lay_out_report(rows.data(), rows.size(), buffer.data(), capacity);
    bool overran = length > capacity;
    for (std::size_t i = capacity; i < buffer.size(); ++i) {
        overran = overran || buffer[i] != untouched;
    }
    return {std::string(buffer.data(), length <= capacity ? length : capacity), overran};
}

struct widest_case {
    std::int32_t celsius;
    std::int32_t fahrenheit;
    const char* tail;
};

// The widest values a row can be given: every row must fit whole in the
// program's own buffer.
constexpr widest_case widest_cases[] = {
    {int32_min, int32_min, "-2147483648 celsious    -2147483648 fahr\n"},
    {int32_max, int32_max, "2147483647 celsious    2147483647 fahr\n"},
    {int32_min, int32_max, "-2147483648 celsious    2147483647 fahr\n"},
    {-100, -99999, "-100 celsious    -99999 fahr\n"},
};

TEST(ReportLayout, WidestValuesFitTheProgramsBuffer)
{
    for (const widest_case& c : widest_cases) {
        const laid_out report = lay_out(rows_with(c.celsius, c.fahrenheit), program_capacity);
        EXPECT_EQ(report.text, report_of(c.tail))
            << "celsius " << c.celsius << ", fahrenheit " << c.fahrenheit;
        EXPECT_FALSE(report.overran) << "celsius " << c.celsius << ", fahrenheit " << c.fahrenheit;
    }
}

// A capacity too small for the report, as a wrong bound would give: the
// report stops at the end of the last line that fits whole, with its null,
// and nothing is written past the capacity.
TEST(ReportLayout, TooSmallACapacityCutsTheReportAtTheEndOfALine)
{
    const std::vector<city_reading> rows = rows_with(int32_min, int32_min);
    const std::string whole = report_of("-2147483648 celsious    -2147483648 fahr\n");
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
