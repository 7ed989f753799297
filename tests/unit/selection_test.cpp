/*
 * Covers how a run's cases are chosen, ordered, divided and listed. select_cases turns a table
 * into a list of shared records by applying name patterns, the should-panic option and the ignored
 * mode; shuffle_cases and keep_shard then change such a list in place. The listing tests pass the
 * table through list_cases into a recording formatter and compare the events and counts it
 * received. Since selected records can be the table's own, a table has to outlive any selection
 * made from it.
 */
#include "selection/selection.hpp"
#include "run/listing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "intake/runner/bencher.hpp"

namespace intake::runner {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TestCase make_case(std::string name, bool ignore = false,
                   FailureExpectation expectation = FailureExpectation::not_expected()) {
    TestCase test;
    test.name = std::move(name);
    test.ignore = ignore;
    test.failure_expectation = std::move(expectation);
    test.kind = TestKind::Integration;
    test.body = TestBody([] { return 0; });
    return test;
}

// Only the body differs from make_case, so a case counts as a benchmark through its body and not
// through its kind, which stays Integration.
TestCase make_benchmark(std::string name) {
    TestCase test = make_case(std::move(name));
    test.body = BenchBody([](Bencher&) {});
    return test;
}

// The suite's own table, in its byte order.
std::vector<TestCase> suite_table() {
    return {make_case("message_file_body_accepted"), make_case("positional_mangled_body_rejected"),
            make_case("stdin_body_accepted")};
}

using Selected = std::vector<std::shared_ptr<const TestCase>>;

// Keeps the order of the selection, so comparing the result also checks ordering.
std::vector<std::string> names_of(const Selected& cases) {
    std::vector<std::string> names;
    for (const auto& test : cases) {
        names.push_back(test->name);
    }
    return names;
}

// Every case of the table, as a run without options selects them.
Selected all_of(const std::vector<TestCase>& table) {
    // The returned pointers can refer straight into the table, so callers keep it in a local
    // variable instead of passing a temporary.
    return select_cases(table, RunOptions{});
}

struct MatchingCase {
    // Becomes part of the generated test name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* label;
    std::vector<std::string> filters;
    std::vector<std::string> skip;
    // Applies to filters and skip patterns alike. In the ExactSkip row "accepted" equals no full
    // name and drops nothing, while the full stdin name drops its case.
    bool exact;
    std::vector<std::string> expected;
};

class NameMatching : public ::testing::TestWithParam<MatchingCase> {};

TEST_P(NameMatching, SelectsInTableOrder) {
    const auto& param = GetParam();
    RunOptions options;
    options.filters = param.filters;
    options.skip = param.skip;
    options.exact = param.exact;
    // The temporary table lives until the end of this full expression, which covers the reading of
    // the names.
    EXPECT_THAT(names_of(select_cases(suite_table(), options)), ElementsAreArray(param.expected));
}

// These three must stay spelled as in suite_table, because the expected lists are built from them.
const std::string message = "message_file_body_accepted";
const std::string positional = "positional_mangled_body_rejected";
const std::string stdin_case = "stdin_body_accepted";

// An empty list and a list holding an empty string differ. No filters means no restriction,
// whereas "" is contained in every name but equals none: as a filter it selects everything, or
// nothing with exact, and as a skip pattern it drops everything.
INSTANTIATE_TEST_SUITE_P(
    Selection, NameMatching,
    ::testing::Values(
        MatchingCase{"NoPatterns", {}, {}, false, {message, positional, stdin_case}},
        MatchingCase{"Substring", {"body"}, {}, false, {message, positional, stdin_case}},
        MatchingCase{"ExactPartialName", {"body"}, {}, true, {}},
        MatchingCase{"ExactFullName", {stdin_case}, {}, true, {stdin_case}},
        // Filters are alternatives; the result keeps table order, not filter order.
        MatchingCase{"TwoFilters", {"stdin", "message"}, {}, false, {message, stdin_case}},
        MatchingCase{"CaseSensitive", {"Stdin"}, {}, false, {}},
        MatchingCase{"NoTrimming", {" stdin"}, {}, false, {}},
        MatchingCase{"NoWildcards", {"stdin*"}, {}, false, {}},
        MatchingCase{"EmptyFilterMatchesAll", {""}, {}, false, {message, positional, stdin_case}},
        MatchingCase{"EmptyFilterExactMatchesNone", {""}, {}, true, {}},
        MatchingCase{"Skip", {}, {"accepted"}, false, {positional}},
        MatchingCase{"FilterThenSkip", {"body"}, {"stdin"}, false, {message, positional}},
        MatchingCase{"SkipWinsOverFilter", {stdin_case}, {"stdin"}, false, {}},
        MatchingCase{"ExactSkip", {}, {"accepted", stdin_case}, true, {message, positional}},
        MatchingCase{"EmptySkipDropsAll", {}, {""}, false, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Selection, MatchesBytesNotCharacters) {
    // The underscore ends the hex escape; a hex digit in its place would be read as part of it.
    const std::vector<TestCase> table = {make_case("caf\xc3\xa9_test"), make_case("cafe_test")};
    RunOptions options;
    // This is the first byte of the two-byte UTF-8 form of the accented letter. Alone it is not
    // valid text, so only a search over raw bytes can find it.
    options.filters = {"\xc3"};
    EXPECT_THAT(names_of(select_cases(table, options)), ElementsAre("caf\xc3\xa9_test"));
}

TEST(Selection, ExcludeShouldPanicKeepsOnlyNotExpected) {
    const std::vector<TestCase> table = {
        make_case("a_plain"), make_case("b_expected", false, FailureExpectation::expected()),
        make_case("c_with_text", false, FailureExpectation::expected_with_text("boom")),
        make_case("d_plain_ignored", true)};
    RunOptions options;
    options.exclude_should_panic = true;
    // Both forms of expected failure are dropped, with and without text. The ignored case stays,
    // since this option does not look at the ignore flag.
    EXPECT_THAT(names_of(select_cases(table, options)), ElementsAre("a_plain", "d_plain_ignored"));
}

std::vector<TestCase> table_with_ignored() {
    return {make_case("a_run"), make_case("b_ignored", true), make_case("c_run"),
            make_case("d_ignored", true)};
}

TEST(Selection, IgnoredModes) {
    const auto table = table_with_ignored();
    RunOptions options;

    // Respect leaves ignored cases in the list with their flag set, so later stages can still see
    // and report them.
    options.ignored_mode = IgnoredMode::Respect;
    auto respected = select_cases(table, options);
    ASSERT_THAT(names_of(respected), ElementsAre("a_run", "b_ignored", "c_run", "d_ignored"));
    EXPECT_FALSE(respected[0]->ignore);
    EXPECT_TRUE(respected[1]->ignore);
    EXPECT_TRUE(respected[3]->ignore);

    // Include keeps the same four cases but clears the flag, so nothing in the list is marked as
    // ignored any more.
    options.ignored_mode = IgnoredMode::Include;
    auto included = select_cases(table, options);
    ASSERT_EQ(included.size(), 4u);
    for (const auto& test : included) {
        EXPECT_FALSE(test->ignore) << test->name;
    }

    // Only drops the unflagged cases and clears the flag on the rest; otherwise the cases asked
    // for would still be marked as ignored.
    options.ignored_mode = IgnoredMode::Only;
    auto only = select_cases(table, options);
    ASSERT_THAT(names_of(only), ElementsAre("b_ignored", "d_ignored"));
    EXPECT_FALSE(only[0]->ignore);
    EXPECT_FALSE(only[1]->ignore);

    // A case the selection leaves as it is stays the table's own record, uncopied; only one
    // whose flag it clears is a copy.
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Compares addresses, not contents: an equal copy would fail here.
        EXPECT_EQ(respected[i].get(), &table[i]) << table[i].name;
    }
    EXPECT_EQ(included[0].get(), &table[0]);
    // Clearing the flag needs a copy because the table is const and the other selections share its
    // records.
    EXPECT_NE(included[1].get(), &table[1]);

    // The table itself is never touched.
    EXPECT_TRUE(table[1].ignore);
    EXPECT_TRUE(table[3].ignore);
}

TEST(Selection, IgnoredOnlyWithoutIgnoredCasesSelectsNothing) {
    RunOptions options;
    options.ignored_mode = IgnoredMode::Only;
    // With no flagged case the result is an empty list; it does not fall back to the whole table.
    EXPECT_THAT(select_cases(suite_table(), options), IsEmpty());
}

TEST(Selection, StepsCombine) {
    // Apart from the first, each case is removed by exactly one step: x_skip_me by the skip
    // pattern, x_panics by the should-panic option, y_other by the filter and x_not_ignored by the
    // ignored mode. A step that stopped working would therefore let its own case through.
    const std::vector<TestCase> table = {
        make_case("x_keep_ignored", true), make_case("x_skip_me", true),
        make_case("x_panics", true, FailureExpectation::expected()), make_case("y_other", true),
        make_case("x_not_ignored")};
    RunOptions options;
    options.filters = {"x_"};
    options.skip = {"skip"};
    options.exclude_should_panic = true;
    options.ignored_mode = IgnoredMode::Only;
    const auto selected = select_cases(table, options);
    ASSERT_THAT(names_of(selected), ElementsAre("x_keep_ignored"));
    EXPECT_FALSE(selected[0]->ignore);
}

TEST(Selection, BenchmarksStayBenchmarks) {
    const std::vector<TestCase> table = {make_benchmark("bench_a"), make_case("test_b")};
    RunOptions options;
    // Switching benchmarks off does not remove them from the selection; they stay in the list and
    // keep their kind.
    options.run_benchmarks = false;
    const auto selected = select_cases(table, options);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_TRUE(selected[0]->is_benchmark());
    EXPECT_FALSE(selected[1]->is_benchmark());
}

TEST(ShuffleSeed, ExplicitSeedWinsAndShufflesWithoutSwitch) {
    RunOptions options;
    // A seed is enough to ask for shuffling, although the shuffle switch is still at its default.
    options.shuffle_seed = 17;
    EXPECT_EQ(shuffle_seed_for(options).value(), std::optional<std::uint64_t>(17));
    options.shuffle = true;
    EXPECT_EQ(shuffle_seed_for(options).value(), std::optional<std::uint64_t>(17));
    // Zero is a seed like any other. The optional tells "no seed" apart, so testing the number
    // itself for truth would lose this case.
    options.shuffle_seed = 0;
    EXPECT_EQ(shuffle_seed_for(options).value(), std::optional<std::uint64_t>(0));
}

TEST(ShuffleSeed, NoneWithoutShuffle) {
    EXPECT_EQ(shuffle_seed_for(RunOptions{}).value(), std::nullopt);
}

TEST(ShuffleSeed, ClockSeedIsNanosecondsSinceEpoch) {
    RunOptions options;
    options.shuffle = true;
    auto now_nanos = [] {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
    };
    // The seed cannot be predicted, so it is bracketed by two readings of the same clock. The
    // bounds are inclusive because a coarse clock may give equal readings.
    const std::uint64_t before = now_nanos();
    const auto seed = shuffle_seed_for(options).value();
    const std::uint64_t after = now_nanos();
    ASSERT_TRUE(seed.has_value());
    EXPECT_GE(*seed, before);
    EXPECT_LE(*seed, after);
}

// The low 64 bits of seconds * 10^9 + nanoseconds, computed with arbitrary-precision
// integers; past 2262-04-11 the count no longer fits a signed 64-bit number.
TEST(ShuffleSeed, ClockSeedIsTheLow64BitsOfTheNanosecondCount) {
    struct Row {
        std::int64_t seconds;
        std::uint32_t nanoseconds;
        // Empty when the time lies before the epoch, for which no seed is given.
        std::optional<std::uint64_t> seed;
    };
    // For the wrapped row the full count is 20'000'000'000'999'999'999, and taking away 2^64
    // leaves 1'553'255'927'290'448'383. For the largest second the count is 2^63 * 10^9 - 1, one
    // below a multiple of 2^64, so all 64 bits are set. The row with -1 second is a single
    // nanosecond before the epoch and still gets no seed.
    const std::vector<Row> rows = {
        {0, 0, 0},
        {1'700'000'000, 123'456'789, 1'700'000'000'123'456'789u},
        {9'223'372'036, 854'775'807, 9'223'372'036'854'775'807u},  // the last signed count
        {9'223'372'036, 854'775'808, 9'223'372'036'854'775'808u},
        {20'000'000'000, 999'999'999, 1'553'255'927'290'448'383u},  // wrapped
        {std::numeric_limits<std::int64_t>::max(), 999'999'999, 18'446'744'073'709'551'615u},
        {-1, 999'999'999, std::nullopt},  // before the epoch
        {std::numeric_limits<std::int64_t>::min(), 0, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(clock_seed({row.seconds, row.nanoseconds}), row.seed)
            << row.seconds << " s " << row.nanoseconds << " ns";
    }
}

TEST(Shuffle, PinnedOrdersOfTheSuiteNames) {
    // Computed with an unrelated SipHash-1-3 implementation following the shuffle's
    // description, not with this program.
    struct Pinned {
        std::uint64_t seed;
        std::vector<std::string> order;
    };
    // The orders also depend on the names, so renaming a case in suite_table means computing them
    // anew. Seeds 0 and 1700000000000000000 happen to share an order; three names allow only six.
    const Pinned pinned[] = {
        {0, {message, stdin_case, positional}},
        {1, {stdin_case, message, positional}},
        {2, {positional, message, stdin_case}},
        {42, {stdin_case, positional, message}},
        {12345, {message, positional, stdin_case}},
        {1700000000000000000ULL, {message, stdin_case, positional}},
    };
    const auto table = suite_table();
    for (const auto& entry : pinned) {
        // Selected afresh for each seed, because shuffle_cases reorders in place and each pinned
        // order starts from table order.
        auto cases = all_of(table);
        shuffle_cases(cases, entry.seed);
        EXPECT_THAT(names_of(cases), ElementsAreArray(entry.order)) << "seed " << entry.seed;
    }
}

std::vector<TestCase> numbered_cases(std::size_t count) {
    std::vector<TestCase> cases;
    for (std::size_t i = 0; i < count; ++i) {
        cases.push_back(make_case("case_" + std::to_string(i)));
    }
    return cases;
}

TEST(Shuffle, SameSeedSameOrderAndAPermutation) {
    const auto table = numbered_cases(50);
    auto first = all_of(table);
    auto second = all_of(table);
    shuffle_cases(first, 99);
    shuffle_cases(second, 99);
    EXPECT_EQ(names_of(first), names_of(second));
    // Guards against a shuffle that does nothing, which would satisfy the equality above. With
    // fixed seeds and names the outcome is the same on every run.
    EXPECT_NE(names_of(first), names_of(all_of(table)));

    // Sorting both sides shows that no name was lost or doubled. The sort goes by bytes, so
    // case_10 comes before case_2, which is harmless as both lists are sorted alike.
    auto sorted = names_of(first);
    std::sort(sorted.begin(), sorted.end());
    auto expected = names_of(all_of(table));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);

    auto other_seed = all_of(table);
    shuffle_cases(other_seed, 100);
    EXPECT_NE(names_of(other_seed), names_of(first));
}

TEST(Shuffle, DependsOnNamesNotOnOtherFields) {
    const auto plain_table = numbered_cases(20);
    auto marked_table = numbered_cases(20);
    for (auto& test : marked_table) {
        // The default options leave this flag as it is, so the marked records reach the shuffle
        // with it set.
        test.ignore = true;
        test.source_path = "elsewhere.cpp";
    }
    auto plain = all_of(plain_table);
    auto marked = all_of(marked_table);
    shuffle_cases(plain, 5);
    shuffle_cases(marked, 5);
    EXPECT_EQ(names_of(plain), names_of(marked));
    // All twenty records are marked, so whichever one lands in front must carry the flag.
    EXPECT_TRUE(marked.front()->ignore);  // records move whole
}

TEST(Shuffle, TinyListsAreUnaffected) {
    Selected none;
    shuffle_cases(none, 3);
    EXPECT_THAT(none, IsEmpty());
    const std::vector<TestCase> table = {make_case("stdin_body_accepted")};
    // Covers both ends of the seed range; with one element there is no other order to produce.
    for (std::uint64_t seed : {0ULL, 1ULL, 42ULL, ~0ULL}) {
        auto one = all_of(table);
        shuffle_cases(one, seed);
        EXPECT_THAT(names_of(one), ElementsAre("stdin_body_accepted"));
    }
}

// Records the listing's report operations and can fail at a chosen one.
class RecordingFormatter final : public ReportFormatter {
public:
    // Holds one entry for each discovery call that succeeded; a call that fails adds nothing.
    std::vector<std::string> events;
    DiscoveryCounts counts;
    // Zero-based position of the discovered case whose report fails. The default is a position
    // that no list here reaches, so nothing fails unless a test sets it.
    std::size_t fail_at_discovered = SIZE_MAX;

    IoResult on_discovery_start() override {
        events.push_back("start");
        return {};
    }
    IoResult on_test_discovered(const TestDiscovered& event) override {
        // Compares the position before counting it, so a value of 1 fails on the second case. The
        // failing call is counted too.
        if (discovered_++ == fail_at_discovered) {
            return Unexpected(platform::Error::custom(platform::ErrorKind::BrokenPipe, "closed"));
        }
        // Gives "name: kind", with " (ignored)" added when the record's flag is still set, so an
        // entry also shows what the selection did to the flag.
        events.push_back(event.test.name + ": " + std::string(event.kind_word) +
                         (event.test.ignore ? " (ignored)" : ""));
        return {};
    }
    IoResult on_discovery_finish(const DiscoveryCounts& c) override {
        events.push_back("finish");
        counts = c;
        return {};
    }
    IoResult on_run_start(const RunStart&) override { return unused(); }
    IoResult on_test_start(const TestStart&) override { return unused(); }
    IoResult on_timeout(const TestTimeout&) override { return unused(); }
    IoResult on_result(const TestResult&) override { return unused(); }
    // Returns a different result type from the other run operations, so it cannot go through
    // unused().
    platform::Result<bool> on_run_finish(const RunFinish&) override {
        ADD_FAILURE() << "a listing never finishes a run";
        return false;
    }

private:
    // Marks the test as failed but reports success to the caller, so the listing carries on and
    // the remaining checks still run.
    IoResult unused() {
        ADD_FAILURE() << "a listing uses only the discovery operations";
        return {};
    }
    std::size_t discovered_ = 0;
};

TEST(Listing, ListsSelectionWithKindWordsAndCounts) {
    std::vector<TestCase> table = {make_benchmark("a_bench"), make_case("b_test"),
                                   make_case("c_ignored", true), make_benchmark("d_ignored_bench")};
    // make_benchmark takes no ignore argument, so the flag is set afterwards.
    table[3].ignore = true;
    RecordingFormatter formatter;
    RunOptions options;
    ASSERT_TRUE(list_cases(table, options, formatter));
    EXPECT_THAT(formatter.events, ElementsAre("start", "a_bench: benchmark", "b_test: test",
                                              "c_ignored: test (ignored)",
                                              "d_ignored_bench: benchmark (ignored)", "finish"));
    // Ignored cases are counted within their kind as well as separately. Here two tests and two
    // benchmarks include one ignored case each, so the total is 4 and not 6.
    EXPECT_EQ(formatter.counts.tests, 2u);
    EXPECT_EQ(formatter.counts.benchmarks, 2u);
    EXPECT_EQ(formatter.counts.ignored, 2u);
    EXPECT_EQ(formatter.counts.total(), 4u);
}

TEST(Listing, CountsFollowTheSelection) {
    const auto table = table_with_ignored();
    RunOptions options;
    // Include clears the flags before the listing sees the cases, so b_ignored and d_ignored
    // appear without the suffix and the ignored count is zero.
    options.ignored_mode = IgnoredMode::Include;
    options.skip = {"c_"};
    RecordingFormatter formatter;
    ASSERT_TRUE(list_cases(table, options, formatter));
    EXPECT_THAT(formatter.events, ElementsAre("start", "a_run: test", "b_ignored: test",
                                              "d_ignored: test", "finish"));
    EXPECT_EQ(formatter.counts.tests, 3u);
    EXPECT_EQ(formatter.counts.ignored, 0u);
}

TEST(Listing, NeverShufflesAndIgnoresRunModes) {
    RunOptions options;
    options.shuffle = true;
    // In the pinned orders, seed 1 puts the stdin case first, so a listing that shuffled would be
    // noticed.
    options.shuffle_seed = 1;  // reorders the suite in a run
    options.run_benchmarks = true;
    // Would leave the plain tests out of a run, yet all three are still listed.
    options.run_test_cases = false;
    RecordingFormatter formatter;
    ASSERT_TRUE(list_cases(suite_table(), options, formatter));
    EXPECT_THAT(formatter.events, ElementsAre("start", message + ": test", positional + ": test",
                                              stdin_case + ": test", "finish"));
}

TEST(Listing, EmptySelectionStillFinishes) {
    RunOptions options;
    options.filters = {"nothing"};
    options.exact = true;
    RecordingFormatter formatter;
    ASSERT_TRUE(list_cases(suite_table(), options, formatter));
    // Start and finish are reported even when there is nothing between them.
    EXPECT_THAT(formatter.events, ElementsAre("start", "finish"));
    EXPECT_EQ(formatter.counts.total(), 0u);
}

TEST(Listing, WriteErrorStopsAtOnce) {
    RecordingFormatter formatter;
    // The first case is reported and the second fails. The error reaches the caller with its kind
    // intact, and neither the third case nor the finish is reported.
    formatter.fail_at_discovered = 1;
    const auto result = list_cases(suite_table(), RunOptions{}, formatter);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, platform::ErrorKind::BrokenPipe);
    EXPECT_THAT(formatter.events, ElementsAre("start", message + ": test"));
}

TEST(Shards, SplitBySelectedPositionAndTogetherRunTheSelection) {
    std::vector<TestCase> table;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
        table.push_back(make_case(name));
    }
    RunOptions options;
    options.skip = {"b"};  // positions count in the selected list, not in the table
    const Selected selected = select_cases(table, options);

    Selected shard = selected;
    // The selection is a, c, d, e, f, g. Shard 1 of 3 keeps the positions that leave remainder 1
    // when divided by 3, which are 1 and 4, so c and f.
    keep_shard(shard, Shard{1, 3});
    EXPECT_THAT(names_of(shard), ElementsAre("c", "f"));

    // Six cases are split into one part, uneven and even parts, and more parts than cases. With a
    // total of 9, indexes 6 to 8 get nothing, which is valid and not an error.
    for (const std::size_t total : {1u, 2u, 3u, 6u, 9u}) {
        SCOPED_TRACE(total);
        std::vector<std::string> together;
        for (std::size_t index = 0; index < total; ++index) {
            Selected part = selected;
            keep_shard(part, Shard{index, total});
            if (index >= selected.size()) {
                EXPECT_THAT(part, IsEmpty());
            }
            // Each shard shuffles its own part afterwards.
            shuffle_cases(part, 1234);
            for (const auto& name : names_of(part)) {
                together.push_back(name);
            }
        }
        // The parts arrive shuffled, so they are sorted before comparison. The exact match then
        // catches a case missing from all shards as well as one kept by two.
        std::sort(together.begin(), together.end());
        EXPECT_THAT(together, ElementsAre("a", "c", "d", "e", "f", "g"));
    }
}

}  // namespace
}  // namespace intake::runner
