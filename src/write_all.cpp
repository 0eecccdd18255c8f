// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

#include "write_all.hpp"

#include <errno.h>
#ifdef _WIN32
#include <io.h>
#include <limits.h>
#else
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

// What the writer cannot know: no time read, or no count of a pipe's bytes.
constexpr long long unknown = -1;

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
// take its own interface, and a test under Wine that fills one. Nothing is
// waited for, so nothing is timed or measured: only an interruption can be
// tried again, and the tries end it.
void wait_until_writable(int /*refusals_in_a_row*/) {}
long long now_ms()
{
    return unknown;
}
long long unread_in_pipe()
{
    return unknown;
}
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

// A timer slack inherited from the parent stretches every sleep, by tens of
// milliseconds where a service manager sets it: only a clock says how long
// the writer has waited. The monotonic one, as the wall clock can be set
// back or forward while the writer waits.
long long now_ms()
{
    timespec now{};
    if (WRITE_ALL_SYSTEM(clock_gettime(CLOCK_MONOTONIC, &now)) != 0) {
        return unknown;
    }
    return static_cast<long long>(now.tv_sec) * 1'000 + now.tv_nsec / 1'000'000;
}

// The bytes that the pipe on standard output holds, unread: Linux counts
// them on either end of a pipe. On a terminal or a socket the same request
// counts bytes coming the other way, which say nothing of the reader.
long long unread_in_pipe()
{
    struct stat output = {};
    int unread = 0;
    if (WRITE_ALL_SYSTEM(fstat(STDOUT_FILENO, &output)) != 0 || !S_ISFIFO(output.st_mode) ||
        WRITE_ALL_SYSTEM(ioctl(STDOUT_FILENO, FIONREAD, &unread)) != 0) {
        return unknown;
    }
    return unread;
}
#endif

} // namespace

void write_all(const char* bytes, size_t size)
{
    int refusals_in_a_row = 0;
    long long stalled_since_ms = unknown;
    long long unread = unknown;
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
            stalled_since_ms = unknown;
            unread = unknown;
            continue;
        }
        // A descriptor left non-blocking: a terminal, a pipe full for now.
        const bool refused = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        // No signal handler of ours interrupts a write, but a driver or a file
        // system may, and may do so every time.
        const bool interrupted = written < 0 && errno == EINTR;
        if (!(refused || interrupted)) {
            return;
        }
        const long long unread_now = unread_in_pipe();
        if (unread != unknown && unread_now != unknown && unread_now < unread) {
            refusals_in_a_row = 0;
            stalled_since_ms = unknown;
        }
        unread = unread_now;
        const long long now = now_ms();
        if (stalled_since_ms == unknown) {
            stalled_since_ms = now;
        }
        if (++refusals_in_a_row == refusals_in_a_row_limit ||
            (now != unknown && now - stalled_since_ms >= patience_ms)) {
            return;
        }
        if (refused) {
            wait_until_writable(refusals_in_a_row);
        }
    }
}
