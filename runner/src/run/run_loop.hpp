#pragma once

#include <variant>

#include "intake/runner/run_main.hpp"
#include "intake/runner/settings.hpp"
#include "model/report_formatter.hpp"
#include "platform/error.hpp"
#include "platform/result.hpp"
#include "run/run_plan.hpp"

namespace intake::runner {

// How a run ended: whether every case passed, and whether case threads may still be
// running (a stopped run abandons them).
struct RunEnd {
    bool success = true;
    bool abandoned_cases = false;
};

// Why a run ended before its summary: the report or the log file could not be written, or
// the system refused a case its thread for a reason other than a lack of resources. Case
// threads may still be running.
using RunError = std::variant<platform::Error, FatalReport>;

// Runs the plan's cases and hands every step to the report: the run's start, each case's
// start, warning and result, the run's finish.
Result<RunEnd, RunError> run_tests(const RunPlan& plan, ReportFormatter& report,
                                   const RunTuning& tuning = {});

}  // namespace intake::runner
