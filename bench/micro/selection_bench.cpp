// Selection and shuffle of a table of 10,000 cases, and the option scanner over a typical
// command line.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line/help_text.hpp"
#include "command_line/option_scanner.hpp"
#include "selection/selection.hpp"

namespace {

// The largest index, 9999, fits the five digits of the case number and 9999 / 100 = 99 fits the
// three of the module number, so the zero-padded names come out in ascending order.
constexpr int table_size = 10000;

const std::vector<intake::runner::TestCase>& table() {
    static const std::vector<intake::runner::TestCase> cases = [] {
        std::vector<intake::runner::TestCase> out;
        for (int i = 0; i < table_size; ++i) {
            char name[64];
            // Index 1234 becomes "module_012::case_01234_checks_something", with a hundred cases
            // to a module. The names are 39 characters long, so the buffer does not cut them.
            std::snprintf(name, sizeof name, "module_%03d::case_%05d_checks_something", i / 100, i);
            intake::runner::TestCase test;
            test.name = name;
            test.source_path = "bench/micro/selection_bench.cpp";
            test.body = intake::runner::TestBody([] { return 0; });
            out.push_back(std::move(test));
        }
        return out;
    }();
    return cases;
}

// What a selection that copies the cases would have to do at least: copy the table.
void BM_Copy_10000Cases(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<intake::runner::TestCase> copy(table());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_Copy_10000Cases);

void BM_Select_10000Cases_All(benchmark::State& state) {
    const intake::runner::RunOptions options;
    for (auto _ : state)
        benchmark::DoNotOptimize(intake::runner::select_cases(table(), options));
}
BENCHMARK(BM_Select_10000Cases_All);

void BM_Select_10000Cases_Filtered(benchmark::State& state) {
    intake::runner::RunOptions options;
    // Going by the names, "module_01" occurs in modules 010 to 019 (1,000 cases), "case_0999" in
    // cases 09990 to 09999 (10 cases) and "checks_nothing" in none. The skip text "module_012"
    // occurs in cases 01200 to 01299, which the first filter also covers, so the two lists
    // overlap.
    options.filters = {"module_01", "case_0999", "checks_nothing"};
    options.skip = {"module_012"};
    for (auto _ : state)
        benchmark::DoNotOptimize(intake::runner::select_cases(table(), options));
}
BENCHMARK(BM_Select_10000Cases_Filtered);

void BM_Shuffle_10000Cases(benchmark::State& state) {
    auto cases = intake::runner::select_cases(table(), intake::runner::RunOptions{});
    std::uint64_t seed = 1;
    for (auto _ : state) {
        // Shuffles in place what the last pass left, with seeds 1, 2, 3 and so on, so no restoring
        // copy is timed.
        intake::runner::shuffle_cases(cases, seed++);
        benchmark::DoNotOptimize(cases.data());
    }
}
BENCHMARK(BM_Shuffle_10000Cases);

void BM_OptionScan(benchmark::State& state) {
    const std::vector<std::string> arguments = {
        "intake_suite", "--test-threads", "4",      "--format=terse",   "-q",      "--skip",
        "slow",         "stdin",          "-Z",     "unstable-options", "--color", "never",
        "--exact",      "--logfile",      "run.log"};
    for (auto _ : state) {
        auto outcome = intake::runner::scan(intake::runner::scanned_options(), arguments);
        // A rejected command line must not be timed as if it were a full scan, so it stops the
        // program.
        if (!outcome.has_value())
            std::abort();
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_OptionScan);

}  // namespace
