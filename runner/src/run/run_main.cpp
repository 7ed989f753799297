#include "runner/run/run_main.hpp"

#include <string>
#include <variant>

#include "platform/console.hpp"
#include "platform/process_info.hpp"
#include "runner/command_line/command_line.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/failure_notice.hpp"
#include "runner/execution/process_exit.hpp"
#include "runner/run/listing.hpp"
#include "runner/run/run_loop.hpp"

namespace intake::runner {
namespace {

[[noreturn]] void end_with_io_error(const platform::Error& error) {
    std::string message = "error: io error when listing tests: " + error.debug() + "\n";
    (void)platform::write_std(platform::StdStream::Error, message);
    end_process(101);
}

}  // namespace

void run_main_tuned(std::span<const TestCase> table, int argc, char** argv,
                    const RunTuning& tuning) {
    const ThreadNameScope named("main");
    end_process_on_interrupt();
    platform::ProcessArguments arguments = platform::process_arguments(argc, argv);
    if (arguments.invalid_index) {
        fatal_error("argument " + std::to_string(*arguments.invalid_index) +
                    " of the command line is not valid Unicode");
    }

    ParseResult parsed = parse_command_line(arguments.arguments);
    if (std::holds_alternative<HelpShown>(parsed))
        return;
    if (auto* error = std::get_if<CommandLineError>(&parsed)) {
        (void)platform::write_std(platform::StdStream::Error, "error: " + error->message + "\n");
        end_process(101);
    }
    const RunOptions& options = std::get<RunOptions>(parsed);

    if (options.list) {
        if (auto listed = list_cases(table, options); !listed)
            end_with_io_error(listed.error());
        return;
    }

    if (tuning.before_run)
        tuning.before_run();
    auto end = run_tests(table, options, tuning);
    if (!end)
        end_with_io_error(end.error());
    // Cases abandoned by a stopped run may still be running: end the process without
    // unwinding under them. Every report byte has already been written unbuffered.
    if (!end->success)
        end_process(101);
    if (end->abandoned_cases)
        end_process(0);
}

void run_main(std::span<const TestCase> table, int argc, char** argv) {
    run_main_tuned(table, argc, argv, RunTuning{});
}

}  // namespace intake::runner
