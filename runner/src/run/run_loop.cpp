#include "run/run_loop.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "execution/uncaught_failure_hook.hpp"
#include "model/run_tally.hpp"
#include "platform/thread.hpp"
#include "run/case_launchers.hpp"
#include "run/case_runner.hpp"
#include "run/case_starter.hpp"
#include "run/result_queue.hpp"
#include "timing/warning_interval.hpp"

namespace intake::runner {
namespace {

using Clock = std::chrono::steady_clock;

Unexpected<RunError> run_error(platform::Error error) {
    return Unexpected(RunError(std::move(error)));
}

Unexpected<RunError> run_error(FatalReport report) {
    return Unexpected(RunError(std::move(report)));
}

// Records the run: the one place that hands the run's events to the report, and the keeper of
// the tally.
class RunRecorder {
public:
    RunRecorder(const RunPlan& plan, ReportFormatter& report) : plan_(plan), report_(report) {
        tally_.display_output = plan.show_output;
        tally_.total = plan.total();
        tally_.filtered_out = plan.filtered_out;
    }

    IoResult start() { return report_.on_run_start({tally_.total, plan_.shuffle_seed}); }
    IoResult test_started(const TestCase& test) { return report_.on_test_start({test}); }
    IoResult timed_out(const TestCase& test) { return report_.on_timeout({test}); }

    // Report, then tally: every listener sees the result before it counts. True when the run
    // stops at this result.
    platform::Result<bool> record(CompletedTest result) {
        auto r = report_.on_result(
            {*result.test, result.outcome, result.duration, result.output, tally_});
        if (!r)
            return Unexpected(r.error());
        const bool stop = plan_.fail_fast && result.outcome.is_failure();
        tally_.record(std::move(result.test), result.outcome, std::move(result.output));
        return stop;
    }

    platform::Result<bool> finish(Duration exec_time) {
        tally_.exec_time = exec_time;
        return report_.on_run_finish({tally_});
    }

private:
    const RunPlan& plan_;
    ReportFormatter& report_;
    RunTally tally_;
};

struct LoopEnd {
    bool stopped = false;
    bool abandoned_cases = false;
};

using LoopResult = Result<LoopEnd, RunError>;

// One case at a time: the name stands on screen while its case runs.
LoopResult run_one_at_a_time(const std::vector<SharedCase>& tests, std::size_t& next_id,
                             const CaseContext& context, RunRecorder& run) {
    std::optional<CompletedTest> delivered;
    CaseStarter starter(context, [&delivered](CompletedTest done) { delivered = std::move(done); });
    for (const SharedCase& test : tests) {
        if (auto r = run.test_started(*test); !r)
            return run_error(r.error());
        const std::size_t id = next_id++;
        delivered.reset();
        auto started = starter.start(id, test);
        if (!started)
            return run_error(std::move(started).error());
        // Joined before the result is read: the case thread writes it, and the loop sleeps
        // once per case instead of once for the result and once more for the thread's end.
        const bool failed = started->thread && started->thread->join();
        auto stop = run.record(joined_result(std::move(delivered), id, test, failed));
        if (!stop)
            return run_error(stop.error());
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

// Launchers pay for themselves only when threads are created one after another; a run that
// starts every case at once keeps creating them on the loop. More launchers than processors
// create threads no faster; the loop starts what they cannot take.
std::size_t launchers_for(const std::vector<SharedCase>& tests, std::size_t threads,
                          const CaseContext& context) {
    const auto threaded = static_cast<std::size_t>(
        std::count_if(tests.begin(), tests.end(),
                      [&context](const SharedCase& test) { return needs_thread(*test, context); }));
    if (threaded <= threads)
        return 0;
    const std::size_t processors = platform::processor_count();
    return processors == 0 ? threads : std::min(threads, processors);
}

// Several cases at once; results are reported in the order the cases finish.
LoopResult run_in_parallel(const std::vector<SharedCase>& tests, std::size_t& next_id,
                           std::size_t threads, const CaseContext& context, const RunTuning& tuning,
                           RunRecorder& run) {
    auto arrivals = std::make_shared<ArrivalQueue>(handover_patience);
    CaseStarter starter(
        context, [arrivals](CompletedTest result) { arrivals->push(std::move(result)); },
        launchers_for(tests, threads, context), arrivals);
    std::map<std::size_t, StartedCase> running;
    std::deque<Warning> warnings;
    std::size_t pending = 0;
    std::size_t next_test = 0;

    while (pending > 0 || next_test < tests.size()) {
        while (pending < threads && next_test < tests.size()) {
            const SharedCase& test = tests[next_test++];
            std::size_t id = next_id++;
            auto deadline = Clock::now() + tuning.warning_interval.value_or(warning_interval);
            if (auto r = run.test_started(*test); !r)
                return run_error(r.error());
            auto started = starter.start(id, test);
            if (!started)
                return run_error(std::move(started).error());
            running.emplace(id, std::move(*started));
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
                    StartedCase& entry = running.at(back->id);
                    auto restarted = starter.take_back(*entry.launcher, std::move(*back));
                    if (!restarted)
                        return run_error(std::move(restarted).error());
                    entry = std::move(*restarted);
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
                        return run_error(r.error());
                }
            }
        }

        std::optional<platform::Thread> thread;
        if (auto entry = running.find(result->id); entry != running.end()) {
            thread = std::move(entry->second.thread);
            if (entry->second.launcher)
                starter.release(*entry->second.launcher);
            running.erase(entry);
        }
        apply_late_failure_check(*result, thread);
        auto stop = run.record(std::move(*result));
        if (!stop)
            return run_error(stop.error());
        --pending;
        if (*stop) {
            // Launchers still waiting for an abandoned case are left to it.
            if (running.empty())
                starter.finish();
            return LoopEnd{true, !running.empty()};
        }
    }
    starter.finish();
    return LoopEnd{};
}

}  // namespace

Result<RunEnd, RunError> run_tests(const RunPlan& plan, ReportFormatter& report,
                                   const RunTuning& tuning) {
    const auto start = Clock::now();
    RunRecorder run(plan, report);
    if (auto r = run.start(); !r)
        return run_error(r.error());

    const UncaughtFailureHook hook(plan.cases.thread);
    std::size_t next_id = 0;
    LoopEnd end;
    {
        auto loop = plan.threads > 1 ? run_in_parallel(plan.tests, next_id, plan.threads,
                                                       plan.cases, tuning, run)
                                     : run_one_at_a_time(plan.tests, next_id, plan.cases, run);
        if (!loop)
            return Unexpected(std::move(loop).error());
        end = *loop;
    }
    if (!end.stopped && !plan.benchmarks.empty()) {
        auto loop = run_one_at_a_time(plan.benchmarks, next_id, plan.cases, run);
        if (!loop)
            return Unexpected(std::move(loop).error());
        end = *loop;
    }

    auto finished = run.finish(std::chrono::duration_cast<Duration>(Clock::now() - start));
    if (!finished)
        return run_error(finished.error());
    return RunEnd{*finished, end.abandoned_cases};
}

}  // namespace intake::runner
