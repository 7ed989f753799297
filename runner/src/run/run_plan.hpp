#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "command_line/run_options.hpp"
#include "execution/thread_context.hpp"
#include "formats/format_context.hpp"
#include "intake/runner/settings.hpp"
#include "intake/runner/test_case.hpp"
#include "platform/result.hpp"
#include "run/case_runner.hpp"

namespace intake::runner {

using SharedCase = std::shared_ptr<const TestCase>;

// Everything a run is to do, settled before its report opens: the run itself only schedules
// the cases and reports them.
struct RunPlan {
    // The tests in the order they start: the selection's shard, shuffled when there is a seed.
    std::vector<SharedCase> tests;
    // Benchmarks to measure, one at a time after the tests, in the selection's order.
    std::vector<SharedCase> benchmarks;
    // The table's cases the run leaves out, the other shards' among them.
    std::size_t filtered_out = 0;
    std::optional<std::uint64_t> shuffle_seed;
    std::size_t threads = 1;
    bool fail_fast = false;
    // The passed cases' output is shown too.
    bool show_output = false;
    CaseContext cases;
    formats::FormatContext report;

    std::size_t total() const { return tests.size() + benchmarks.size(); }
};

// Plans a run of the table under the command line and the settings, reading each setting a
// run needs once: a bad one (thread count, the clock for a shuffle seed) is the error, and so
// is a selection that is empty when a listing named its cases (they are gone since). Sharded
// in selection order and shuffled afterwards, so that the shards of one seed together run
// the unsharded selection, each case once. `thread` is what every case's thread is given.
// The plan's cases are the table's own records wherever the run leaves them as they are: the
// table must outlive the plan.
Result<RunPlan, FatalReport> plan_run(std::span<const TestCase> table, const RunOptions& options,
                                      const EnvironmentSettings& settings,
                                      const ThreadContext& thread);

}  // namespace intake::runner
