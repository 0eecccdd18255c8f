// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

#include "write_all.hpp"

#include <errno.h>
#ifdef _WIN32
#include <io.h>
#include <limits.h>
#else
#include <poll.h>
#include <time.h>
#include <unistd.h>
#endif

// The writer's test compiles this file with a seam of its own, which calls a
// scripted standard output in place of the system.
#ifndef WRITE_ALL_SYSTEM
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): a seam only a macro can be
#define WRITE_ALL_SYSTEM(call) ::call
#endif

namespace {

#ifdef _WIN32
// The runtime's text mode turns each newline into CR LF.
int write_some(const char* bytes, size_t size)
{
    return WRITE_ALL_SYSTEM(
        _write(1, bytes, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX)));
}

// Windows' runtime has nothing to wait with. A named pipe in the legacy
// non-blocking mode (PIPE_NOWAIT) does refuse a write when it is full, but
// the runtime reports that as an ordinary failure (under Wine, -1 with
// EINVAL), so the report is cut short there. Waiting for such a pipe would
// take its own interface, and a test under Wine that fills one.
void wait_until_writable(int /*refusals_in_a_row*/) {}
#else
ssize_t write_some(const char* bytes, size_t size)
{
    return WRITE_ALL_SYSTEM(write(STDOUT_FILENO, bytes, size));
}

// poll cannot wait under a descriptor limit of 0 (EINVAL), nor where a
// seccomp filter refuses it; a sleep needs no descriptor, and one that grows
// with the refusals keeps a reader that pauses for seconds from being given
// up on. Whatever the wait, the next write says whether the descriptor is
// writable.
void wait_until_writable(int refusals_in_a_row)
{
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    if (WRITE_ALL_SYSTEM(poll(&output, 1, -1)) < 0) {
        const long pause_ms =
            refusals_in_a_row < longest_pause_ms ? refusals_in_a_row : longest_pause_ms;
        const timespec pause{0, pause_ms * 1'000'000L};
        (void)WRITE_ALL_SYSTEM(nanosleep(&pause, nullptr));
    }
}
#endif

} // namespace

void write_all(const char* bytes, size_t size)
{
    int refusals_in_a_row = 0;
    while (size > 0) {
        const auto written = write_some(bytes, size);
        // No system takes more than it was given, but a tracer can say so;
        // trusting it would send the writer past the end of the bytes.
        if (written > 0 && static_cast<size_t>(written) > size) {
            return;
        }
        if (written > 0) {
            bytes += written;
            size -= static_cast<size_t>(written);
            refusals_in_a_row = 0;
            continue;
        }
        // A descriptor left non-blocking: a terminal, a pipe full for now.
        const bool refused = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        // No signal handler of ours interrupts a write, but a driver or a file
        // system may, and may do so every time.
        const bool interrupted = written < 0 && errno == EINTR;
        if (!(refused || interrupted) || ++refusals_in_a_row == refusals_in_a_row_limit) {
            return;
        }
        if (refused) {
            wait_until_writable(refusals_in_a_row);
        }
    }
}
