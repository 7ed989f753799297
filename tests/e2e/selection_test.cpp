// Selection, order and listing as the suite executable shows them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace intake::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Starts the suite and sample executables as child processes and compares what they print, log and
// return with text built from the expected case names. The helpers work in both directions: some
// build a listing from names, others pull names back out of a pretty report or a JSON stream.
// Tests that compare the order of several cases in a pretty run use one thread; the parallel test
// looks at the order of starts instead. The three names below stand in the order the suite lists
// them, and the expected lists rely on it.
const std::string message = "message_file_body_accepted";
const std::string positional = "positional_mangled_body_rejected";
const std::string stdin_case = "stdin_body_accepted";

// Each run is told where the jex program is; env is a copy, so adding to it leaves the caller's
// list alone.
RunResult run_suite(const std::vector<std::string>& arguments, EnvList env = {}) {
    env.emplace_back("INTAKE_BIN_jex", path_to_utf8(jex_exe()));
    return run_program(suite_exe(), arguments, env);
}

// The experimental gate, for the seed and the JSON and JUnit formats.
RunResult run_suite_unstable(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-Z", "unstable-options"});
    return run_suite(arguments, {{"INTAKE_ENABLE_UNSTABLE", "1"}});
}

std::string listing_of(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += name + ": test\n";
    }
    return text;
}

// The blank line parts the cases from the count, so it is left out when there are no cases. Only a
// count of 1 takes the singular: "0 tests", "1 test", "3 tests".
std::string pretty_listing(const std::vector<std::string>& names) {
    const std::size_t count = names.size();
    const std::string count_line =
        std::to_string(count) + (count == 1 ? " test" : " tests") + ", 0 benchmarks\n";
    return listing_of(names) + (count == 0 ? "" : "\n") + count_line;
}

// A newline ends a line and does not begin another, so text that ends in one gives no empty last
// line. Blank lines in between are kept, as is a last line without a newline; empty text gives no
// lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return lines;
}

// The names of the "test NAME ... RESULT" lines of a pretty report, in the order printed.
std::vector<std::string> reported_names(const std::string& report) {
    std::vector<std::string> names;
    for (const auto& line : lines_of(report)) {
        const std::size_t dots = line.find(" ... ");
        // rfind from position 0 can match only at the start, so this is a prefix test. The summary
        // "test result: ok" passes it but has no dots, and the second half drops it.
        if (line.rfind("test ", 0) == 0 && dots != std::string::npos) {
            names.push_back(line.substr(5, dots - 5));
        }
    }
    return names;
}

// The names of the JSON stream's test "started" events, in the order printed.
std::vector<std::string> started_names(const std::string& stream) {
    // The marker ends with the quote that opens the name, so the name runs from there to the next
    // quote. The spacing has to match the stream exactly, or no event is found.
    const std::string marker = "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"";
    std::vector<std::string> names;
    for (const auto& line : lines_of(stream)) {
        if (line.rfind(marker, 0) == 0) {
            const std::size_t end = line.find('"', marker.size());
            names.push_back(line.substr(marker.size(), end - marker.size()));
        }
    }
    return names;
}

// One row of the listing table: arguments go after "--list", and expected holds the names in
// listing order. The label becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct ListingCase {
    const char* label;
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
};

class SuiteSelection : public ::testing::TestWithParam<ListingCase> {};

