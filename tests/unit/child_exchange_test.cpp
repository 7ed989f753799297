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
#include "suite/tool_invocation.hpp"
#include "tests/support/numbered_lines.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"

namespace intake::platform {
namespace {

using namespace std::chrono_literals;

struct Exchanged {
    bool reads_ok = false;
    bool pipes_closed = false;
    text::ByteBuffer out;
    text::ByteBuffer err;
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
        result.reads_ok = reads.out.has_value() && reads.err.has_value();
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

ChildSpec fake_tool(const test::EnvList& environment) {
    return test::program_request(test::fake_tool_exe(), {}, environment);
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
    constexpr std::size_t numbered = std::size_t{6} << 20;
    const std::string big_input = lines(std::size_t{8} << 20);
    const std::string unread_input = lines(std::size_t{1} << 20);
    struct Case {
        const char* name;
        ChildSpec request;
        const std::string& input;
        std::string out;
        std::string err;
    };
    const std::string no_input;
    const Case cases[] = {
        // Far more than a pipe holds, copied back while it is still being fed.
        {"copies a big input", copier("big"), big_input, std::string("big\0", 4) + big_input, ""},
        // Ends only if its input is closed.
        {"copies an empty input", copier("empty"), no_input, std::string("empty\0", 6), ""},
        // Blocked on standard error while its input pipe is full and never read.
        {"floods standard error and never reads",
         fake_tool({{"FAKE_TOOL_READ_STDIN", "0"},
                    {"FAKE_TOOL_STDOUT", "done"},
                    {"FAKE_TOOL_STDERR_BYTES", std::to_string(flood)}}),
         unread_input, "done", std::string(flood, '.')},
        {"exits without reading", fake_tool({{"FAKE_TOOL_READ_STDIN", "0"}}), unread_input, "", ""},
        // Both outputs at once, each far more than a pipe holds: every byte in its place.
        {"writes several MiB to both outputs by turns",
         fake_tool({{"FAKE_TOOL_NUMBERED_BYTES", std::to_string(numbered)}}), no_input,
         test::numbered_lines("out", numbered), test::numbered_lines("err", numbered)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exchanged run = exchange_with(c.request, c.input);
        EXPECT_TRUE(run.reads_ok);
        EXPECT_TRUE(run.pipes_closed);
        EXPECT_EQ(run.code, 0u);
        EXPECT_EQ(run.out.size(), c.out.size());
        EXPECT_TRUE(run.out.view() == c.out) << "standard output differs";
        EXPECT_EQ(run.err.size(), c.err.size());
        EXPECT_TRUE(run.err.view() == c.err) << "standard error differs";
    }
}

// A tool's output reaches the checks where it was read: handed over by move, and read as
// text in place when it is valid UTF-8. Only output with an ill-formed part is decoded into
// a copy, and that copy is what the lossy decoding has always given.
TEST(ChildExchange, ValidOutputIsHandedOverAndReadInPlace) {
    constexpr std::size_t size = std::size_t{3} << 20;
    Exchanged exchanged =
        exchange_with(fake_tool({{"FAKE_TOOL_NUMBERED_BYTES", std::to_string(size)},
                                 {"FAKE_TOOL_STDERR", "bad \\xF0\\x9F\\x98 end"}}),
                      "");
    ASSERT_EQ(exchanged.out.size(), size);
    const char* const read_into = exchanged.out.data();

    suite::ToolRun run;
    run.stdout_bytes = std::move(exchanged.out);
    run.stderr_bytes = std::move(exchanged.err);
    suite::ToolRun handed_over = std::move(run);
    EXPECT_EQ(handed_over.stdout_bytes.data(), read_into);
    EXPECT_TRUE(run.stdout_bytes.empty());

    // Read as text in place: the valid output keeps its block.
    handed_over = suite::read_as_text(std::move(handed_over));
    EXPECT_EQ(handed_over.stdout_bytes.data(), read_into);
    EXPECT_TRUE(handed_over.stdout_bytes.view() == test::numbered_lines("out", size));
    EXPECT_TRUE(handed_over.stderr_bytes.view() ==
                test::numbered_lines("err", size) + "bad \xEF\xBF\xBD end");
}

}  // namespace
}  // namespace intake::platform
