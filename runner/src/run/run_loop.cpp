#include "runner/run/run_loop.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "platform/thread.hpp"
#include "runner/command_line/command_line.hpp"
#include "runner/execution/uncaught_failure_hook.hpp"
#include "runner/formats/make_formatter.hpp"
#include "runner/model/run_tally.hpp"
#include "runner/run/case_launchers.hpp"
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
        return report_.on_run_start({tally_.total, shuffle_seed});
    }
    IoResult test_started(const TestCase& test) { return report_.on_test_start({test}); }
    IoResult timed_out(const TestCase& test) { return report_.on_timeout({test}); }

    // Report, then tally: every listener sees the result before it counts. True when the run
    // stops at this result.
    platform::Result<bool> handle_result(CompletedTest result) {
        auto r = report_.on_result(
            {*result.test, result.outcome, result.duration, result.output, tally_});
        if (!r)
            return r.error();
        const bool stop = options_.fail_fast && result.outcome.is_failure();
        tally_.record(std::move(result.test), result.outcome, std::move(result.output));
        return stop;
    }

    platform::Result<bool> finish(Duration exec_time) {
        tally_.exec_time = exec_time;
        return report_.on_run_finish({tally_});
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
    for (const SharedCase& test : tests) {
        if (auto r = run.test_started(*test); !r)
            return r.error();
        const std::size_t id = next_id++;
        std::optional<CompletedTest> delivered;
        auto thread = launch_case(
            id, test, settings, [&delivered](CompletedTest done) { delivered = std::move(done); });
        // Joined before the result is read: the case thread writes it, and the loop sleeps
        // once per case instead of once for the result and once more for the thread's end.
        const bool failed = thread && thread->join();
        auto stop = run.handle_result(joined_result(std::move(delivered), id, test, failed));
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

// A case launched and not yet reported: its thread when the loop started it, its launcher
// when one looks after it, neither when it ran without a thread.
struct Running {
    std::optional<platform::Thread> thread;
    std::optional<std::size_t> launcher;
};

// Launchers pay for themselves only when threads are created one after another; a run that
// starts every case at once keeps creating them on the loop. More launchers than processors
// create threads no faster; the loop launches what they cannot take.
std::size_t launchers_for(const std::vector<SharedCase>& tests, std::size_t threads,
                          const CaseSettings& settings) {
    const auto threaded = static_cast<std::size_t>(std::count_if(
        tests.begin(), tests.end(),
        [&settings](const SharedCase& test) { return needs_thread(*test, settings); }));
    if (threaded <= threads)
        return 0;
    const std::size_t processors = platform::processor_count();
    return processors == 0 ? threads : std::min(threads, processors);
}

// Several cases at once; results are reported in the order the cases finish.
platform::Result<LoopEnd> run_in_parallel(const std::vector<SharedCase>& tests,
                                          std::size_t& next_id, std::size_t threads,
                                          const CaseSettings& settings, const RunTuning& tuning,
                                          Run& run) {
    auto arrivals = std::make_shared<ArrivalQueue>(handover_patience);
    const DeliverResult deliver = [arrivals](CompletedTest result) {
        arrivals->push(std::move(result));
    };
    CaseLaunchers launchers(launchers_for(tests, threads, settings), settings, arrivals);
    // Idle launchers, the one that finished last on top: it may still be looking for work.
    std::vector<std::size_t> idle;
    for (std::size_t i = launchers.size(); i > 0; --i)
        idle.push_back(i - 1);
    std::map<std::size_t, Running> running;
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
            Running entry;
            // There are fewer launchers than threads on a machine with fewer processors, or
            // when the system refused some: the loop then launches what they cannot take, so
            // that as many cases run at once as asked.
            if (!idle.empty() && needs_thread(*test, settings)) {
                entry.launcher = idle.back();
                idle.pop_back();
                launchers.launch(*entry.launcher, id, test);
            } else {
                entry.thread = launch_case(id, test, settings, deliver);
            }
            running.emplace(id, std::move(entry));
            warnings.push_back({id, test, deadline});
            ++pending;
        }

        std::optional<CompletedTest> result;
        while (!result) {
            std::optional<Clock::time_point> deadline;
            if (!warnings.empty())
                deadline = warnings.front().deadline;
            std::optional<Arrival> arrival = arrivals->pop(deadline);
            if (arrival) {
                if (auto* back = std::get_if<HandedBack>(&*arrival)) {
                    Running& entry = running.at(back->id);
                    launchers.retire(*entry.launcher);
                    entry.launcher.reset();
                    entry.thread = launch_case(back->id, back->test, settings, deliver);
                } else {
                    result = std::move(std::get<CompletedTest>(*arrival));
                }
            }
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

        std::optional<platform::Thread> thread;
        if (auto entry = running.find(result->id); entry != running.end()) {
            thread = std::move(entry->second.thread);
            if (entry->second.launcher)
                idle.push_back(*entry->second.launcher);
            running.erase(entry);
        }
        apply_late_failure_check(*result, thread);
        auto stop = run.handle_result(std::move(*result));
        if (!stop)
            return stop.error();
        --pending;
        if (*stop) {
            // Launchers still waiting for an abandoned case are left to it.
            if (running.empty())
                launchers.finish();
            return LoopEnd{true, !running.empty()};
        }
    }
    launchers.finish();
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
    formats::FormatContext settings;
    settings.use_color = formats::decide_use_color(options);
    settings.is_multithreaded = threads > 1;
    settings.padding_width = longest_benchmark_name(benches);
    settings.time_limits = options.time_limits;
    auto report = formats::open_report(options.format, settings, options);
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
