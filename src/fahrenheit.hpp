// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

#pragma once

#include <stdint.h>

inline constexpr double fahrenheit_scale = 1.8;
inline constexpr double fahrenheit_offset = 32.0;

// Whole degrees Celsius to whole degrees Fahrenheit, the fraction dropped
// toward zero: 22 gives 71 (71.6), -21 gives -5 (-5.8).
//
// Every argument from -1'193'046'489 to 1'193'046'453 has a result that fits;
// outside that range the result saturates to INT32_MAX above and INT32_MIN
// below, so no argument is undefined behaviour.
int32_t celsius_to_fahrenheit(int32_t celsius);
