// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

// The conversion against exact arithmetic over the whole 32-bit range, for
// a target without a C++ library, on which GoogleTest cannot be built: the
// domain test of fahrenheit_test.cpp, with C headers only and one thread.
// It takes every DOMAIN_TEST_STRIDE-th argument, and every argument near
// the edges whatever the stride. Exits 1 at the first mismatch, naming it.

#include <stdint.h>
#include <stdio.h>

#include "fahrenheit.hpp"

namespace {

// The smallest and largest arguments whose result fits in 32 bits.
constexpr int64_t domain_min = -1'193'046'489;
constexpr int64_t domain_max = 1'193'046'453;

// 9c/5 + 32 truncated toward zero, in exact integer arithmetic, saturated
// to 32 bits outside the domain.
int32_t exact_fahrenheit(int32_t celsius)
{
    const int64_t exact = (9 * int64_t{celsius} + 160) / 5;
    return static_cast<int32_t>(exact > INT32_MAX   ? INT32_MAX
                                : exact < INT32_MIN ? INT32_MIN
                                                    : exact);
}

// The arguments begin, begin + step, ... below end; false at a mismatch.
bool matches(int64_t begin, int64_t end, int64_t step)
{
    for (int64_t c = begin; c < end; c += step) {
        const auto celsius = static_cast<int32_t>(c);
        const int32_t got = celsius_to_fahrenheit(celsius);
        if (got != exact_fahrenheit(celsius)) {
            (void)printf("mismatch at celsius %ld: got %ld, exact %ld\n",
                         static_cast<long>(celsius), static_cast<long>(got),
                         static_cast<long>(exact_fahrenheit(celsius)));
            return false;
        }
    }
    return true;
}

} // namespace

int main()
{
    constexpr int64_t reach = 1 << 16;
    if (!matches(INT32_MIN, int64_t{INT32_MAX} + 1, DOMAIN_TEST_STRIDE)) {
        return 1;
    }
    const int64_t edges[] = {INT32_MIN + reach, domain_min, 0, domain_max, INT32_MAX - reach};
    for (const int64_t edge : edges) {
        if (!matches(edge - reach, edge + reach + 1, 1)) {
            return 1;
        }
    }
    (void)printf("one argument in %ld, and every one near the edges: exact\n",
                 static_cast<long>(DOMAIN_TEST_STRIDE));
    return 0;
}
