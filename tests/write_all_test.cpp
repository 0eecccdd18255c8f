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
#include <sys/ioctl.h>
#include <sys/stat.h>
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
int clock_gettime(clockid_t clock, timespec* now);
int fstat(int fd, struct stat* status);
int ioctl(int fd, unsigned long request, int* count);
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
// Where the pauses do pause, the clock must end the waiting, not the tries.
static_assert(sleeps_ms(limit - 1) > patience_ms);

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

// The scripts' clock stands still, as it does where no pause pauses: the
// tries alone end the waiting.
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

#ifndef _WIN32
// A pipe of one page, full when the writer starts, where poll cannot wait:
// the writer sleeps, and the reader takes the page's bytes as the clock
// moves, a byte every few milliseconds or never. The page is free for the
// writer once the reader has taken every byte of it.
enum class pipe_kind : std::uint8_t {
    pipe,               // a pipe, whose unread bytes the writer can count
    pipe_without_count, // a pipe whose count is refused
    terminal,           // not a pipe: the count says nothing of the reader
};
struct waiting_script {
    const char* name;
    pipe_kind kind;
    bool clock_works;
    long slack_ms;          // added to every pause, as a timer slack does
    long ms_per_byte_taken; // the reader's pace, or 0 where it never reads
    std::size_t expected_bytes;
    long earliest_end_ms; // on the clock, when the writer returns
    long latest_end_ms;
};

constexpr long page = 4096;
constexpr long pace_ms = 5;
constexpr long page_taken_ms = page * pace_ms;
// The writer reads the clock after each pause: it gives up at the first
// reading past its patience, up to a pause late.
constexpr long gave_up_by_ms = patience_ms + longest_pause_ms;
// Where the clock cannot be read, the tries end the waiting.
constexpr long tries_take_ms(long slack_ms)
{
    return sleeps_ms(limit - 1) + (limit - 1) * slack_ms;
}

const waiting_script waiting_scripts[] = {
    {"read a byte every 5 ms", pipe_kind::pipe, true, 0, pace_ms, text_size, page_taken_ms,
     page_taken_ms + longest_pause_ms},
    {"read a byte every 5 ms, under 50 ms of slack", pipe_kind::pipe, true, 50, pace_ms, text_size,
     page_taken_ms, page_taken_ms + longest_pause_ms + 50},
    {"never read", pipe_kind::pipe, true, 0, 0, 0, patience_ms, gave_up_by_ms},
    {"never read, under 50 ms of slack", pipe_kind::pipe, true, 50, 0, 0, patience_ms,
     gave_up_by_ms + 50},
    {"never read, no clock, under 50 ms of slack", pipe_kind::pipe, false, 50, 0, 0,
     tries_take_ms(50), tries_take_ms(50)},
    {"read a byte every 5 ms, no clock", pipe_kind::pipe, false, 0, pace_ms, text_size,
     page_taken_ms, page_taken_ms + longest_pause_ms},
    {"read a byte every 5 ms, its count refused", pipe_kind::pipe_without_count, true, 0, pace_ms,
     0, patience_ms, gave_up_by_ms},
    {"a terminal read a byte every 5 ms", pipe_kind::terminal, true, 0, pace_ms, 0, patience_ms,
     gave_up_by_ms},
};

struct full_pipe {
    const waiting_script* script;
    std::string received;
    long long clock_ms;
    long calls;
};

long unread(const full_pipe& pipe)
{
    const long pace = pipe.script->ms_per_byte_taken;
    const long taken = pace == 0 ? 0 : static_cast<long>(pipe.clock_ms / pace);
    return taken < page ? page - taken : 0;
}

full_pipe* pipe_output = nullptr;

// A full pipe refuses every write until its page is free, then takes up to
// a page.
long write_to_pipe(const void* bytes, std::size_t size)
{
    if (++pipe_output->calls > most_calls) {
        throw std::runtime_error("the writer does not give up");
    }
    if (unread(*pipe_output) > 0) {
        errno = EAGAIN;
        return -1;
    }
    const std::size_t taken = size < page ? size : page;
    pipe_output->received.append(static_cast<const char*>(bytes), taken);
    return static_cast<long>(taken);
}

TEST(WriteAll, WaitsWhileTheReaderTakesBytesAndGivesUpByTheClock)
{
    const std::string text(expected_report, text_size);
    for (const waiting_script& script : waiting_scripts) {
        full_pipe pipe{&script, {}, 0, 0};
        pipe_output = &pipe;
        EXPECT_NO_THROW(write_all(text.data(), text.size())) << script.name;
        pipe_output = nullptr;
        EXPECT_EQ(pipe.received, text.substr(0, script.expected_bytes)) << script.name;
        EXPECT_GE(pipe.clock_ms, script.earliest_end_ms) << script.name;
        EXPECT_LE(pipe.clock_ms, script.latest_end_ms) << script.name;
    }
}
#endif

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
    return static_cast<ssize_t>(pipe_output != nullptr ? write_to_pipe(bytes, size)
                                                       : take(bytes, size));
}

// poll's own signature, which the writer calls: cppcheck 2.17 asks for const.
// cppcheck-suppress constParameterPointer
int scripted::poll(pollfd* fds, nfds_t count, int timeout)
{
    EXPECT_EQ(count, 1U);
    EXPECT_EQ(fds->fd, STDOUT_FILENO);
    EXPECT_EQ(fds->events, POLLOUT);
    EXPECT_EQ(timeout, -1);
    if (pipe_output != nullptr) {
        errno = EPERM;
        return -1;
    }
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
    const long pause_ms = pause->tv_nsec / 1'000'000;
    if (pipe_output != nullptr) {
        pipe_output->clock_ms += pause_ms + pipe_output->script->slack_ms;
    } else {
        output->pause_ms += pause_ms;
    }
    return 0;
}

int scripted::clock_gettime(clockid_t clock, timespec* now)
{
    EXPECT_EQ(clock, CLOCK_MONOTONIC);
    const long long clock_ms = pipe_output != nullptr ? pipe_output->clock_ms : 0;
    if (pipe_output != nullptr && !pipe_output->script->clock_works) {
        errno = EINVAL;
        return -1;
    }
    // Some time after the boot, so that no reading is 0.
    constexpr long long booted_s = 1'000;
    now->tv_sec = static_cast<time_t>(booted_s + clock_ms / 1'000);
    now->tv_nsec = static_cast<long>(clock_ms % 1'000) * 1'000'000L + 999'999;
    return 0;
}

int scripted::fstat(int fd, struct stat* status)
{
    EXPECT_EQ(fd, STDOUT_FILENO);
    *status = {};
    status->st_mode = pipe_output == nullptr || pipe_output->script->kind == pipe_kind::terminal
                          ? S_IFCHR | 0620
                          : S_IFIFO | 0600;
    return 0;
}

int scripted::ioctl(int fd, unsigned long request, int* count)
{
    EXPECT_EQ(fd, STDOUT_FILENO);
    EXPECT_EQ(request, static_cast<unsigned long>(FIONREAD));
    if (pipe_output != nullptr && pipe_output->script->kind == pipe_kind::pipe_without_count) {
        errno = EPERM;
        return -1;
    }
    // The scripts' output holds nothing unread; a terminal's count is of the
    // bytes typed at it, here the pipe's, as a writer that trusted it would
    // be misled.
    *count = pipe_output != nullptr ? static_cast<int>(unread(*pipe_output)) : 0;
    return 0;
}
#endif
