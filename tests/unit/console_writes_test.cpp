// How the line-oriented reports reach their stream: one write per event, so that a reader of
// a pipe never gets half a line and a run of many cases costs one system call per result.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "formats/log_file.hpp"
#include "formats/make_formatter.hpp"
#include "formats/pretty_formatter.hpp"
#include "formats/terminal/color_terminal.hpp"
#include "formats/terse_formatter.hpp"

namespace {

using namespace intake::runner;
using namespace intake::runner::formats;
using namespace std::chrono_literals;

using Writes = std::vector<std::string>;

// Every write as a piece of its own; colour changes as pieces of their own too.
class RecordingTerminal final : public ColorTerminal {
public:
    explicit RecordingTerminal(Writes& writes) : writes_(writes) {}
    IoResult write(std::string_view text) override {
        writes_.emplace_back(text);
        return {};
    }
    IoResult flush() override { return {}; }
    IoResult set_foreground(int colour) override {
        writes_.push_back("<" + std::to_string(colour) + ">");
        return {};
    }
    IoResult restore_default_colors() override {
        writes_.emplace_back("</>");
        return {};
    }

private:
    Writes& writes_;
};

class RecordingStream final : public OutputStream {
public:
    explicit RecordingStream(Writes& writes) : writes_(writes) {}
    IoResult write(std::string_view text) override {
        writes_.emplace_back(text);
        return {};
    }
    IoResult flush() override { return {}; }

private:
    Writes& writes_;
};

TestCase named(std::string name) {
    TestCase test;
    test.name = std::move(name);
    test.kind = TestKind::Unit;
    return test;
}

struct Event {
    TestCase test;
    TestOutcome outcome;
    std::optional<Duration> duration;
};

std::vector<Event> events() {
    TestCase ignored = named("skipped");
    ignored.ignore = true;
    ignored.ignore_message = "slow";
    return {
        {named("passes"), TestOutcome::passed(), std::nullopt},
        {named("fails"), TestOutcome::failed(), std::nullopt},
        {ignored, TestOutcome::ignored(), std::nullopt},
        // Past the unit warning time: the duration is coloured where colour is in use.
        {named("timed"), TestOutcome::passed(), 70ms},
    };
}

void run_through(ReportFormatter& report) {
    RunTally tally;
    EXPECT_TRUE(report.on_run_start({events().size(), std::nullopt}).has_value());
    for (const Event& event : events()) {
        EXPECT_TRUE(report.on_test_start({event.test}).has_value());
        EXPECT_TRUE(
            report.on_result({event.test, event.outcome, event.duration, {}, tally}).has_value());
    }
}

TEST(ConsoleWrites, EveryResultIsOneWrite) {
    struct Row {
        const char* what;
        ReportFormat format;
        bool multithreaded;
        bool use_color;
        Writes expected;
    };
    const Row rows[] = {
        {"pretty, threads",
         ReportFormat::Pretty,
         true,
         false,
         {"test passes ... ok\n", "test fails ... FAILED\n", "test skipped ... ignored, slow\n",
          "test timed ... ok <0.070s>\n"}},
        // The name is written before the case runs, the rest of the line when it ends.
        {"pretty, one thread",
         ReportFormat::Pretty,
         false,
         false,
         {"test passes ... ", "ok\n", "test fails ... ", "FAILED\n", "test skipped ... ",
          "ignored, slow\n", "test timed ... ", "ok <0.070s>\n"}},
        {"terse", ReportFormat::Terse, true, false, {".", " 1/4\nfails --- FAILED\n", "i", "."}},
        // A colour change splits the line where it must reach the terminal, and only there.
        {"pretty, threads, colour",
         ReportFormat::Pretty,
         true,
         true,
         {"test passes ... ",
          "<2>",
          "ok",
          "</>",
          "\n",
          "test fails ... ",
          "<1>",
          "FAILED",
          "</>",
          "\n",
          "test skipped ... ",
          "<3>",
          "ignored, slow",
          "</>",
          "\n",
          "test timed ... ",
          "<2>",
          "ok",
          "</>",
          "<3>",
          " <0.070s>",
          "</>",
          "\n"}},
        {"terse, colour",
         ReportFormat::Terse,
         true,
         true,
         {"<2>", ".", "</>", " 1/4\nfails --- ", "<1>", "FAILED", "</>", "\n", "<3>", "i", "</>",
          "<2>", ".", "</>"}},
    };
    for (const Row& row : rows) {
        Writes writes;
        FormatContext context;
        context.is_multithreaded = row.multithreaded;
        context.use_color = row.use_color;
        context.time_limits = TimeLimits{};
        auto report =
            make_formatter(row.format, context, std::make_unique<RecordingTerminal>(writes));
        run_through(*report);
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.front(), "\nrunning 4 tests\n");
        writes.erase(writes.begin());
        EXPECT_EQ(writes, row.expected) << row.what;
    }
}

TEST(ConsoleWrites, EveryLogLineIsOneWrite) {
    Writes writes;
    LogFile log(std::make_unique<RecordingStream>(writes));
    run_through(log);
    EXPECT_EQ(writes, (Writes{"ok passes\n", "failed fails\n", "ignored: slow skipped\n",
                              "ok timed <0.070s>\n"}));
}

}  // namespace
