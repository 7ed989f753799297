#include "runner/run/run_main.hpp"
#include "suite/case_table.hpp"
#include "suite/kept_homes.hpp"
#include "suite/tool_timeout.hpp"

int main(int argc, char** argv) {
    intake::runner::RunHooks hooks;
    hooks.before_run = [] {
        intake::suite::read_tool_timeout_setting();
        intake::suite::read_keep_homes_setting();
    };
    hooks.after_run = intake::suite::list_kept_homes;
    return intake::runner::run_main(intake::suite::case_table(), argc, argv, hooks);
}
