/*
 * Runs a LogFile over a real file in a temporary directory and reads the file back. A result
 * becomes its outcome text, the case name and, if there is a duration, the seconds with three
 * decimals. A listed case becomes its kind word and its name. open_log creates the stream and
 * wraps it, and hands on a creation error unchanged so that tests can look into it.
 */
#include "formats/log_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "timing/duration_text.hpp"

namespace {

using namespace intake::runner;
using namespace std::chrono_literals;

TestCase named(std::string name) {
    TestCase t;
    t.name = std::move(name);
    return t;
}

intake::platform::Result<std::unique_ptr<LogFile>> open_log(const std::filesystem::path& path) {
    auto file = intake::runner::formats::FileStream::create(path);
    if (!file)
        return intake::Unexpected(file.error());
    return std::make_unique<LogFile>(std::move(file).value());
}

TEST(LogFile, OneLinePerResultWithTheOutcomeTextsAndDurations) {
    intake::test::TempDir dir;
    const auto path = dir / "log.txt";
    // An existing file is emptied.
    intake::test::write_file(path, "old content that must go\n");
    auto log = open_log(path);
    ASSERT_TRUE(log.has_value()) << log.error().debug();

    TestCase with_reason = named("skipped_with_reason");
    with_reason.ignore_message = "slow";
    BenchSamples samples;
    samples.median_ns = 1500;
    samples.deviation_ns = 20;

    struct Entry {
        TestCase test;
        TestOutcome outcome;
        std::optional<Duration> duration;
    };
    // The line feed in the note is written raw, so that entry takes two lines in the file. Times
    // stay in seconds however long they are: 61s is 61.000s.
    const Entry entries[] = {
        {named("passes"), TestOutcome::passed(), 123ms},
        {named("passes_unmeasured"), TestOutcome::passed(), std::nullopt},
        {named("fails"), TestOutcome::failed(), 2s},
        {named("fails_with_note"), TestOutcome::failed_with_message("line one\nline two"),
         std::nullopt},
        {named("skipped"), TestOutcome::ignored(), std::nullopt},
        {with_reason, TestOutcome::ignored(), std::nullopt},
        {named("bench"), TestOutcome::benchmarked(samples), std::nullopt},
        {named("too_slow"), TestOutcome::time_limit_exceeded(), 61s},
    };
    // The tally is a fresh one each time, so the expected lines depend on the results alone.
    for (const auto& e : entries) {
        ASSERT_TRUE(
            log.value()->on_result({e.test, e.outcome, e.duration, {}, RunTally{}}).has_value());
    }
    // Unbuffered: everything is in the file while it is still open.
    const std::string expected =
        "ok passes <0.123s>\n"
        "ok passes_unmeasured\n"
        "failed fails <2.000s>\n"
        "failed: line one\nline two fails_with_note\n"
        "ignored skipped\n"
        "ignored: slow skipped_with_reason\n" +
        format_bench_summary(samples) +
        " bench\n"
        "failed (time limit exceeded) too_slow <61.000s>\n";
    EXPECT_EQ(intake::test::read_file(path), expected);
}

TEST(LogFile, ListedCasesAndPaddedNames) {
    intake::test::TempDir dir;
    auto log = open_log(dir / "list.txt");
    ASSERT_TRUE(log.has_value());
    TestCase bench = named("bench_a");
    // Asks for padding, yet the log shows the bare name.
    bench.name_padding = NamePadding::PadOnRight;
    ASSERT_TRUE(
        log.value()->on_test_discovered({named("message_file_body_accepted"), "test"}).has_value());
    ASSERT_TRUE(log.value()->on_test_discovered({bench, "benchmark"}).has_value());
    // Drops the log before the file is read, so this test does not depend on unbuffered writing.
    log.value().reset();
    EXPECT_EQ(intake::test::read_file(dir / "list.txt"),
              "test message_file_body_accepted\nbenchmark bench_a\n");
}

// The parent directory is absent, and opening a log does not create it. The error carries the path
// twice, as a field for code and inside the debug text for people.
TEST(LogFile, CreationErrorsNameThePath) {
    intake::test::TempDir dir;
    const auto path = dir / "missing" / "log.txt";
    auto log = open_log(path);
    ASSERT_FALSE(log.has_value());
    EXPECT_EQ(log.error().kind, intake::platform::ErrorKind::NotFound);
    ASSERT_TRUE(log.error().path.has_value());
    EXPECT_EQ(*log.error().path, path);
    EXPECT_NE(log.error().debug().find("log.txt"), std::string::npos);

    // A directory is not a log file.
    EXPECT_FALSE(open_log(dir.path()).has_value());
}

}  // namespace
