// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

#include "fahrenheit.hpp"

int32_t celsius_to_fahrenheit(int32_t celsius)
{
    // The product must be rounded to double before the offset is added:
    // fused into one multiply-add, or kept in an x87 unit's 80 bits,
    // -15 * 1.8 + 32 lands just below 5.0 and truncates to 4. A volatile is
    // stored as a double whatever the compiler's flags (-ffp-contract=fast,
    // -ffast-math, link-time inlining), so neither step can be fused with the
    // other or kept wider than double; no flag does that on every target.
    const volatile double product = celsius * fahrenheit_scale;
    const volatile double sum = product + fahrenheit_offset;
    const double fahrenheit = sum;

    // Converting a double outside int32's range is undefined, so saturate.
    // Anything in (-2^31 - 1, 2^31) truncates to a representable value.
    constexpr double above_range = 2147483648.0;
    constexpr double below_range = -2147483649.0;
    if (fahrenheit >= above_range) {
        return INT32_MAX;
    }
    if (fahrenheit <= below_range) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(fahrenheit);
}
