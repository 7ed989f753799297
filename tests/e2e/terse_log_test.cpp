// The terse format and the log file through the built programs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using intake::test::EnvList;
using intake::test::run_program;
using intake::test::RunResult;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// Passed as the last argument of every run here, so that the TERM of the calling shell cannot
// influence output that is compared character by character.
const std::vector<std::string> removed = {"TERM"};

RunResult run_sample(const std::vector<std::string>& args, EnvList env = {}) {
    return run_program(intake::test::sample_runner_exe(), args, env, {}, removed);
}

// What differs from run to run or with the sample table: the run duration, the number of
// cases filtered out and the source positions.
std::string normalized(std::string text) {
    // Exactly two decimals are required: "finished in 0.03s" becomes "finished in D", while a
    // duration printed with another precision stays as it is and makes the comparison fail.
    text = std::regex_replace(text, std::regex("finished in [0-9]+\\.[0-9]{2}s"), "finished in D");
    text = std::regex_replace(text, std::regex("[0-9]+ filtered out"), "N filtered out");
    // Line and column are both replaced, so ".cpp:12:5" becomes ".cpp:L:C" and edits to the sample
    // table do not disturb the expected texts.
    return std::regex_replace(text, std::regex("\\.cpp:[0-9]+:[0-9]+"), ".cpp:L:C");
}

// Blank lines are kept and a final newline adds no extra element: "\na\n" gives "" and "a". That
// is why index 0 of a run's output is the empty line before "running ...".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(TerseReport, QuietSuiteRun) {
    // No thread count is needed, because three passing cases print the same three dots in whatever
    // order they finish.
    RunResult run = run_program(intake::test::suite_exe(), {"--quiet"}, {}, {}, removed);
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    EXPECT_EQ(normalized(run.out),
              "\nrunning 3 tests\n...\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 "
              "measured; N filtered out; finished in D\n\n");
}

TEST(TerseReport, FailingSecondCase) {
    // One thread makes the position of the failure predictable. The failure comes second, so the
    // open row of one dot is first closed with its count, "1/3", and the name gets a line of its
    // own. The dot after it starts a new row, which ends without a count.
    RunResult run = run_sample({"-q", "--exact", "--test-threads", "1", "expect::any_failure",
                                "expect::did_not_fail", "expect::text_matches"});
    EXPECT_EQ(run.exit_code(), 101u) << run.both();
    EXPECT_EQ(normalized(run.out),
              "\nrunning 3 tests\n"
              ". 1/3\n"
              "expect::did_not_fail --- FAILED\n"
              "."
              "\nfailures:\n"
              "\n---- expect::did_not_fail stdout ----\n"
              "note: test did not panic as expected at tests/fixtures/sample_runner.cpp:L:C\n"
              "\nfailures:\n"
              "    expect::did_not_fail\n"
              "\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; N filtered out; "
              "finished in D\n\n");
}

TEST(TerseReport, FirstResultFailing) {
    // With the failure first there is no open row to close, so no count appears before the name.
    RunResult run =
        run_sample({"-q", "--exact", "--test-threads", "1", "fail::plain", "pass::plain"});
    EXPECT_EQ(run.exit_code(), 101u);
    EXPECT_THAT(run.out, ::testing::StartsWith("\nrunning 2 tests\nfail::plain --- FAILED\n.\n"));
}

TEST(TerseReport, TwoHundredCasesInLinesOf87) {
    // All 200 cases pass, so the rows look the same in any order. A row holds 87 marks and then
    // the running total: 87, then 174, and the remaining 26 form a last row without a total.
    RunResult run = run_sample({"--format", "terse", "many::"});
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    const auto lines = lines_of(run.out);
    // An assertion and not an expectation, because the lines below index up to lines[5] and would
    // read past the end of a shorter output.
    ASSERT_GE(lines.size(), 6u) << run.out;
    EXPECT_EQ(lines[1], "running 200 tests");
    EXPECT_EQ(lines[2], std::string(87, '.') + " 87/200");
    EXPECT_EQ(lines[3], std::string(87, '.') + " 174/200");
    EXPECT_EQ(lines[4], std::string(26, '.'));
    EXPECT_THAT(lines[5], ::testing::StartsWith("test result: ok. 200 passed; 0 failed; 0 ignored; "
                                                "0 measured; "));
}

TEST(TerseReport, OnlyTimeLimitFailures) {
    // A critical time of zero turns the passing case into a failure. The terse line says only
    // FAILED, without the reason, and both "failures:" headings stay empty: this case adds neither
    // captured output nor a name to them.
    RunResult run =
        run_sample({"-q", "-Z", "unstable-options", "--ensure-time", "--exact", "pass::plain"},
                   {{"INTAKE_ENABLE_UNSTABLE", "1"}, {"INTAKE_TIME_INTEGRATION", "0,0"}});
    EXPECT_EQ(run.exit_code(), 101u) << run.both();
    EXPECT_EQ(normalized(run.out),
              "\nrunning 1 test\npass::plain --- FAILED\n"
              "\nfailures:\n\nfailures:\n"
              "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; N filtered out; "
              "finished in D\n\n");
}

