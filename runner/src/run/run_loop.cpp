#include "runner/run/run_loop.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

#include "runner/command_line/command_line.hpp"
#include "runner/execution/uncaught_failure_hook.hpp"
#include "runner/formats/make_formatter.hpp"
#include "runner/model/run_tally.hpp"
#include "runner/run/case_runner.hpp"
#include "runner/run/result_queue.hpp"
#include "runner/selection/selection.hpp"

namespace intake::runner {
namespace {

using Clock = std::chrono::steady_clock;
using SharedCase = std::shared_ptr<const TestCase>;

// The one place that hands the run's events to the report, and the keeper of the tally.
class Run {
public:
    Run(const RunOptions& options, ReportFormatter& report) : options_(options), report_(report) {
        tally_.display_output = options.show_output;
    }

    RunTally& tally() { return tally_; }

    IoResult start(std::optional<std::uint64_t> shuffle_seed) {
        return report_.on_run_start(tally_.total, shuffle_seed);
    }
    IoResult test_started(const TestCase& test) { return report_.on_test_start(test); }
    IoResult timed_out(const TestCase& test) { return report_.on_timeout(test); }

    // Report, then tally: every listener sees the result before it counts. True when the run
    // stops at this result.
    platform::Result<bool> handle_result(CompletedTest result) {
        auto r =
            report_.on_result(*result.test, result.outcome, result.duration, result.output, tally_);
        if (!r)
            return r.error();
        const bool stop = options_.fail_fast && result.outcome.is_failure();
        tally_.record(std::move(result.test), result.outcome, std::move(result.output));
        return stop;
    }

