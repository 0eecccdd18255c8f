// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

#pragma once

#include <stddef.h>

// A standard output on which nothing has moved for this long, on a clock
// that no one can set, is given up on: the writer has got no byte in, and,
// where the output is a pipe, its reader has taken none of what the pipe
// holds. A pipe frees room for the writer a page at a time, so a reader that
// takes a byte now and then moves the pipe long before the writer can get a
// byte in, and is never given up on.
inline constexpr long patience_ms = 10'000;

// Tries in a row with nothing moved, after which the writer gives up at once
// where it cannot wait at all: a standard output that polls writable yet
// keeps refusing, one that is interrupted on every write, or a pause that
// is refused. An interrupted write counts as a try. Where the pauses below
// do pause, the tries take longer than the patience above, so the clock
// ends the waiting first; where the clock cannot be read, the tries alone
// end it.
inline constexpr int refusals_in_a_row_limit = 1000;

// Where poll cannot wait, the writer sleeps before each try instead, a
// millisecond longer after each refusal in a row, up to this.
inline constexpr int longest_pause_ms = 20;

// Writes `size` bytes to standard output, all of them or, if a write fails
// for good, the bytes before it: the reader gets them whole or a clean
// prefix of them, never with a part missing from the middle. The C library's
// streams cannot promise that: they drop what a refused write held and carry
// on with the next call. A write that would block is waited for, as the
// limits above say.
void write_all(const char* bytes, size_t size);
