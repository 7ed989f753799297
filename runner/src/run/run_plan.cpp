#include "run/run_plan.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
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

std::size_t longest_name(const std::vector<SharedCase>& cases) {
    std::size_t width = 0;
    for (const auto& test : cases)
        width = std::max(width, test->name.size());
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

    // The cases are fixed from here on: the loops, the report and the tally share them. Each
    // is the table's own record unless the run alters it.
    std::vector<SharedCase> tests = select_cases(table, options);
    if (const auto& listing = settings.text(Setting::Listing); listing && tests.empty())
        return Unexpected(listed_cases_gone(options, *listing));
    if (options.shard)
        keep_shard(tests, *options.shard);

    // Benchmarks to measure leave the tests, in their order.
    std::vector<SharedCase> benches;
    std::size_t kept = 0;
    for (std::size_t at = 0; at < tests.size(); ++at) {
        SharedCase& test = tests[at];
        const bool bench = options.run_benchmarks && test->is_benchmark();
        const NamePadding padding = bench ? NamePadding::PadOnRight : NamePadding::None;
        if (test->name_padding != padding) {
            auto copy = std::make_shared<TestCase>(*test);
            copy->name_padding = padding;
            test = std::move(copy);
        }
        if (bench)
            benches.push_back(std::move(test));
        else if (kept++ != at)
            tests[kept - 1] = std::move(test);
    }
    tests.erase(tests.begin() + static_cast<std::ptrdiff_t>(kept), tests.end());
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
    plan.tests = std::move(tests);
    plan.benchmarks = std::move(benches);
    return plan;
}

}  // namespace intake::runner
