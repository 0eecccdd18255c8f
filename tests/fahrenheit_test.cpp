// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

#include "fahrenheit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();

// The smallest and largest arguments whose result fits in 32 bits.
constexpr std::int32_t domain_min = -1'193'046'489;
constexpr std::int32_t domain_max = 1'193'046'453;

struct conversion_case {
    std::int32_t celsius;
    std::int32_t fahrenheit;
    // Used only in the failure message, to name the mistake that the case exposes.
    const char* catches;
};

constexpr conversion_case conversion_cases[] = {
    {18, 64, "rounding up instead of truncating (64.4)"},
    {22, 71, "rounding to nearest instead of truncating (71.6)"},
    {23, 73, "rounding up instead of truncating (73.4)"},
    {24, 75, "rounding up instead of truncating (75.2)"},
    {16, 60, "rounding to nearest instead of truncating (60.8)"},
    {0, 32, "the offset"},
    {100, 212, "the scale"},
    {37, 98, "rounding to nearest instead of truncating (98.6)"},
    {-40, -40, "the sign of the product"},
    {-1, 30, "the all-integer formula (9 * c) / 5 + 32"},
    {-17, 1, "the all-integer formula (9 * c) / 5 + 32"},
    {-15, 5, "a fused multiply-add or a wider intermediate"},
    {-18, 0, "rounding down instead of toward zero (-0.4)"},
    {-21, -5, "rounding down instead of toward zero (-5.8)"},
    {domain_max, int32_max, "the top of the domain"},
    {domain_min, int32_min, "the bottom of the domain"},
    {domain_max + 1, int32_max, "saturation just above the domain"},
    {int32_max, int32_max, "saturation far above the domain"},
    {domain_min - 1, int32_min, "saturation just below the domain"},
    {int32_min, int32_min, "saturation far below the domain"},
};

TEST(CelsiusToFahrenheit, KnownValues)
{
    for (const conversion_case& c : conversion_cases) {
        EXPECT_EQ(celsius_to_fahrenheit(c.celsius), c.fahrenheit)
            << "celsius " << c.celsius << ", which catches " << c.catches;
    }
}

// 9c/5 + 32 truncated toward zero, in exact integer arithmetic, saturated
// to 32 bits outside the domain.
std::int32_t exact_fahrenheit(std::int32_t celsius)
{
    // Folding the offset in as 160/5 leaves a single division, which truncates the whole sum: -17
    // gives 7 / 5 = 1, where truncating 9c/5 first would give -30 + 32 = 2. The product needs 64
    // bits for large arguments.
    const std::int64_t exact = (9 * std::int64_t{celsius} + 160) / 5;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(exact, int32_min, int32_max));
}

// first_mismatch means something only when mismatches is not 0, since 0 is also a valid argument.
struct span_result {
    std::int64_t mismatches = 0;
    std::int32_t first_mismatch = 0;
};

// Checks the arguments begin, begin + step, ... below end.
span_result check_span(std::int64_t begin, std::int64_t end, std::int64_t step)
{
    span_result result;
    // The counter is 64-bit because the last step goes past INT32_MAX, which an int32 counter
    // could not hold.
    for (std::int64_t c = begin; c < end; c += step) {
        const auto celsius = static_cast<std::int32_t>(c);
        // The count goes up only on a mismatch, and its old value of 0 marks the first one.
        if (celsius_to_fahrenheit(celsius) != exact_fahrenheit(celsius) &&
            result.mismatches++ == 0) {
            result.first_mismatch = celsius;
        }
    }
    return result;
}

void expect_no_mismatch(const span_result& result, const char* where)
{
    const std::int32_t c = result.first_mismatch;
    EXPECT_EQ(result.mismatches, 0)
        << where << ": first mismatch at celsius " << c << ": got " << celsius_to_fahrenheit(c)
        << ", exact " << exact_fahrenheit(c);
}

// Every 32-bit argument, the whole domain and everything beyond it, split over
// the machine's cores. Under a slow emulator the build may ask for every
// DOMAIN_TEST_STRIDE-th argument only; the edges below are checked densely
// whatever the stride.
TEST(CelsiusToFahrenheit, MatchesExactArithmeticForEveryArgument)
{
    constexpr std::int64_t stride = DOMAIN_TEST_STRIDE;
    constexpr std::int64_t first = int32_min;
    // The number of arguments on the grid, both ends counted: a stride of 1 gives 2^32.
    constexpr std::int64_t steps = (std::int64_t{int32_max} - first) / stride + 1;
    // hardware_concurrency may return 0, which would leave no worker and a division by zero below.
    const auto workers =
        static_cast<std::int64_t>(std::max(1U, std::thread::hardware_concurrency()));

    // Sized before any thread starts, so that the elements never move and each worker writes its
    // own without a lock.
    std::vector<span_result> results(static_cast<std::size_t>(workers));
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers));
    for (std::int64_t w = 0; w < workers; ++w) {
        // w is copied because the loop changes it while the threads run.
        threads.emplace_back([&, w] {
            const auto start_of = [&](std::int64_t k) {
                // Dividing before multiplying by the stride keeps every start on the grid. One
                // worker's end is the next one's start, so nothing is skipped or checked twice:
                // with stride 1 and 4 workers the starts are -2^31, -2^30, 0 and 2^30.
                return first + steps * k / workers * stride;
            };
            results[static_cast<std::size_t>(w)] = check_span(start_of(w), start_of(w + 1), stride);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const span_result& result : results) {
        expect_no_mismatch(result, "whole range");
    }

    // Zero (the report's values and -15), the ends of the domain and of int32.
    constexpr std::int64_t reach = 1 << 16;
    // The outer two are moved inward by reach, so that their spans end exactly at INT32_MIN and
    // INT32_MAX and the cast in check_span stays in range.
    const std::int64_t edges[] = {int32_min + reach, domain_min, 0, domain_max, int32_max - reach};
    for (const std::int64_t edge : edges) {
        expect_no_mismatch(check_span(edge - reach, edge + reach + 1, 1), "edge");
    }
}

} // namespace