    platform::Result<bool> finish(Duration exec_time) {
        tally_.exec_time = exec_time;
        return report_.on_run_finish(tally_);
    }

private:
    const RunOptions& options_;
    ReportFormatter& report_;
    RunTally tally_;
};

struct LoopEnd {
    bool stopped = false;
    bool abandoned_cases = false;
};

// One case at a time: the name stands on screen while its case runs.
platform::Result<LoopEnd> run_one_at_a_time(const std::vector<SharedCase>& tests,
                                            std::size_t& next_id, const CaseSettings& settings,
                                            Run& run) {
    auto queue = std::make_shared<ResultQueue>();
    for (const SharedCase& test : tests) {
        if (auto r = run.test_started(*test); !r)
            return r.error();
        auto thread = launch_case(next_id++, test, settings, queue);
        CompletedTest result = *queue->pop(std::nullopt);
        apply_late_failure_check(result, thread);
        auto stop = run.handle_result(std::move(result));
        if (!stop)
            return stop.error();
        if (*stop)
            return LoopEnd{true, false};
    }
    return LoopEnd{};
}

struct Warning {
    std::size_t id;
    SharedCase test;
    Clock::time_point deadline;
};

// Several cases at once; results are reported in the order the cases finish.
platform::Result<LoopEnd> run_in_parallel(const std::vector<SharedCase>& tests,
                                          std::size_t& next_id, std::size_t threads,
                                          const CaseSettings& settings, const RunTuning& tuning,
                                          Run& run) {
    auto queue = std::make_shared<ResultQueue>();
    std::map<std::size_t, std::optional<platform::Thread>> running;
    std::deque<Warning> warnings;
    std::size_t pending = 0;
    std::size_t next_test = 0;

    while (pending > 0 || next_test < tests.size()) {
        while (pending < threads && next_test < tests.size()) {
            const SharedCase& test = tests[next_test++];
            std::size_t id = next_id++;
            auto deadline = Clock::now() + tuning.warning_interval;
            if (auto r = run.test_started(*test); !r) {
                return r.error();
            }
            running.emplace(id, launch_case(id, test, settings, queue));
            warnings.push_back({id, test, deadline});
            ++pending;
        }

        std::optional<CompletedTest> result;
        while (!result) {
            std::optional<Clock::time_point> deadline;
            if (!warnings.empty())
                deadline = warnings.front().deadline;
            result = queue->pop(deadline);
            // Warnings are judged before the waking result is taken out of the running
            // table, so a case finishing at its mark still gets its warning first.
            auto now = Clock::now();
            while (!warnings.empty() && warnings.front().deadline <= now) {
                Warning due = std::move(warnings.front());
                warnings.pop_front();
                if (running.count(due.id) != 0) {
                    if (auto r = run.timed_out(*due.test); !r)
                        return r.error();
                }
            }
        }

        auto entry = running.find(result->id);
        std::optional<platform::Thread> thread;
        if (entry != running.end()) {
            thread = std::move(entry->second);
            running.erase(entry);
        }
        apply_late_failure_check(*result, thread);
        auto stop = run.handle_result(std::move(*result));
        if (!stop)
            return stop.error();
        --pending;
        if (*stop)
            return LoopEnd{true, !running.empty()};
    }
    return LoopEnd{};
}

// The cases are fixed from here on: the loops, the report and the tally share them.
std::vector<SharedCase> shared(std::vector<TestCase> cases) {
    std::vector<SharedCase> out;
    out.reserve(cases.size());
    for (TestCase& test : cases)
        out.push_back(std::make_shared<const TestCase>(std::move(test)));
    return out;
}

std::size_t longest_benchmark_name(const std::vector<TestCase>& benches) {
    std::size_t width = 0;
    for (const auto& bench : benches)
        width = std::max(width, bench.name.size());
    return width;
}

}  // namespace

platform::Result<RunEnd> run_tests(std::span<const TestCase> table, const RunOptions& options,
                                   const RunTuning& tuning) {
    const auto start = Clock::now();

    std::vector<TestCase> selected = select_cases(table, options);
    // Sharded in selection order and shuffled afterwards, so that the shards of one seed
    // together run the unsharded selection, each case once.
    if (options.shard)
        keep_shard(selected, *options.shard);
    std::vector<TestCase> tests;
    std::vector<TestCase> benches;
    for (TestCase& test : selected) {
        bool bench = options.run_benchmarks && test.is_benchmark();
        test.name_padding = bench ? NamePadding::PadOnRight : NamePadding::None;
        (bench ? benches : tests).push_back(std::move(test));
    }

    const std::size_t threads = thread_count(options);
    formats::FormatterSettings settings;
    settings.use_color = formats::decide_use_color(options);
    settings.is_multithreaded = threads > 1;
    settings.padding_width = longest_benchmark_name(benches);
    settings.time_limits = options.time_limits;
    auto report = formats::open_report(options.format, settings, options, formats::LogPlace::First);
    if (!report)
        return report.error();

    Run run(options, **report);
    RunTally& tally = run.tally();
    tally.filtered_out = table.size() - (tests.size() + benches.size());
    tally.total = tests.size() + benches.size();

    // The entry has settled the seed, from the clock too when shuffling without one.
    const std::optional<std::uint64_t> seed = options.shuffle_seed;
    if (auto r = run.start(seed); !r)
        return r.error();
    if (seed)
        shuffle_cases(tests, *seed);
    const std::vector<SharedCase> shared_tests = shared(std::move(tests));
    const std::vector<SharedCase> shared_benches = shared(std::move(benches));

    const CaseSettings case_settings = CaseSettings::from(options);
    UncaughtFailureHook hook;
    std::size_t next_id = 0;
    LoopEnd end;
    {
        auto loop = threads > 1 ? run_in_parallel(shared_tests, next_id, threads, case_settings,
                                                  tuning, run)
                                : run_one_at_a_time(shared_tests, next_id, case_settings, run);
        if (!loop)
            return loop.error();
        end = *loop;
    }
    if (!end.stopped && options.run_benchmarks) {
        auto loop = run_one_at_a_time(shared_benches, next_id, case_settings, run);
        if (!loop)
            return loop.error();
        end = *loop;
    }

    auto finished = run.finish(std::chrono::duration_cast<Duration>(Clock::now() - start));
    if (!finished)
        return finished.error();
    return RunEnd{*finished, end.abandoned_cases};
}

}  // namespace intake::runner