TEST_P(SuiteSelection, ListsTheSelectedCases) {
    std::vector<std::string> arguments = {"--list"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const RunResult result = run_suite(arguments);
    EXPECT_EQ(result.exit_code(), 0u) << result.err;
    EXPECT_EQ(result.out, pretty_listing(GetParam().expected));
    EXPECT_EQ(result.err, "");
}

// A case needs to match just one of the filters, and their order does not matter: "stdin" and
// "message" still list the message case first. A skip takes away from what the filters chose:
// "body" matches three names and "--skip stdin" leaves two. With --exact, "body" would have to be
// a full name, so it matches none.
INSTANTIATE_TEST_SUITE_P(
    Suite, SuiteSelection,
    ::testing::Values(
        ListingCase{"All", {}, {message, positional, stdin_case}},
        ListingCase{"Substring", {"body"}, {message, positional, stdin_case}},
        ListingCase{"ExactPartial", {"--exact", "body"}, {}},
        ListingCase{"ExactFull", {"--exact", stdin_case}, {stdin_case}},
        ListingCase{"TwoFilters", {"stdin", "message"}, {message, stdin_case}},
        ListingCase{"CaseSensitive", {"Stdin"}, {}},
        ListingCase{"Skip", {"--skip", "accepted"}, {positional}},
        ListingCase{"FilterAndSkip", {"body", "--skip", "stdin"}, {message, positional}},
        ListingCase{"IgnoredOnly", {"--ignored"}, {}},
        ListingCase{"IncludeIgnored", {"--include-ignored"}, {message, positional, stdin_case}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SuiteListing, EmptySelectionPrintsOnlyTheCountLine) {
    const RunResult result = run_suite({"--list", "--exact", "nothing"});
    EXPECT_EQ(result.exit_code(), 0u);
    EXPECT_EQ(result.out, "0 tests, 0 benchmarks\n");
}

// Quiet drops the count line and the blank line before it, so the output is compared with
// listing_of, not pretty_listing.
TEST(SuiteListing, QuietListsLinesOnly) {
    const RunResult result = run_suite({"--list", "--quiet"});
    EXPECT_EQ(result.exit_code(), 0u);
    EXPECT_EQ(result.out, listing_of({message, positional, stdin_case}));
}

TEST(SuiteListing, JunitFormatListsAsPretty) {
    const RunResult result = run_suite_unstable({"--list", "--format", "junit"});
    EXPECT_EQ(result.exit_code(), 0u) << result.err;
    EXPECT_EQ(result.out, pretty_listing({message, positional, stdin_case}));
}

// Seed 1 would run the suite as in seed_1_order, with the stdin case first; the listing keeps that
// case last.
TEST(SuiteListing, ListingIsNeverShuffled) {
    const RunResult result = run_suite_unstable({"--list", "--shuffle-seed", "1"});
    EXPECT_EQ(result.exit_code(), 0u) << result.err;
    EXPECT_EQ(result.out, pretty_listing({message, positional, stdin_case}));
}

TEST(SuiteListing, LogFileGetsOneLinePerListedCase) {
    TempDir dir;
    const auto log = dir / "out.txt";
    // Old content shows that the file is replaced: appending would leave this line in front of the
    // new ones.
    write_file(log, "left over from an earlier run, longer than what comes now\n");
    const RunResult result = run_suite({"--list", "--logfile", path_to_utf8(log), "body"});
    EXPECT_EQ(result.exit_code(), 0u) << result.err;
    EXPECT_EQ(result.out, pretty_listing({message, positional, stdin_case}));
    EXPECT_EQ(result.err, "warning: `--logfile` is deprecated");
    // The log puts the kind before the name, the reverse of the "name: test" lines on stdout.
    EXPECT_EQ(read_file(log),
              "test " + message + "\ntest " + positional + "\ntest " + stdin_case + "\n");
}

TEST(SuiteListing, LogFileInMissingDirectoryIsAnIoError) {
    TempDir dir;
    const auto log = dir / "missing" / "out.txt";
    const RunResult result = run_suite({"--list", "--logfile", path_to_utf8(log)});
    EXPECT_EQ(result.exit_code(), 101u);
    // The failure has to come before the listing is printed, so stdout is still empty.
    EXPECT_EQ(result.out, "");
    // The warning ends without a newline, so the error follows it on the same line. The cause
    // after the last colon is left open.
    EXPECT_THAT(result.err, StartsWith("warning: `--logfile` is deprecated"
                                       "error: io error when listing tests: "));
    EXPECT_EQ(result.err.back(), '\n');
    EXPECT_FALSE(std::filesystem::exists(log));
}

// A table with benchmarks and ignored cases, for what the suite's own three cannot show.
RunResult run_sample(std::vector<std::string> arguments, bool unstable = false) {
    EnvList env;
    if (unstable) {
        arguments.insert(arguments.begin(), {"-Z", "unstable-options"});
        env.emplace_back("INTAKE_ENABLE_UNSTABLE", "1");
    }
    return run_program(sample_runner_exe(), arguments, env);
}

TEST(SampleListing, KindWordsAndCountWords) {
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    // Each count picks singular or plural for itself: one test with one benchmark, no tests with
    // two benchmarks. Ignored cases count as tests, and quiet drops the counts but keeps the kind
    // words.
    const Case cases[] = {
        {{"--list", "--exact", "bench::sum_small", "pass::plain"},
         "bench::sum_small: benchmark\npass::plain: test\n\n1 test, 1 benchmark\n"},
        {{"--list", "bench::"},
         "bench::sum_large: benchmark\nbench::sum_small: benchmark\n\n0 tests, 2 benchmarks\n"},
        {{"--list", "--ignored"},
         "ignore::plain: test\nignore::with_message: test\n\n2 tests, 0 benchmarks\n"},
        {{"--list", "--quiet", "--exact", "bench::sum_small", "pass::plain"},
         "bench::sum_small: benchmark\npass::plain: test\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = run_sample(c.arguments);
        EXPECT_EQ(result.exit_code(), 0u) << result.err;
        EXPECT_EQ(result.out, c.expected) << ::testing::PrintToString(c.arguments);
    }
}

TEST(SampleListing, LogFileNamesTheKind) {
    TempDir dir;
    const auto log = dir / "list.log";
    const RunResult result = run_sample(
        {"--list", "--logfile", path_to_utf8(log), "--exact", "bench::sum_small", "pass::plain"});
    EXPECT_EQ(result.exit_code(), 0u) << result.err;
    EXPECT_EQ(read_file(log), "benchmark bench::sum_small\ntest pass::plain\n");
}

TEST(SampleListing, IgnoredCountFollowsTheSelection) {
    // Both runs select the same two cases. "ignored" counts those that a run would not execute: 2
    // by default, 0 once --include-ignored lets them run. The JSON format needs the gate, hence
    // the true.
    const RunResult respected = run_sample({"--list", "--format", "json", "ignore::"}, true);
    EXPECT_EQ(respected.exit_code(), 0u) << respected.err;
    EXPECT_THAT(respected.out, HasSubstr("\"tests\": 2, \"benchmarks\": 0, \"total\": 2, "
                                         "\"ignored\": 2 }"));
    const RunResult included =
        run_sample({"--list", "--format", "json", "--include-ignored", "ignore::"}, true);
    EXPECT_EQ(included.exit_code(), 0u) << included.err;
    EXPECT_THAT(included.out, HasSubstr("\"tests\": 2, \"benchmarks\": 0, \"total\": 2, "
                                        "\"ignored\": 0 }"));
}

TEST(SuiteRun, FilteredOutCountsTheUnselected) {
    // Only one of the three names contains "stdin", so 1 passes and 2 are filtered out; "body" is
    // in all three and leaves 0.
    const RunResult one = run_suite({"stdin"});
    EXPECT_EQ(one.exit_code(), 0u) << one.out << one.err;
    EXPECT_THAT(reported_names(one.out), ElementsAre(stdin_case));
    EXPECT_THAT(one.out, HasSubstr("running 1 test\n"));
    EXPECT_THAT(one.out, HasSubstr("test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; "
                                   "2 filtered out; finished in "));

    const RunResult all = run_suite({"body"});
    EXPECT_EQ(all.exit_code(), 0u) << all.out << all.err;
    EXPECT_THAT(all.out, HasSubstr("3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out;"));
}

TEST(SuiteRun, IgnoredModes) {
    // No case of the suite is marked ignored.
    const RunResult only = run_suite({"--ignored"});
    // An empty run is a success. All three cases count as filtered out, not as ignored, since
    // --ignored selects only cases marked so.
    EXPECT_EQ(only.exit_code(), 0u) << only.out << only.err;
    EXPECT_THAT(reported_names(only.out), IsEmpty());
    EXPECT_THAT(only.out, HasSubstr("running 0 tests\n"));
    EXPECT_THAT(only.out, HasSubstr("0 passed; 0 failed; 0 ignored; 0 measured; 3 filtered out;"));

    const RunResult included = run_suite({"--include-ignored", "--test-threads", "1"});
    EXPECT_EQ(included.exit_code(), 0u) << included.out << included.err;
    EXPECT_THAT(reported_names(included.out), ElementsAre(message, positional, stdin_case));
    EXPECT_THAT(included.out, HasSubstr("3 passed; 0 failed; 0 ignored;"));
}

// From the shuffle's definition, computed independently of the program.
const std::vector<std::string> seed_1_order = {stdin_case, message, positional};
// Differs from seed 1 in the last two places, so a program that paid no heed to the seed could not
// satisfy both orders.
const std::vector<std::string> seed_42_order = {stdin_case, positional, message};

TEST(SuiteShuffle, SameSeedSameOrder) {
    const RunResult first = run_suite_unstable({"--shuffle-seed", "42", "--test-threads", "1"});
    // The filter "body" matches all three cases, so the selection is unchanged and the same seed
    // must give the same order.
    const RunResult second =
        run_suite_unstable({"--shuffle-seed", "42", "--test-threads", "1", "body"});
    ASSERT_EQ(first.exit_code(), 0u) << first.out << first.err;
    ASSERT_EQ(second.exit_code(), 0u) << second.out << second.err;
    EXPECT_THAT(first.out, HasSubstr("running 3 tests (shuffle seed: 42)\n"));
    EXPECT_THAT(reported_names(first.out), ElementsAreArray(seed_42_order));
    EXPECT_EQ(reported_names(second.out), reported_names(first.out));
}

TEST(SuiteShuffle, SeedFromTheEnvironmentShufflesToo) {
    // Neither --shuffle nor --shuffle-seed is given: the variable alone turns the shuffle on.
    // run_suite is called directly because run_suite_unstable takes no further variables.
    const RunResult result =
        run_suite({"-Z", "unstable-options", "--test-threads", "1"},
                  {{"INTAKE_ENABLE_UNSTABLE", "1"}, {"INTAKE_SHUFFLE_SEED", "1"}});
    ASSERT_EQ(result.exit_code(), 0u) << result.out << result.err;
    EXPECT_THAT(reported_names(result.out), ElementsAreArray(seed_1_order));
}

TEST(SuiteShuffle, OneSelectedCaseIsUnaffected) {
    for (const char* seed : {"1", "42", "12345"}) {
        const RunResult result =
            run_suite_unstable({"--shuffle-seed", seed, "--exact", positional});
        ASSERT_EQ(result.exit_code(), 0u) << result.out << result.err;
        EXPECT_THAT(reported_names(result.out), ElementsAre(positional)) << "seed " << seed;
    }
}

TEST(SuiteShuffle, ClockSeedIsShownAndReproducesTheOrder) {
    // No seed is given here, so the program picks one and shows it in its header. The test cuts it
    // out of "(shuffle seed: N)" and feeds it back for the second run.
    const RunResult shuffled = run_suite_unstable({"--shuffle", "--test-threads", "1"});
    ASSERT_EQ(shuffled.exit_code(), 0u) << shuffled.out << shuffled.err;
    const std::string marker = "(shuffle seed: ";
    const std::size_t at = shuffled.out.find(marker);
    ASSERT_NE(at, std::string::npos) << shuffled.out;
    const std::size_t end = shuffled.out.find(')', at);
    const std::string seed = shuffled.out.substr(at + marker.size(), end - at - marker.size());
    ASSERT_FALSE(seed.empty());

    const RunResult again = run_suite_unstable({"--shuffle-seed", seed, "--test-threads", "1"});
    ASSERT_EQ(again.exit_code(), 0u) << again.out << again.err;
    EXPECT_EQ(reported_names(again.out), reported_names(shuffled.out));
}

TEST(SuiteShuffle, ParallelRunStartsCasesInShuffledOrder) {
    for (const auto& [seed, order] :
         {std::pair{"1", seed_1_order}, std::pair{"42", seed_42_order}}) {
        // With three threads cases may end in any order, so the test reads the "started" events of
        // the JSON stream, which still follow the shuffle.
        const RunResult result =
            run_suite_unstable({"--shuffle-seed", seed, "--test-threads", "3", "--format", "json"});
        ASSERT_EQ(result.exit_code(), 0u) << result.out << result.err;
        EXPECT_THAT(result.out, HasSubstr("\"shuffle_seed\": " + std::string(seed)));
        EXPECT_THAT(started_names(result.out), ElementsAreArray(order)) << result.out;
    }
}

}  // namespace
}  // namespace intake::test
