/*
 * Fires the events of a test run at the JSON formatter and compares the complete text it writes,
 * so member order, spacing and the closing newline are fixed along with the values. Most tests
 * share a fixture whose stream appends to a list of writes; reading a line checks that the list
 * holds one entry and empties it, so each event must be read before the next is fired. The
 * remaining tests call the escaping function directly, use a stream that refuses writes, or obtain
 * the formatter through make_formatter.
 */
#include "formats/json_formatter.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/make_formatter.hpp"
#include "formats/terminal/color_terminal.hpp"
#include "text/json_escape.hpp"

namespace intake::runner::formats {
namespace {

using namespace std::chrono_literals;

// Keeps every write request apart, so a test sees how a line was handed over.
class RecordingStream final : public OutputStream {
public:
    // The list stays with the caller and must outlive the stream. A reference is needed because
    // the formatter takes ownership of the stream, while the test still has to see what was
    // written.
    explicit RecordingStream(std::vector<std::string>& writes) : writes_(writes) {}
    IoResult write(std::string_view text) override {
        // Stores a copy, so the recorded line does not depend on the buffer behind the view.
        writes_.emplace_back(text);
        return {};
    }
    IoResult flush() override { return {}; }

private:
    std::vector<std::string>& writes_;
};

// Only writing fails; flushing succeeds. An error that reaches a test through this stream
// therefore comes from a write.
class FailingStream final : public OutputStream {
public:
    IoResult write(std::string_view) override {
        return Unexpected(platform::Error::custom(platform::ErrorKind::BrokenPipe, "pipe closed"));
    }
    IoResult flush() override { return {}; }
};

// Source path, positions and ignore settings keep their defaults, which the discovery line shows
// as empty strings, zeros and false unless a test sets them.
TestCase make_case(std::string name = "stdin_body_accepted") {
    TestCase test;
    test.name = std::move(name);
    test.kind = TestKind::Integration;
    test.body = TestBody([] { return 0; });
    return test;
}

struct JsonFixture : ::testing::Test {
    std::vector<std::string> writes;
    JsonFormatter formatter{std::make_unique<RecordingStream>(writes)};
    RunTally tally;

