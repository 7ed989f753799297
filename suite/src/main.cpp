/*
 * Runs the case table through the runner, with hooks that take the suite's settings before the run
 * and list the kept homes after it.
 */
#include "intake/runner/run_main.hpp"
#include "suite/case_table.hpp"
#include "suite/kept_homes.hpp"
#include "suite/setting_names.hpp"
#include "suite/suite_settings.hpp"

int main(int argc, char** argv) {
    intake::runner::RunHooks hooks;
    hooks.program_settings = intake::suite::suite_program_settings;
    hooks.before_run = intake::suite::take_settings;
    hooks.after_run = intake::suite::list_kept_homes;
    return intake::runner::run_main(intake::suite::case_table(), argc, argv, hooks);
}
