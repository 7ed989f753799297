#include "run/run_plan.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "command_line/command_line.hpp"
#include "formats/make_formatter.hpp"
#include "selection/selection.hpp"

namespace intake::runner {
namespace {

// A run of cases a listing named (the case discovery's) that selects none of them: the cases
// are gone since, and the listing must be made again.
FatalReport listed_cases_gone(const RunOptions& options, const std::string& listing) {
    std::string names;
    for (const std::string& filter : options.filters) {
        names += (names.empty() ? "`" : ", `") + filter + "`";
    }
    if (names.empty())
        names = "the selection";
    return FatalReport("no case matches " + names + " any more: the listing `" + listing +
                       "` that named it is out of date; remove that file, or rebuild the "
                       "program, and run the tests again");
}

// The cases are fixed from here on: the loops, the report and the tally share them.
std::vector<SharedCase> shared(std::vector<TestCase> cases) {
    std::vector<SharedCase> out;
    out.reserve(cases.size());
    for (TestCase& test : cases)
        out.push_back(std::make_shared<const TestCase>(std::move(test)));
    return out;
}

std::size_t longest_name(const std::vector<TestCase>& cases) {
    std::size_t width = 0;
    for (const auto& test : cases)
        width = std::max(width, test.name.size());
    return width;
}

}  // namespace

Result<RunPlan, FatalReport> plan_run(std::span<const TestCase> table, const RunOptions& options,
                                      const EnvironmentSettings& settings,
                                      const ThreadContext& thread) {
    const auto threads = thread_count(options, settings);
    if (!threads)
        return Unexpected(threads.error());
    const auto seed = shuffle_seed_for(options);
    if (!seed)
        return Unexpected(seed.error());

    std::vector<TestCase> selected = select_cases(table, options);
    if (const auto& listing = settings.text(Setting::Listing); listing && selected.empty())
        return Unexpected(listed_cases_gone(options, *listing));
    if (options.shard)
        keep_shard(selected, *options.shard);

    std::vector<TestCase> tests;
    std::vector<TestCase> benches;
    for (TestCase& test : selected) {
        const bool bench = options.run_benchmarks && test.is_benchmark();
        test.name_padding = bench ? NamePadding::PadOnRight : NamePadding::None;
        (bench ? benches : tests).push_back(std::move(test));
    }
    if (*seed)
        shuffle_cases(tests, **seed);

    RunPlan plan;
    plan.filtered_out = table.size() - (tests.size() + benches.size());
    plan.shuffle_seed = *seed;
    plan.threads = *threads;
    plan.fail_fast = options.fail_fast;
    plan.show_output = options.show_output;
    plan.cases = CaseContext::from(options, thread);
    plan.report.use_color = formats::decide_use_color(options);
    plan.report.is_multithreaded = *threads > 1;
    plan.report.padding_width = longest_name(benches);
    plan.report.time_limits = options.time_limits;
    plan.tests = shared(std::move(tests));
    plan.benchmarks = shared(std::move(benches));
    return plan;
}

}  // namespace intake::runner
