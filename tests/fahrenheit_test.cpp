#include "fahrenheit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
    const char* catches;
};

constexpr conversion_case conversion_cases[] = {
    {18, 64, "the report's rows"},
    {22, 71, "rounding to nearest instead of truncating (71.6)"},
    {23, 73, "the report's rows"},
    {24, 75, "the report's rows"},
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
    const std::int64_t exact = (9 * std::int64_t{celsius} + 160) / 5;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(exact, int32_min, int32_max));
}

// Every 32-bit argument, the whole domain and everything beyond it, split
// over the machine's cores.
TEST(CelsiusToFahrenheit, MatchesExactArithmeticForEveryArgument)
{
    struct slice_result {
        std::int64_t mismatches = 0;
        std::int32_t first_mismatch = 0;
    };
    const std::int64_t first = int32_min;
    const std::int64_t count = std::int64_t{int32_max} - first + 1;
    const std::size_t workers = std::max(1U, std::thread::hardware_concurrency());

    std::vector<slice_result> results(workers);
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            const auto share = [&](std::size_t k) {
                return first +
                       count * static_cast<std::int64_t>(k) / static_cast<std::int64_t>(workers);
            };
            slice_result& result = results[w];
            for (std::int64_t c = share(w); c < share(w + 1); ++c) {
                const auto celsius = static_cast<std::int32_t>(c);
                if (celsius_to_fahrenheit(celsius) != exact_fahrenheit(celsius) &&
                    result.mismatches++ == 0) {
                    result.first_mismatch = celsius;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }

    for (const slice_result& result : results) {
        const std::int32_t c = result.first_mismatch;
        EXPECT_EQ(result.mismatches, 0)
            << "first mismatch of a slice at celsius " << c << ": got " << celsius_to_fahrenheit(c)
            << ", exact " << exact_fahrenheit(c);
    }
}

} // namespace