    // What one event wrote; every event writes exactly one whole line in one request.
    std::string single_line() {
        // The expectation does not stop the function, since a fatal assertion cannot be used where
        // a value is returned. That is why the next line guards against taking the front of an
        // empty list.
        EXPECT_EQ(writes.size(), 1u);
        std::string line = writes.empty() ? "" : writes.front();
        // Without this the next event would be counted together with this one and fail the size
        // check.
        writes.clear();
        return line;
    }
    // Passes the fixture's own tally, so a test that changes a tally setting changes the outcome
    // of its later calls here as well.
    std::string result_line(const TestCase& test, const TestOutcome& outcome,
                            std::optional<Duration> duration = {}, std::string_view output = {}) {
        EXPECT_TRUE(formatter.on_result({test, outcome, duration, CapturedOutput(output), tally})
                        .has_value());
        return single_line();
    }
};

TEST_F(JsonFixture, ReproducesEveryExampleLine) {
    TestCase slow = make_case();
    slow.ignore = true;
    slow.ignore_message = "slow";
    RunTally finished;
    finished.passed = 2;
    finished.failed = 1;
    // 412,500 microseconds are 0.4125 seconds, the form the run finish line expects.
    finished.exec_time = 412'500us;
    DiscoveryCounts counts;
    counts.tests = 3;

    // The event is kept as a function so that it fires inside the loop, directly before its line
    // is read. The functions capture the locals above by reference, which works because both live
    // until the test ends.
    struct Example {
        const char* event;
        std::function<IoResult()> fire;
        const char* line;
    };
    const TestCase test = make_case();
    const Example examples[] = {
        {"run start",
         [&] {
             return formatter.on_run_start({3, std::nullopt});
         },
         R"({ "type": "suite", "event": "started", "test_count": 3 })"},
        {"run start with seed",
         [&] {
             // The seed adds a member at the end; the example before it passes nullopt and gets no
             // such member.
             return formatter.on_run_start({3, 42});
         },
         R"({ "type": "suite", "event": "started", "test_count": 3, "shuffle_seed": 42 })"},
        {"case start", [&] { return formatter.on_test_start({test}); },
         R"({ "type": "test", "event": "started", "name": "stdin_body_accepted" })"},
        {"long-running case", [&] { return formatter.on_timeout({test}); },
         R"({ "type": "test", "event": "timeout", "name": "stdin_body_accepted" })"},
        {"passed",
         [&] {
             return formatter.on_result({test, TestOutcome::passed(), {}, {}, tally});
         },
         R"({ "type": "test", "name": "stdin_body_accepted", "event": "ok" })"},
        {"failed with output",
         [&] {
             // Durations are written in seconds, so 250ms gives 0.25. The line break in the output
             // becomes the two characters \n, which keeps the event on one line.
             return formatter.on_result(
                 {test, TestOutcome::failed(), 250ms, CapturedOutput("boom\n"), tally});
         },
         R"({ "type": "test", "name": "stdin_body_accepted", "event": "failed", "exec_time": 0.25, "stdout": "boom\n" })"},
        {"failed with a message",
         [&] {
             return formatter.on_result(
                 {test,
                  TestOutcome::failed_with_message("test did not panic as expected"),
                  {},
                  {},
                  tally});
         },
         R"({ "type": "test", "name": "stdin_body_accepted", "event": "failed", "message": "test did not panic as expected" })"},
        {"ignored with message",
         [&] {
             return formatter.on_result({slow, TestOutcome::ignored(), {}, {}, tally});
         },
         R"({ "type": "test", "name": "stdin_body_accepted", "event": "ignored", "message": "slow" })"},
        {"time limit exceeded",
         [&] {
             return formatter.on_result({test, TestOutcome::time_limit_exceeded(), 2s, {}, tally});
         },
         R"({ "type": "test", "name": "stdin_body_accepted", "event": "failed", "exec_time": 2, "reason": "time limit exceeded" })"},
        {"run finish",
         [&] {
             // This event returns a bool, not a plain result, so it is reduced to whether the
             // write worked. The run here has a failed case and yields false, yet that still
             // counts as a successful event.
             return formatter.on_run_finish({finished}).has_value()
                        ? IoResult{}
                        : IoResult{Unexpected(platform::Error{})};
         },
         R"({ "type": "suite", "event": "failed", "passed": 2, "failed": 1, "ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": 0.4125 })"},
        {"listing start", [&] { return formatter.on_discovery_start(); },
         R"({ "type": "suite", "event": "discovery" })"},
        {"listing end", [&] { return formatter.on_discovery_finish(counts); },
         R"({ "type": "suite", "event": "completed", "tests": 3, "benchmarks": 0, "total": 3, "ignored": 0 })"},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(example.event);
        // A failed event may have written nothing, so this stops the test before the line is read.
        ASSERT_TRUE(example.fire().has_value());
        EXPECT_EQ(single_line(), std::string(example.line) + "\n");
    }
}

TEST(JsonEscape, ByteTable) {
    struct Case {
        std::string raw;
        std::string escaped;
    };
    // The first row gives its length because the NUL would otherwise end the string after "a". A
    // slash and valid UTF-8 pass unchanged. So do the ill-formed bytes FF 80: this function
    // escapes but does not repair, while the formatter's own lines, tested further down, hold
    // replacement characters.
    const Case cases[] = {
        {std::string("a\0b", 3), R"(a\u0000b)"},
        {"\x01", R"(\u0001)"},
        {"\x0b", R"(\u000b)"},
        {"\x1b[31m", R"(\u001b[31m)"},
        {"\x1f", R"(\u001f)"},
        {"\x7f", R"(\u007f)"},
        {"\b\f", R"(\b\f)"},
        {"say \"hi\"", R"(say \"hi\")"},
        {R"(C:\dir\file)", R"(C:\\dir\\file)"},
        {"a\tb\r\nc", R"(a\tb\r\nc)"},
        {"a/b", "a/b"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xFF\x80", "\xFF\x80"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(text::json_escaped(c.raw), c.escaped);
    }
}

TEST_F(JsonFixture, NamesAndMessagesAreEscaped) {
    TestCase odd = make_case("a\"b\\c\td\re\nf\x01\x7f\xC3\xA9");
    // The expected text is built from pieces because a raw string would take \xC3\xA9 literally
    // instead of as two bytes.
    EXPECT_EQ(result_line(odd, TestOutcome::failed_with_message("x\n\"y\"")),
              R"({ "type": "test", "name": "a\"b\\c\td\re\nf\u0001\u007f)"
              "\xC3\xA9"
              R"(", "event": "failed", "message": "x\n\"y\"" })"
              "\n");
}

TEST_F(JsonFixture, InvalidUtf8OutputBecomesReplacementCharacters) {
    // The literals are split because a hex escape takes in every hex digit that follows, and "b"
    // is one: "\xFFb" would be a single escape. FF and the cut-off C3 each become one U+FFFD.
    EXPECT_EQ(result_line(make_case(), TestOutcome::failed(), {},
                          "a\xFF"
                          "b\xC3"),
              "{ \"type\": \"test\", \"name\": \"stdin_body_accepted\", \"event\": \"failed\", "
              "\"stdout\": \"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\" }\n");
}

// Names, messages and paths come from the table and may hold any bytes; each ill-formed
// sequence becomes one U+FFFD per maximal part, as in captured output.
TEST_F(JsonFixture, InvalidUtf8InEveryFieldBecomesReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    TestCase test = make_case("n\xFFx\xC3\xA9");
    test.ignore = true;
    // C0 can never begin a character and AF is then a stray continuation byte, so this gives two
    // replacements.
    test.ignore_message = "i\xC0\xAF";
    // ED may not be followed by A0, so no two of these bytes belong together and the path gets
    // three replacements.
    test.source_path = "s\xED\xA0\x80.cpp";
    // E2 82 is a correct beginning of a three-byte character that was cut short, so both bytes
    // together give one replacement. The case is marked as ignored, but the outcome decides the
    // event and supplies the message.
    EXPECT_EQ(result_line(test, TestOutcome::failed_with_message("m\xE2\x82")),
              "{ \"type\": \"test\", \"name\": \"n" + r +
                  "x\xC3\xA9\", \"event\": \"failed\", "
                  "\"message\": \"m" +
                  r + "\" }\n");
    // With an ignored outcome the message comes from the case's own ignore_message instead.
    EXPECT_EQ(result_line(test, TestOutcome::ignored()), "{ \"type\": \"test\", \"name\": \"n" + r +
                                                             "x\xC3\xA9\", \"event\": \"ignored\", "
                                                             "\"message\": \"i" +
                                                             r + r + "\" }\n");
    ASSERT_TRUE(formatter.on_test_discovered({test, "test"}).has_value());
    EXPECT_EQ(single_line(), "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"n" + r +
                                 "x\xC3\xA9\", \"ignore\": true, \"ignore_message\": \"i" + r + r +
                                 "\", \"source_path\": \"s" + r + r + r +
                                 ".cpp\", \"start_line\": 0, \"start_col\": 0, \"end_line\": 0, "
                                 "\"end_col\": 0 }\n");
    ASSERT_TRUE(formatter.on_test_start({test}).has_value());
    EXPECT_EQ(single_line(), "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"n" + r +
                                 "x\xC3\xA9\" }\n");
}

TEST_F(JsonFixture, OutputIsShownForFailuresOrWhenAsked) {
    const TestCase test = make_case();
    // Left without its closing brace, so each expectation can append its members and then close
    // the object.
    const std::string passed = R"({ "type": "test", "name": "stdin_body_accepted", "event": "ok")";
    EXPECT_EQ(result_line(test, TestOutcome::passed(), {}, "hello\n"), passed + " }\n");
    // Empty output adds no "stdout" member, even for a failure.
    EXPECT_EQ(result_line(test, TestOutcome::failed(), {}, ""),
              R"({ "type": "test", "name": "stdin_body_accepted", "event": "failed" })"
              "\n");
    // Time-limit failures keep their output: only a pass hides it.
    EXPECT_EQ(
        result_line(test, TestOutcome::time_limit_exceeded(), {}, "late\n"),
        R"({ "type": "test", "name": "stdin_body_accepted", "event": "failed", "stdout": "late\n", "reason": "time limit exceeded" })"
        "\n");
    // An ignored case without a message has no "message" member.
    EXPECT_EQ(result_line(test, TestOutcome::ignored()),
              R"({ "type": "test", "name": "stdin_body_accepted", "event": "ignored" })"
              "\n");

    // From here on a pass shows its output too, because result_line hands this tally to every
    // call.
    tally.display_output = true;
    EXPECT_EQ(result_line(test, TestOutcome::passed(), 1500ms, "hello\n"),
              passed + R"(, "exec_time": 1.5, "stdout": "hello\n" })" + "\n");
    // Small durations stay in plain decimal notation: 20 microseconds are 0.00002, not 2e-05.
    // Empty output is left out although output is now asked for.
    EXPECT_EQ(result_line(test, TestOutcome::passed(), 20us, ""),
              passed + R"(, "exec_time": 0.00002 })" + "\n");
    // The message follows the output, and the note of the failures list is not in either.
    EXPECT_EQ(
        result_line(test, TestOutcome::failed_with_message("why"), 1s, "out"),
        R"({ "type": "test", "name": "stdin_body_accepted", "event": "failed", "exec_time": 1, "stdout": "out", "message": "why" })"
        "\n");
}

TEST_F(JsonFixture, DiscoveredLineCarriesFlagsAndSpan) {
    TestCase test = make_case("positional_mangled_body_rejected");
    // The raw string holds one backslash, which must appear doubled in the line.
    test.source_path = R"(suite\intake_cases.cpp)";
    test.start_line = 40;
    test.start_col = 1;
    test.end_line = 52;
    test.end_col = 2;
    ASSERT_TRUE(formatter.on_test_discovered({test, "test"}).has_value());
    EXPECT_EQ(
        single_line(),
        R"({ "type": "test", "event": "discovered", "name": "positional_mangled_body_rejected", "ignore": false, "ignore_message": "", "source_path": "suite\\intake_cases.cpp", "start_line": 40, "start_col": 1, "end_line": 52, "end_col": 2 })"
        "\n");

    TestCase bench = make_case("b");
    bench.ignore = true;
    bench.ignore_message = "later";
    // The "type" member comes from this second argument, not from the case, whose kind is the same
    // as in the test above.
    ASSERT_TRUE(formatter.on_test_discovered({bench, "benchmark"}).has_value());
    EXPECT_EQ(
        single_line(),
        R"({ "type": "benchmark", "event": "discovered", "name": "b", "ignore": true, "ignore_message": "later", "source_path": "", "start_line": 0, "start_col": 0, "end_line": 0, "end_col": 0 })"
        "\n");

    // The total is tests plus benchmarks, 2 + 1 = 3. The ignored case is not added, since it is
    // already among them.
    DiscoveryCounts counts;
    counts.tests = 2;
    counts.benchmarks = 1;
    counts.ignored = 1;
    ASSERT_TRUE(formatter.on_discovery_finish(counts).has_value());
    EXPECT_EQ(
        single_line(),
        R"({ "type": "suite", "event": "completed", "tests": 2, "benchmarks": 1, "total": 3, "ignored": 1 })"
        "\n");
}

TEST_F(JsonFixture, BenchLines) {
    BenchSamples samples;
    samples.median_ns = 1000.5;
    samples.deviation_ns = 5.25;
    // The duration of 3s and the output "x" are passed on purpose: a benchmark line must show
    // neither.
    EXPECT_EQ(result_line(make_case("b"), TestOutcome::benchmarked(samples), 3s, "x"),
              R"({ "type": "bench", "name": "b", "median": 1000.5, "deviation": 5.25 })"
              "\n");
    // The throughput member appears only once this value is set; the line before was written
    // without it.
    samples.mb_per_second = 17;
    EXPECT_EQ(
        result_line(make_case("b"), TestOutcome::benchmarked(samples)),
        R"({ "type": "bench", "name": "b", "median": 1000.5, "deviation": 5.25, "mib_per_second": 17 })"
        "\n");
}

TEST_F(JsonFixture, ZeroCaseRunAndItsResult) {
    ASSERT_TRUE(formatter.on_run_start({0, std::nullopt}).has_value());
    EXPECT_EQ(single_line(), R"({ "type": "suite", "event": "started", "test_count": 0 })"
                             "\n");
    RunTally empty;
    // A measured time of zero is still written as 0. The second tally below leaves the time unset,
    // and its line has no "exec_time" member.
    empty.exec_time = 0ns;
    auto finished = formatter.on_run_finish({empty});
    ASSERT_TRUE(finished.has_value());
    // Two answers are kept apart: has_value tells whether the line was written, and the value
    // tells whether the run passed.
    EXPECT_TRUE(finished.value());
    EXPECT_EQ(
        single_line(),
        R"({ "type": "suite", "event": "ok", "passed": 0, "failed": 0, "ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": 0 })"
        "\n");

    RunTally failed;
    failed.failed = 1;
    failed.filtered_out = 4;
    // One failed case turns the value to false while the event itself succeeds. The four
    // filtered-out cases are only reported.
    finished = formatter.on_run_finish({failed});
    ASSERT_TRUE(finished.has_value());
    EXPECT_FALSE(finished.value());
    EXPECT_EQ(
        single_line(),
        R"({ "type": "suite", "event": "failed", "passed": 0, "failed": 1, "ignored": 0, "measured": 0, "filtered_out": 4 })"
        "\n");
}

TEST(JsonFormatter, WriteErrorsReachTheCaller) {
    JsonFormatter formatter{std::make_unique<FailingStream>()};
    RunTally tally;
    auto started = formatter.on_run_start({1, std::nullopt});
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().kind, platform::ErrorKind::BrokenPipe);
    // The formatter is used again after its first failure, and each event must report the error
    // itself.
    EXPECT_FALSE(
        formatter.on_result({make_case(), TestOutcome::passed(), {}, {}, tally}).has_value());
    // A lost finish line must be an error, not the value false, which would read as a failed run.
    EXPECT_FALSE(formatter.on_run_finish({tally}).has_value());
}

TEST(JsonFormatter, IsTheFormatOfJsonRuns) {
    auto memory = std::make_unique<MemoryStream>();
    // The reference is taken before the pointer is moved away. The stream then belongs to the
    // terminal and through it to the formatter, so the text may be read only while the formatter
    // lives.
    const MemoryStream& text = *memory;
    FormatContext context;
    context.use_color = true;  // the event stream never colours, whatever it is told
    auto formatter = make_formatter(ReportFormat::Json, context,
                                    std::make_unique<PlainTerminal>(std::move(memory)));
    ASSERT_TRUE(formatter->on_test_start({make_case()}).has_value());
    EXPECT_EQ(text.text(),
              R"({ "type": "test", "event": "started", "name": "stdin_body_accepted" })"
              "\n");
}

}  // namespace
}  // namespace intake::runner::formats
