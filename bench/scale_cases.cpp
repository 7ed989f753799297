// The suite's own case at scale: a table of N cases built at start-up, each the suite's
// message-file case (a fresh home of the intake shape, the message file written into it, the
// stand-in jex run through the suite's tool-run code, the home removed), for timing the run
// loop against the same tool commands run by a plain parallel launcher.
//
//   BENCH_CASES=N     the number of cases (default 1000)
//
// The tool is found as the suite finds it (INTAKE_BIN_jex, else beside this program).

#include "bench/numbered_cases.hpp"
#include "intake/runner/run_main.hpp"
#include "suite/setting_names.hpp"
#include "suite/src/intake_cases.hpp"
#include "suite/suite_settings.hpp"

int main(int argc, char** argv) {
    const auto table = intake::bench::numbered_cases(
        intake::bench::count_setting("BENCH_CASES", 1000),
        intake::runner::TestBody(intake::suite::cases::message_file_body_accepted),
        "bench/scale_cases.cpp", intake::runner::TestKind::Integration);
    intake::runner::RunHooks hooks;
    hooks.program_settings = intake::suite::suite_program_settings;
    hooks.before_run = intake::suite::take_settings;
    return intake::runner::run_main(table, argc, argv, hooks);
}