TEST(TerseReport, SingleIgnoredCaseWithItsMessage) {
    RunResult run = run_sample({"-q", "--exact", "ignore::with_message"});
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    // Start and end are checked separately, since the filtered count and the duration between them
    // vary. An ignored case shows as "i", and its message follows only after the summary.
    EXPECT_THAT(run.out, ::testing::StartsWith("\nrunning 1 test\ni\ntest result: ok. 0 passed; 0 "
                                               "failed; 1 ignored; "));
    EXPECT_THAT(run.out,
                ::testing::EndsWith(
                    "\n\ntest: ignore::with_message, ignore_message: not ready & <soon>\n\n"));
}

TEST(LogFile, OneLinePerResultOfARun) {
    intake::test::TempDir dir;
    const auto log = dir / "run.log";
    // The old line would show up in the comparison below if the run appended to an existing log
    // and did not replace it.
    intake::test::write_file(log, "left over from before\n");
    RunResult run =
        run_program(intake::test::suite_exe(), {"--logfile", log.string()}, {}, {}, removed);
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    EXPECT_EQ(run.err, "warning: `--logfile` is deprecated");
    auto lines = lines_of(intake::test::read_file(log));
    // Several threads may finish the cases in any order, so the lines are sorted before they are
    // compared.
    std::sort(lines.begin(), lines.end());
    const std::vector<std::string> expected = {"ok message_file_body_accepted",
                                               "ok positional_mangled_body_rejected",
                                               "ok stdin_body_accepted"};
    EXPECT_EQ(lines, expected);
}

// The option's text is UTF-8 on every system; the file gets exactly that name.
TEST(LogFile, NonAsciiNameIsTakenAsUtf8) {
    intake::test::TempDir dir;
    const std::string name = "log \xC3\xA9\xE2\x82\xAC.txt";  // "log é€.txt"
    const auto log = dir.path() / intake::test::path_from_utf8(name);
    RunResult run = run_program(intake::test::suite_exe(),
                                {"--logfile", intake::test::path_to_utf8(log)}, {}, {}, removed);
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    std::vector<std::string> names;
    // Listing the directory shows the name that was really created. Comparing the whole list also
    // catches a second file, or one under a wrongly decoded name.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(intake::test::path_to_utf8(entry.path().filename()));
    }
    EXPECT_EQ(names, std::vector<std::string>{name});
    EXPECT_EQ(lines_of(intake::test::read_file(log)).size(), 3u);
}

TEST(LogFile, OutcomeTextsAndDurations) {
    intake::test::TempDir dir;
    const auto log = dir / "run.log";
    // One thread fixes the order of the log, which follows the case names and not the order of the
    // arguments: expect, fail, ignore, pass.
    RunResult run = run_sample({"--logfile", log.string(), "--test-threads", "1", "-Z",
                                "unstable-options", "--report-time", "--exact", "pass::plain",
                                "fail::plain", "ignore::with_message", "expect::did_not_fail"},
                               {{"INTAKE_ENABLE_UNSTABLE", "1"}});
    EXPECT_EQ(run.exit_code(), 101u) << run.both();
    const std::string text = intake::test::read_file(log);
    // The newline belongs to this piece, so the ignored line, which carries no duration, has to
    // bring its own.
    const std::string d = " <[0-9]+\\.[0-9]{3}s>\n";
    // The match must cover the whole text, so an additional or missing log line fails as well as a
    // changed one.
    EXPECT_TRUE(std::regex_match(
        text, std::regex("failed: test did not panic as expected at "
                         "tests/fixtures/sample_runner.cpp:[0-9]+:[0-9]+ expect::did_not_fail" +
                         d + "failed fail::plain" + d +
                         "ignored: not ready & <soon> ignore::with_message\n"
                         "ok pass::plain" +
                         d)))
        << text;
}

TEST(LogFile, ListingLinesAndAnUncreatableFile) {
    intake::test::TempDir dir;
    const auto log = dir / "list.log";
    RunResult run = run_program(intake::test::suite_exe(), {"--list", "--logfile", log.string()},
                                {}, {}, removed);
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    // The listing is compared unsorted, so the order of the names counts here. Its lines have the
    // form "test NAME", without the outcome that a run puts first.
    EXPECT_EQ(intake::test::read_file(log),
              "test message_file_body_accepted\ntest positional_mangled_body_rejected\n"
              "test stdin_body_accepted\n");

    // The directory "no" is never created, so the log cannot be opened. The empty standard output
    // shows that the program stops before it announces the run, and the message speaks of listing
    // even though --list was not given.
    RunResult missing =
        run_program(intake::test::suite_exe(), {"--logfile", (dir / "no" / "such.log").string()},
                    {}, {}, removed);
    EXPECT_EQ(missing.exit_code(), 101u);
    EXPECT_EQ(missing.out, "");
    // Only the prefix is compared, because the system's own error text follows it.
    EXPECT_THAT(missing.err, HasSubstr("error: io error when listing tests: "));
}

}  // namespace
