// Feeding a child's input while both of its outputs are read: whatever order the child reads
// and writes in, and whether it reads at all, the exchange must come to an end.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/process_info.hpp"
#include "tests/support/programs.hpp"

namespace intake::platform {
namespace {

using namespace std::chrono_literals;

struct Exchanged {
    bool reads_ok = false;
    bool pipes_closed = false;
    std::string out;
    std::string err;
    std::optional<std::uint32_t> code;
};

// A stalled exchange would hang the test program until its time limit; it reports itself.
Exchanged exchange_with(const ChildSpec& request, const std::string& input) {
    auto child = ChildProcess::spawn(request);
    if (!child) {
        ADD_FAILURE() << child.error().debug();
        return {};
    }
    auto done = std::async(std::launch::async, [&] {
        Exchanged result;
        const StreamReads reads = child->exchange(
            std::as_bytes(std::span(input.data(), input.size())), result.out, result.err);
        result.reads_ok = reads.out.ok() && reads.err.ok();
        result.pipes_closed = !child->stdin_pipe().is_open() && !child->stdout_pipe().is_open() &&
                              !child->stderr_pipe().is_open();
        if (auto status = child->wait()) {
            result.code = status->code;
        }
        return result;
    });
    if (done.wait_for(120s) != std::future_status::ready) {
        std::fputs("the exchange with a child did not end within 120 s\n", stderr);
        std::fflush(stderr);
        exit_immediately(1);
    }
    return done.get();
}

ChildSpec copier(std::string tag) {
    ChildSpec request;
    request.program = path_from_utf8(INTAKE_ECHO_ARGS_EXE);
    request.arguments = {std::move(tag)};
    request.environment_overrides = {{"ECHO_ARGS_MODE", "stdin"}};
    return request;
}

ChildSpec fake_tool(std::vector<std::pair<std::string, std::string>> environment) {
    ChildSpec request;
    request.program = test::fake_tool_exe();
    request.environment_overrides = std::move(environment);
    return request;
}

// Text without carriage returns: the copier reads its input in text mode on Windows.
std::string lines(std::size_t at_least) {
    std::string text;
    for (int i = 0; text.size() < at_least; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

TEST(ChildExchange, EveryOrderOfReadingAndWritingEnds) {
    constexpr std::size_t flood = std::size_t{64} << 20;
    const std::string big_input = lines(std::size_t{8} << 20);
    const std::string unread_input = lines(std::size_t{1} << 20);
    struct Case {
        const char* name;
        ChildSpec request;
        const std::string& input;
        std::string out;
        std::size_t err_size;
    };
    const std::string no_input;
    const Case cases[] = {
        // Far more than a pipe holds, copied back while it is still being fed.
        {"copies a big input", copier("big"), big_input, std::string("big\0", 4) + big_input, 0},
        // Ends only if its input is closed.
        {"copies an empty input", copier("empty"), no_input, std::string("empty\0", 6), 0},
        // Blocked on standard error while its input pipe is full and never read.
        {"floods standard error and never reads",
         fake_tool({{"FAKE_TOOL_READ_STDIN", "0"},
                    {"FAKE_TOOL_STDOUT", "done"},
                    {"FAKE_TOOL_STDERR_BYTES", std::to_string(flood)}}),
         unread_input, "done", flood},
        {"exits without reading", fake_tool({{"FAKE_TOOL_READ_STDIN", "0"}}), unread_input, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exchanged run = exchange_with(c.request, c.input);
        EXPECT_TRUE(run.reads_ok);
        EXPECT_TRUE(run.pipes_closed);
        EXPECT_EQ(run.code, 0u);
        EXPECT_EQ(run.out.size(), c.out.size());
        EXPECT_TRUE(run.out == c.out) << "standard output differs";
        EXPECT_EQ(run.err.size(), c.err_size);
        EXPECT_EQ(run.err.find_first_not_of('.'), std::string::npos);
    }
}

}  // namespace
}  // namespace intake::platform
