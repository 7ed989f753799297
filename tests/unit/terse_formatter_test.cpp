/*
 * Sends run events to a TerseFormatter and compares the exact text that comes out. Most cases go
 * through TerseRun, which owns the formatter and a tally, passes on start, results and finish in
 * that order, and reads the text back from a MemoryStream below a PlainTerminal. The listing case
 * reaches through it to call the discovery events itself, while the colour and write-error cases
 * build their own formatter over a terminal or stream defined here. Expected strings spell out the
 * output so far, so one misplaced line feed fails the comparison.
 */
#include "formats/terse_formatter.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "formats/terminal/color_terminal.hpp"
#include "formats/terminal/output_stream.hpp"
#include "timing/duration_text.hpp"

namespace {

using namespace intake::runner;
using namespace intake::runner::formats;
using namespace std::chrono_literals;

TestCase named(std::string name) {
    TestCase t;
    t.name = std::move(name);
    t.kind = TestKind::Integration;
    return t;
}

// A run as the run loop drives it: every result reaches the formatter, then the tally.
class TerseRun {
public:
    // The stream's address is kept before ownership moves into the terminal and from there into
    // the formatter. Taking it after the move would give null, and text() would have nothing to
    // read.
    explicit TerseRun(FormatContext context = {}) {
        auto stream = std::make_unique<MemoryStream>();
        stream_ = stream.get();
        formatter_ = std::make_unique<TerseFormatter>(
            std::make_unique<PlainTerminal>(std::move(stream)), context);
    }

    // The ASSERT macros return from the enclosing function, so they need a void one. A failure
    // here ends only this helper and the calling test goes on.
    void start(std::size_t n) {
        tally_.total = n;
        ASSERT_TRUE(formatter_->on_run_start({n, std::nullopt}).has_value());
    }

    // During on_result the tally holds only the earlier results: when the third result is shown,
    // two have been recorded. Code under test that reads counts from the tally has to allow for
    // that.
    void result(const TestCase& test, const TestOutcome& outcome, std::string output = {}) {
        ASSERT_TRUE(formatter_->on_test_start({test}).has_value());
        const CapturedOutput captured(output);
        ASSERT_TRUE(
            formatter_->on_result({test, outcome, std::nullopt, captured, tally_}).has_value());
        // The tally receives its own copy of the case, so callers may pass a temporary such as
        // named("a").
        tally_.record(std::make_shared<const TestCase>(test), outcome, captured);
    }

    void timeout(const TestCase& test) { ASSERT_TRUE(formatter_->on_timeout({test}).has_value()); }

    // A false return can mean a run that did not pass or a formatter error. The EXPECT_TRUE on
    // has_value() separates them by failing the test on an error. It cannot be an ASSERT because
    // this function returns a value.
    bool finish() {
        // A fixed duration keeps the summary repeatable: 420ms is what appears as "0.42s" in
        // summary_tail.
        tally_.exec_time = 420ms;
        auto r = formatter_->on_run_finish({tally_});
        EXPECT_TRUE(r.has_value());
        return r.has_value() && r.value();
    }

