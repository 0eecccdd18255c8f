// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

// The writer against a standard output that follows a script. The writer is
// compiled into this test with its system calls replaced, through its seam,
// by the scripted ones below; the C library's own are left as they are.

#include "expected_report.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <time.h>
#include <unistd.h>
#endif

namespace scripted {
#ifdef _WIN32
int _write(int fd, const void* bytes, unsigned size);
#else
ssize_t write(int fd, const void* bytes, size_t size);
int poll(pollfd* fds, nfds_t count, int timeout);
int nanosleep(const timespec* pause, timespec* left);
#endif
} // namespace scripted

// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the writer's seam
#define WRITE_ALL_SYSTEM(call) scripted::call
#include "write_all.cpp" // NOLINT(bugprone-suspicious-include): the writer under test

namespace {

constexpr std::size_t never = SIZE_MAX;

struct output_script {
    const char* name;
    int error;                 // how a call fails: an errno value, or 0 to take nothing
    int failures_before_each;  // failed calls before each call that takes bytes
    std::size_t most_per_call; // the most bytes one call takes; more than
                               // the whole text, a count it claims, taking none
    std::size_t failing_after; // bytes taken, after which every call fails
    std::size_t expected_bytes;
    long expected_polls;    // where the writer can wait; Windows' cannot
    int poll_error;         // how poll fails, or 0 where it waits
    long expected_pause_ms; // the sleeps' total, where poll cannot wait
};

constexpr std::size_t text_size = sizeof expected_report - 1;
constexpr int limit = refusals_in_a_row_limit;
// A write that fails part of the way does so after two calls have taken a
// third of the text.
constexpr std::size_t step = text_size / 6;
constexpr std::size_t part = 2 * step;
// Sleeps that grow by a millisecond a try, to the longest, over `tries`.
constexpr long sleeps_ms(long tries)
{
    long total = 0;
    for (long tried = 1; tried <= tries; ++tried) {
        total += tried < longest_pause_ms ? tried : longest_pause_ms;
    }
    return total;
}
constexpr long chunks_of_7 = (text_size + 6) / 7;
// The manual page says that such a writer gives up on an output that takes
// nothing for about 10 seconds.
static_assert(sleeps_ms(limit - 1) > 9'500 && sleeps_ms(limit - 1) <= 10'000);

const output_script scripts[] = {
    {"refused one short of the limit before every byte", EAGAIN, limit - 1, 1, never, text_size,
     (limit - 1) * static_cast<long>(text_size), 0, 0},
    {"refused for good after a third", EAGAIN, 0, step, part, part, limit - 1, 0, 0},
    {"refused at once, for good", EAGAIN, 0, text_size, 0, 0, limit - 1, 0, 0},
    {"refused 12 times before every 7 bytes, poll refused", EAGAIN, 12, 7, never, text_size,
     12 * chunks_of_7, EPERM, sleeps_ms(12) * chunks_of_7},
    {"refused at once, for good, poll refused", EAGAIN, 0, text_size, 0, 0, limit - 1, EPERM,
     sleeps_ms(limit - 1)},
    {"interrupted three times before every 7 bytes", EINTR, 3, 7, never, text_size, 0, 0, 0},
    {"interrupted one short of the limit before every byte", EINTR, limit - 1, 1, never, text_size,
     0, 0, 0},
    {"interrupted for good after a third", EINTR, 0, step, part, part, 0, 0, 0},
    {"interrupted at once, for good", EINTR, 0, text_size, 0, 0, 0, 0, 0},
    {"fails after a third", EIO, 0, step, part, part, 0, 0, 0},
    {"full at once", ENOSPC, 0, text_size, 0, 0, 0, 0, 0},
    {"takes nothing", 0, 0, text_size, 0, 0, 0, 0, 0},
    {"claims a byte more than it was given", 0, 0, text_size + 1, never, 0, 0, 0, 0},
};

#ifdef _WIN32
constexpr bool writer_waits = false;
#else
constexpr bool writer_waits = true;
#endif

struct scripted_output {
    const output_script* script;
    std::string received;
    int failures_left;
    long calls;
    long polls;
    long pause_ms;
};

scripted_output* output = nullptr;

// More calls than any script needs: a writer still calling then would
// never stop.
constexpr long most_calls = (limit + 1) * static_cast<long>(text_size + 1);

long take(const void* bytes, std::size_t size)
{
    if (++output->calls > most_calls) {
        throw std::runtime_error("the writer does not give up");
    }
    const output_script& script = *output->script;
    if (output->received.size() >= script.failing_after || output->failures_left > 0) {
        --output->failures_left;
        errno = script.error;
        return script.error == 0 ? 0 : -1;
    }
    output->failures_left = script.failures_before_each;
    if (script.most_per_call > text_size) {
        return static_cast<long>(script.most_per_call);
    }
    const std::size_t taken = size < script.most_per_call ? size : script.most_per_call;
    output->received.append(static_cast<const char*>(bytes), taken);
    return static_cast<long>(taken);
}

TEST(WriteAll, FollowsTheOutputsScript)
{
    const std::string text(expected_report, text_size);
    for (const output_script& script : scripts) {
        scripted_output scripted{&script, {}, script.failures_before_each, 0, 0, 0};
        output = &scripted;
        EXPECT_NO_THROW(write_all(text.data(), text.size())) << script.name;
        output = nullptr;
        EXPECT_EQ(scripted.received, text.substr(0, script.expected_bytes)) << script.name;
        EXPECT_EQ(scripted.polls, writer_waits ? script.expected_polls : 0) << script.name;
        EXPECT_EQ(scripted.pause_ms, writer_waits ? script.expected_pause_ms : 0) << script.name;
    }
}

} // namespace

#ifdef _WIN32
int scripted::_write(int fd, const void* bytes, unsigned size)
{
    EXPECT_EQ(fd, 1);
    return static_cast<int>(take(bytes, size));
}
#else
ssize_t scripted::write(int fd, const void* bytes, size_t size)
{
    EXPECT_EQ(fd, STDOUT_FILENO);
    return static_cast<ssize_t>(take(bytes, size));
}

// poll's own signature, which the writer calls: cppcheck 2.17 asks for const.
// cppcheck-suppress constParameterPointer
int scripted::poll(pollfd* fds, nfds_t count, int timeout)
{
    EXPECT_EQ(count, 1U);
    EXPECT_EQ(fds->fd, STDOUT_FILENO);
    EXPECT_EQ(fds->events, POLLOUT);
    EXPECT_EQ(timeout, -1);
    ++output->polls;
    if (output->script->poll_error != 0) {
        errno = output->script->poll_error;
        return -1;
    }
    return 1;
}

int scripted::nanosleep(const timespec* pause, timespec* /*left*/)
{
    EXPECT_EQ(pause->tv_sec, 0);
    EXPECT_EQ(pause->tv_nsec % 1'000'000, 0);
    output->pause_ms += pause->tv_nsec / 1'000'000;
    return 0;
}
#endif
