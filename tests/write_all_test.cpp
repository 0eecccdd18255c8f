// The writer against a standard output that follows a script: this program
// defines write and poll itself, so the writer, compiled into it, calls
// these instead of the C library's.

#include "write_all.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::size_t never = SIZE_MAX;

struct output_script {
    const char* name;
    int error;                 // how a call fails: an errno value, or 0 to take nothing
    int failures_before_each;  // failed calls before each call that takes bytes
    std::size_t most_per_call; // the most bytes one call takes
    std::size_t failing_after; // bytes taken, after which every call fails
    std::size_t expected_bytes;
    long expected_polls;
};

constexpr std::size_t text_size = 276;
constexpr int limit = refusals_in_a_row_limit;

const output_script scripts[] = {
    {"refused one short of the limit before every byte", EAGAIN, limit - 1, 1, never, text_size,
     (limit - 1) * static_cast<long>(text_size)},
    {"refused for good after 100 bytes", EAGAIN, 0, 100, 100, 100, limit - 1},
    {"refused at once, for good", EAGAIN, 0, text_size, 0, 0, limit - 1},
    {"interrupted three times before every 7 bytes", EINTR, 3, 7, never, text_size, 0},
    {"fails after 100 bytes", EIO, 0, 100, 100, 100, 0},
    {"full at once", ENOSPC, 0, text_size, 0, 0, 0},
    {"takes nothing", 0, 0, text_size, 0, 0, 0},
};

struct scripted_output {
    const output_script* script;
    std::string received;
    int failures_left;
    long polls;
};

scripted_output* output = nullptr;

} // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved
extern "C" ssize_t write(int fd, const void* bytes, size_t size)
{
    if (output == nullptr || fd != STDOUT_FILENO) {
        return syscall(SYS_write, fd, bytes, size);
    }
    const output_script& script = *output->script;
    if (output->received.size() >= script.failing_after || output->failures_left > 0) {
        --output->failures_left;
        errno = script.error;
        return script.error == 0 ? 0 : -1;
    }
    output->failures_left = script.failures_before_each;
    const std::size_t taken = size < script.most_per_call ? size : script.most_per_call;
    output->received.append(static_cast<const char*>(bytes), taken);
    return static_cast<ssize_t>(taken);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's are reserved
extern "C" int poll(pollfd* fds, nfds_t count, int timeout)
{
    if (output == nullptr) {
        const timespec wait{timeout / 1000, timeout % 1000 * 1000000L};
        return static_cast<int>(
            syscall(SYS_ppoll, fds, count, timeout < 0 ? nullptr : &wait, nullptr, 0));
    }
    ++output->polls;
    return 1;
}

namespace {

TEST(WriteAll, FollowsTheOutputsScript)
{
    std::string text(text_size, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('!' + i % 90);
    }
    for (const output_script& script : scripts) {
        scripted_output scripted{&script, {}, script.failures_before_each, 0};
        output = &scripted;
        write_all(text.data(), text.size());
        output = nullptr;
        EXPECT_EQ(scripted.received, text.substr(0, script.expected_bytes)) << script.name;
        EXPECT_EQ(scripted.polls, script.expected_polls) << script.name;
    }
}

} // namespace
