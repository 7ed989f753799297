// Execution times through the built programs: thresholds from the environment, the time-limit
// outcome, the duration shown after each result, and benchmark runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"

namespace {

using intake::test::EnvList;
using intake::test::run_program;
using intake::test::RunResult;
using ::testing::HasSubstr;
using ::testing::Not;

// Every run starts from no threshold settings at all, so that only what a test sets counts.
RunResult run_with(const std::filesystem::path& program, const std::vector<std::string>& args,
                   EnvList env) {
    // The list is taken by value, so the addition stays within this run and callers pass just the
    // settings they are about.
    env.emplace_back("INTAKE_ENABLE_UNSTABLE", "1");
    return run_program(program, args, env);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // The newline is dropped from each line, which lets a pattern ending in "$" match at the end
    // of a result line.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The result line of one case, or empty when there is none.
std::string result_line(const std::string& out, const std::string& name) {
    for (const auto& line : lines_of(out)) {
        // The search is limited to position 0, so only the start of the line counts. The space
        // after the name keeps "pass::plain" from matching a longer name such as
        // "pass::plain_more". An empty result for an absent case then fails every pattern searched
        // in it.
        if (line.rfind("test " + name + " ", 0) == 0) {
            return line;
        }
    }
    return {};
}

const std::vector<std::string> suite_cases = {
    "message_file_body_accepted", "positional_mangled_body_rejected", "stdin_body_accepted"};

// The word goes into the pattern unescaped, so callers must escape parentheses themselves. Because
// the duration has to follow the word directly, "FAILED" matches " ... FAILED <0.012s>" but not "
// ... FAILED (time limit exceeded) <0.012s>", which keeps the two kinds of failure apart.
std::regex with_duration_of(const std::string& word) {
    return std::regex(" \\.\\.\\. " + word + " <[0-9]+\\.[0-9]{3}s>");
}

TEST(TimeLimitsEndToEnd, ZeroCriticalTimeFailsEveryPassingCase) {
    // The value is the warning time and then the critical time. With both at zero, any duration
    // counts as too long, so the test does not depend on the speed of the machine.
    RunResult run = run_with(intake::test::suite_exe(), {"-Z", "unstable-options", "--ensure-time"},
                             {{"INTAKE_TIME_INTEGRATION", "0,0"}});
    EXPECT_EQ(run.exit_code(), 101u) << run.both();
    for (const auto& name : suite_cases) {
        EXPECT_TRUE(std::regex_search(result_line(run.out, name),
                                      with_duration_of("FAILED \\(time limit exceeded\\)")))
            << name << "\n"
            << run.out;
    }
    // Cases that failed only by time are listed under a heading of their own, apart from ordinary
    // failures.
    EXPECT_THAT(run.out, HasSubstr("\nfailures (time limit exceeded):\n"));
    EXPECT_THAT(run.out, HasSubstr("\n    stdin_body_accepted\n"));
    EXPECT_THAT(run.out, HasSubstr("test result: FAILED. 0 passed; 3 failed; 0 ignored;"));
}

TEST(TimeLimitsEndToEnd, FailingCaseStaysAPlainFailure) {
    // The stand-in accepts every body, so the case that expects a refusal fails on its own.
    RunResult run = run_with(intake::test::suite_exe(), {"-Z", "unstable-options", "--ensure-time"},
                             {{"INTAKE_TIME_INTEGRATION", "0,0"},
                              {"INTAKE_BIN_jex", intake::test::fake_tool_exe().string()},
                              {"FAKE_TOOL_STDERR", "NEW-ALARM-SCHEDULED\\n"}});
    EXPECT_EQ(run.exit_code(), 101u) << run.both();
    // This also proves that the time-limit wording is absent, since the duration must come right
    // after "FAILED".
    EXPECT_TRUE(std::regex_search(result_line(run.out, "positional_mangled_body_rejected"),
                                  with_duration_of("FAILED")))
        << run.out;
    EXPECT_TRUE(std::regex_search(result_line(run.out, "stdin_body_accepted"),
                                  with_duration_of("FAILED \\(time limit exceeded\\)")))
        << run.out;
    EXPECT_THAT(run.out, HasSubstr("test result: FAILED. 0 passed; 3 failed;"));
}

TEST(TimeLimitsEndToEnd, ReportTimeAloneChangesNoOutcome) {
    // Even a critical time of zero only colours the duration when limits are not enforced.
    RunResult run = run_with(intake::test::suite_exe(), {"-Z", "unstable-options", "--report-time"},
                             {{"INTAKE_TIME_INTEGRATION", "0,0"}});
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    for (const auto& name : suite_cases) {
        // The limits are the same zeros that fail every case under --ensure-time, so only the
        // option makes the difference.
        EXPECT_TRUE(std::regex_search(result_line(run.out, name), with_duration_of("ok")))
            << name << "\n"
            << run.out;
    }
    EXPECT_THAT(run.out, HasSubstr("test result: ok. 3 passed; 0 failed;"));
}

TEST(TimeLimitsEndToEnd, WithoutTimeOptionsNoDurationIsShownAndNoSettingIsRead) {
    // The value is not a pair of numbers and would end the run if it were parsed, so the exit code
    // of 0 shows that it is left alone.
    RunResult run = run_with(intake::test::suite_exe(), {}, {{"INTAKE_TIME_INTEGRATION", "bad"}});
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    // Every duration after a result starts with " <", so its absence covers all the lines at once.
    // The total in the summary is still printed.
    EXPECT_THAT(run.out, Not(HasSubstr(" <")));
    EXPECT_THAT(run.out, HasSubstr("ok\n"));
    EXPECT_TRUE(std::regex_search(run.out, std::regex("; finished in [0-9]+\\.[0-9]{2}s\n")))
        << run.out;
}

TEST(TimeLimitsEndToEnd, FaultySettingEndsListingAndRunBeforeAnyCase) {
    struct Case {
        std::vector<std::string> args;
        std::string value;
        std::string message;
    };
    // The rows cover a single number, a variable that is set but empty, a blank inside the list,
    // and limits in the wrong order. An empty value is an error and not a request for the
    // defaults. The blank is not trimmed, hence the two spaces in "got  2000". The first row shows
    // that listing checks the setting too.
    const Case cases[] = {
        {{"-Z", "unstable-options", "--report-time", "--list"},
         "500",
         "Duration variable INTAKE_TIME_INTEGRATION expected to have 2 numbers separated by "
         "comma, but got 500\n"},
        {{"-Z", "unstable-options", "--ensure-time"},
         "",
         "Duration variable INTAKE_TIME_INTEGRATION expected to have 2 numbers separated by "
         "comma, but got \n"},
        {{"-Z", "unstable-options", "--ensure-time"},
         "500, 2000",
         "Duration value in variable INTAKE_TIME_INTEGRATION is expected to be a number, but "
         "got  2000\n"},
        {{"-Z", "unstable-options", "--ensure-time"},
         "2000,500",
         "Test execution warn time should be less or equal to the critical time\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        RunResult run =
            run_with(intake::test::suite_exe(), c.args, {{"INTAKE_TIME_INTEGRATION", c.value}});
        EXPECT_EQ(run.exit_code(), 101u);
        EXPECT_THAT(run.err, HasSubstr("panicked at "));
        // The message must start on the line after the source position, which itself is left open.
        EXPECT_THAT(run.err, HasSubstr(":\n" + c.message));
        // Not even the "running" line or a listed name may appear, so the setting is checked
        // before any output.
        EXPECT_EQ(run.out, "");
    }
}

TEST(TimeLimitsEndToEnd, DefaultIntegrationLimitsSplitSlowCases) {
    // Sleeps of 1.05 s, 0.35 s and 0.7 s against the default 0.5 s warning and 1 s critical time.
    RunResult run = run_with(intake::test::sample_runner_exe(),
                             {"-Z", "unstable-options", "--ensure-time", "slow::"},
                             {{"SAMPLE_SLOW_MS", "350"}});
    EXPECT_EQ(run.exit_code(), 101u) << run.both();
    EXPECT_TRUE(std::regex_search(result_line(run.out, "slow::a_longest"),
                                  with_duration_of("FAILED \\(time limit exceeded\\)")))
        << run.out;
    EXPECT_TRUE(std::regex_search(result_line(run.out, "slow::b_shortest"), with_duration_of("ok")))
        << run.out;
    // At 0.7 s this case is past the warning time but below the critical one, and a warning leaves
    // the outcome at "ok".
    EXPECT_TRUE(std::regex_search(result_line(run.out, "slow::c_middle"), with_duration_of("ok")))
        << run.out;
    EXPECT_THAT(run.out, HasSubstr("2 passed; 1 failed;"));
}

TEST(TimeLimitsEndToEnd, EachSettingGovernsItsOwnKind) {
    // "guide - ..." cases are documentation examples, "odd::unit::..." a unit test, the rest
    // integration tests.
    RunResult run =
        run_with(intake::test::sample_runner_exe(),
                 {"-Z", "unstable-options", "--ensure-time", "guide", "odd::unit", "pass::plain"},
                 {{"INTAKE_TIME_UNIT", "0,0"}, {"INTAKE_TIME_DOC", "+0,+0"}});
    EXPECT_EQ(run.exit_code(), 101u) << run.both();
    const std::regex exceeded = with_duration_of("FAILED \\(time limit exceeded\\)");
    EXPECT_TRUE(std::regex_search(result_line(run.out, "odd::unit::nested::name"), exceeded))
        << run.out;
    EXPECT_TRUE(std::regex_search(result_line(run.out, "guide - example 1"), exceeded)) << run.out;
    EXPECT_TRUE(std::regex_search(result_line(run.out, "pass::plain"), with_duration_of("ok")))
        << run.out;
}

TEST(BenchmarksEndToEnd, BenchRunPrintsSummariesAndCountsMeasured) {
    RunResult run = run_with(intake::test::sample_runner_exe(), {"--bench", "bench::"}, {});
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    // The number may contain thousands separators, as in "bench:       1,234.56 ns/iter (+/-
    // 7.89)". Measured values differ from run to run, so only their form is checked.
    const std::regex summary(
        " \\.\\.\\. bench: +[0-9,]+\\.[0-9]{2} ns/iter \\(\\+/- [0-9,]+\\.[0-9]{2}\\)");
    const std::string large = result_line(run.out, "bench::sum_large");
    const std::string small = result_line(run.out, "bench::sum_small");
    EXPECT_TRUE(std::regex_search(large, summary)) << run.out;
    EXPECT_TRUE(std::regex_search(small, summary)) << run.out;
    // Only the benchmark that states its bytes per iteration reports a throughput.
    EXPECT_TRUE(std::regex_search(large, std::regex("\\) = [0-9]+ MB/s$"))) << large;
    EXPECT_THAT(small, Not(HasSubstr("MB/s")));
    // Benchmarks count as measured and not as passed, so a successful run can report 0 passed.
    EXPECT_THAT(run.out, HasSubstr("test result: ok. 0 passed; 0 failed; 0 ignored; 2 measured;"));
}

TEST(BenchmarksEndToEnd, BenchWithoutTestReportsTestsAsIgnored) {
    // The filters select two benchmarks and two ordinary tests. With --bench alone the tests are
    // not run but still appear as ignored, giving 2 ignored and 2 measured.
    RunResult run =
        run_with(intake::test::sample_runner_exe(), {"--bench", "bench::", "pass::"}, {});
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    EXPECT_THAT(result_line(run.out, "pass::plain"), HasSubstr(" ... ignored"));
    EXPECT_THAT(run.out, HasSubstr("0 passed; 0 failed; 2 ignored; 2 measured;"));
}

}  // namespace
