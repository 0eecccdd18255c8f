// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

#pragma once

#include <stddef.h>

// Refusals in a row, with no byte taken between them, after which a standard
// output that polls writable yet keeps refusing, or is interrupted on every
// write, is given up on rather than kept in a busy loop. An interrupted write
// counts as a refusal. A reader that takes a byte now and then is never
// given up on: every byte it takes starts the count again.
inline constexpr int refusals_in_a_row_limit = 1000;

// Where poll cannot wait, the writer sleeps before each try instead, a
// millisecond longer after each refusal in a row, up to this: it gives up on
// a standard output that takes no byte for about 10 seconds.
inline constexpr int longest_pause_ms = 10;

// Writes `size` bytes to standard output, all of them or, if a write fails
// for good, the bytes before it: the reader gets them whole or a clean
// prefix of them, never with a part missing from the middle. The C library's
// streams cannot promise that: they drop what a refused write held and carry
// on with the next call. A write that would block is waited for, as the
// limits above say.
void write_all(const char* bytes, size_t size);