    RunTally& tally() { return tally_; }
    TerseFormatter& formatter() { return *formatter_; }
    const std::string& text() const { return stream_->text(); }

private:
    // Borrowed from the formatter's terminal, so it is usable only as long as formatter_ lives.
    MemoryStream* stream_;
    std::unique_ptr<TerseFormatter> formatter_;
    RunTally tally_;
};

// Starts just after the measured count, so each expectation writes its own counts. The time in it
// is tied to the value set in TerseRun::finish().
const std::string summary_tail = " measured; 0 filtered out; finished in 0.42s\n\n";

TEST(TerseFormatter, ThreePasses) {
    TerseRun run;
    run.start(3);
    for (const char* name : {"a", "b", "c"})
        run.result(named(name), TestOutcome::passed());
    EXPECT_TRUE(run.finish());
    EXPECT_EQ(
        run.text(),
        "\nrunning 3 tests\n...\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0" + summary_tail);
}

TEST(TerseFormatter, AFailureStandsOnItsOwnLineAfterTheProgressFigure) {
    TerseRun run;
    run.start(3);
    // One result out of three has been shown when the failure arrives, so the line of dots is
    // closed with " 1/3" before the failing name is written. The third result then opens a new
    // line of dots.
    run.result(named("stdin_body_accepted"), TestOutcome::passed());
    run.result(named("positional_mangled_body_rejected"), TestOutcome::failed(), "X\n");
    run.result(named("message_file_body_accepted"), TestOutcome::passed());
    EXPECT_FALSE(run.finish());
    EXPECT_EQ(run.text(),
              "\nrunning 3 tests\n"
              ". 1/3\n"
              "positional_mangled_body_rejected --- FAILED\n"
              // The section's first line feed ends the line of dots.
              "."
              "\nfailures:\n"
              "\n---- positional_mangled_body_rejected stdout ----\nX\n\n"
              "\nfailures:\n"
              "    positional_mangled_body_rejected\n"
              "\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0" +
                  summary_tail);
}

// The figure is written only to close a line that already holds characters. Here "a" and "b" fail
// at the start of a line and get none, while "d" follows the dot of "c" and so is preceded by "
// 3/4".
TEST(TerseFormatter, AFirstResultThatFailsHasNoFigureBeforeIt) {
    TerseRun run;
    run.start(4);
    run.result(named("a"), TestOutcome::failed_with_message("test did not panic as expected"));
    run.result(named("b"), TestOutcome::failed());
    run.result(named("c"), TestOutcome::passed());
    EXPECT_EQ(run.text(), "\nrunning 4 tests\na --- FAILED\nb --- FAILED\n.");
    // Failures count among the results shown.
    run.result(named("d"), TestOutcome::failed());
    EXPECT_EQ(run.text(), "\nrunning 4 tests\na --- FAILED\nb --- FAILED\n. 3/4\nd --- FAILED\n");
}

TEST(TerseFormatter, ProgressFigureEvery87Results) {
    TerseRun run;
    run.start(200);
    // The 200 results split into 87 + 87 + 26. The first two lines are full and end in 87/200 and
    // 174/200. The last is short, so it gets no figure and is ended by the line feed before the
    // summary.
    for (int i = 0; i < 200; ++i)
        run.result(named("case_" + std::to_string(i)), TestOutcome::passed());
    EXPECT_TRUE(run.finish());
    const std::string line(87, '.');
    EXPECT_EQ(run.text(), "\nrunning 200 tests\n" + line + " 87/200\n" + line + " 174/200\n" +
                              std::string(26, '.') +
                              "\ntest result: ok. 200 passed; 0 failed; 0 ignored; 0" +
                              summary_tail);
}

TEST(TerseFormatter, IgnoredCasesShowAnIAndASingleOneItsMessage) {
    TestCase slow = named("slow_case");
    // The flag and message belong to the case, while the "i" and the ignored count come with the
    // outcome passed to result(). The test has to set both sides.
    slow.ignore = true;
    slow.ignore_message = "slow";
    {
        TerseRun run;
        run.start(1);
        run.result(slow, TestOutcome::ignored());
        EXPECT_TRUE(run.finish());
        EXPECT_EQ(run.text(),
                  "\nrunning 1 test\ni\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0" +
                      summary_tail + "test: slow_case, ignore_message: slow\n\n");
    }
    {
        // Only a run of exactly one case gets the trailer.
        TerseRun run;
        run.start(2);
        run.result(slow, TestOutcome::ignored());
        run.result(named("b"), TestOutcome::passed());
        EXPECT_TRUE(run.finish());
        EXPECT_EQ(run.text(),
                  "\nrunning 2 tests\ni.\ntest result: ok. 1 passed; 0 failed; 1 ignored; 0" +
                      summary_tail);
    }
    {
        // A single ignored case without a message: the output stops after the summary, with no
        // trailer naming the case.
        TestCase quiet = named("quiet");
        quiet.ignore = true;
        TerseRun run;
        run.start(1);
        run.result(quiet, TestOutcome::ignored());
        EXPECT_TRUE(run.finish());
        EXPECT_EQ(run.text(),
                  "\nrunning 1 test\ni\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0" +
                      summary_tail);
    }
}

TEST(TerseFormatter, OnlyTimeLimitFailuresStillWriteTheFailuresTitleTwice) {
    TerseRun run;
    run.start(2);
    run.result(named("fast"), TestOutcome::passed());
    // The case counts as failed in the summary and gets its FAILED line, yet neither its printed
    // text nor its name appears under the two titles. With no ordinary failure to list, both
    // sections are empty.
    run.result(named("slow"), TestOutcome::time_limit_exceeded(), "printed\n");
    EXPECT_FALSE(run.finish());
    EXPECT_EQ(run.text(),
              "\nrunning 2 tests\n. 1/2\nslow --- FAILED\n"
              "\nfailures:\n\nfailures:\n"
              "\ntest result: FAILED. 1 passed; 1 failed; 0 ignored; 0" +
                  summary_tail);
    EXPECT_EQ(run.text().find("time limit exceeded"), std::string::npos);
}

TEST(TerseFormatter, TheLongRunningWarningDoesNotResetTheColumn) {
    TerseRun run;
    run.start(100);
    // One short of a full line. The warning is written straight after the 86 dots, and the next
    // pass is the 87th, so " 87/100" must follow it. Had the warning restarted the count, that
    // figure would be missing and the last two dots would stand together.
    for (int i = 0; i < 86; ++i)
        run.result(named("c"), TestOutcome::passed());
    run.timeout(named("sleeper"));
    run.result(named("sleeper"), TestOutcome::passed());
    run.result(named("d"), TestOutcome::passed());
    EXPECT_EQ(run.text(), "\nrunning 100 tests\n" + std::string(86, '.') +
                              "test sleeper has been running for over 60 seconds\n. 87/100\n.");
}

TEST(TerseFormatter, ShowOutputPutsTheSuccessesSectionFirst) {
    TerseRun run;
    // The switch travels in the tally, so it has to be set before finish() hands the tally to the
    // formatter.
    run.tally().display_output = true;
    run.start(2);
    // Run order is b then a, but the list of names comes out as a, b. Only b printed something, so
    // only b has an output section.
    run.result(named("b"), TestOutcome::passed(), "hello\n");
    run.result(named("a"), TestOutcome::passed());
    EXPECT_TRUE(run.finish());
    EXPECT_EQ(run.text(),
              "\nrunning 2 tests\n.."
              "\nsuccesses:\n\n---- b stdout ----\nhello\n\n\nsuccesses:\n    a\n    b\n"
              "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0" +
                  summary_tail);
}

TEST(TerseFormatter, BenchmarksWriteTheirNameAndSummaryWithoutCountingInTheLine) {
    TestCase bench = named("bench_a");
    bench.name_padding = NamePadding::PadOnRight;
    BenchSamples samples;
    samples.median_ns = 1000;
    samples.deviation_ns = 5;
    // The expected summary is built by the library's own function, so this test fixes where the
    // text stands and not how the numbers are written.
    const std::string summary = format_bench_summary(samples);
    {
        FormatContext one_thread;
        // "bench_a" has 7 characters, so a width of 10 adds 3 spaces, and the space before "..."
        // makes the fourth.
        one_thread.padding_width = 10;
        TerseRun run(one_thread);
        run.start(2);
        run.result(named("t"), TestOutcome::passed());
        run.result(bench, TestOutcome::benchmarked(samples));
        run.result(named("u"), TestOutcome::passed());
        EXPECT_EQ(run.text(), "\nrunning 2 tests\n.test bench_a    ... bench: " + summary + "\n.");
    }
    {
        FormatContext threads;
        threads.padding_width = 10;
        threads.is_multithreaded = true;
        TerseRun run(threads);
        run.start(1);
        run.result(bench, TestOutcome::benchmarked(samples));
        EXPECT_EQ(run.text(), "\nrunning 1 test\ntest bench_a    ... bench: " + summary + "\n");
    }
}

TEST(TerseFormatter, ShuffleSeedAndListing) {
    TerseRun run;
    // These events go straight to the formatter because TerseRun::start() passes no seed. The
    // expected text holds the header and one line per discovered case, so the numbers given to
    // on_discovery_finish leave no trace.
    ASSERT_TRUE(run.formatter().on_run_start({1, 42}).has_value());
    ASSERT_TRUE(run.formatter().on_discovery_start().has_value());
    ASSERT_TRUE(run.formatter().on_test_discovered({named("a"), "test"}).has_value());
    ASSERT_TRUE(run.formatter().on_test_discovered({named("b"), "benchmark"}).has_value());
    ASSERT_TRUE(run.formatter().on_discovery_finish({1, 1, 0}).has_value());
    EXPECT_EQ(run.text(), "\nrunning 1 test (shuffle seed: 42)\na: test\nb: benchmark\n");
}

// A terminal that shows its colour changes as text.
class MarkingTerminal final : public ColorTerminal {
public:
    // Keeps a reference, so the string must outlive the terminal and the formatter that owns it.
    // The test declares it before the formatter for that reason.
    explicit MarkingTerminal(std::string& text) : text_(text) {}
    IoResult write(std::string_view text) override {
        text_.append(text);
        return {};
    }
    IoResult flush() override { return {}; }
    IoResult set_foreground(int colour) override {
        text_ += "<" + std::to_string(colour) + ">";
        return {};
    }
    IoResult restore_default_colors() override {
        text_ += "</>";
        return {};
    }

private:
    std::string& text_;
};

// The marks show how far each colour reaches: 2 wraps a pass, 3 an ignored case and 1 the word
// FAILED, while the figure and the name stay outside. Without colour no mark may appear at all.
TEST(TerseFormatter, ColoursWhenAskedOnly) {
    for (bool use_color : {true, false}) {
        std::string text;
        FormatContext context;
        context.use_color = use_color;
        TerseFormatter f(std::make_unique<MarkingTerminal>(text), context);
        // Nothing is ever recorded here, and still " 2/3" is expected: the formatter counts the
        // results it has shown by itself and does not take them from the tally.
        RunTally tally;
        ASSERT_TRUE(f.on_run_start({3, std::nullopt}).has_value());
        ASSERT_TRUE(f.on_result({named("a"), TestOutcome::passed(), {}, {}, tally}).has_value());
        ASSERT_TRUE(f.on_result({named("b"), TestOutcome::ignored(), {}, {}, tally}).has_value());
        ASSERT_TRUE(f.on_result({named("c"), TestOutcome::failed(), {}, {}, tally}).has_value());
        if (use_color) {
            EXPECT_EQ(text, "\nrunning 3 tests\n<2>.</><3>i</> 2/3\nc --- <1>FAILED</>\n");
        } else {
            EXPECT_EQ(text, "\nrunning 3 tests\n.i 2/3\nc --- FAILED\n");
        }
    }
}

// A stream that fails every write.
class BrokenStream final : public OutputStream {
public:
    IoResult write(std::string_view) override {
        return intake::Unexpected(
            intake::platform::Error::custom(intake::platform::ErrorKind::BrokenPipe, "gone"));
    }
    // Flushing succeeds, so an error seen in the test can only have come from a write.
    IoResult flush() override { return {}; }
};

TEST(TerseFormatter, WriteErrorsAreReturned) {
    TerseFormatter f(std::make_unique<PlainTerminal>(std::make_unique<BrokenStream>()), {});
    RunTally tally;
    // Gives on_run_finish a failed run. That alone would be a value of false, so the test looks at
    // has_value() to require an error instead.
    tally.failed = 1;
    EXPECT_FALSE(f.on_run_start({1, std::nullopt}).has_value());
    EXPECT_FALSE(f.on_result({named("a"), TestOutcome::passed(), {}, {}, tally}).has_value());
    EXPECT_FALSE(f.on_result({named("a"), TestOutcome::failed(), {}, {}, tally}).has_value());
    EXPECT_FALSE(f.on_run_finish({tally}).has_value());
}

}  // namespace
