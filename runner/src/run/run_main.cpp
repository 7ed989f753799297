#include "runner/run/run_main.hpp"

#include <string>
#include <variant>

#include "platform/console.hpp"
#include "platform/process_info.hpp"
#include "runner/command_line/command_line.hpp"
#include "runner/config/settings.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/failure_notice.hpp"
#include "runner/execution/process_exit.hpp"
#include "runner/execution/thread_settings.hpp"
#include "runner/run/listing.hpp"
#include "runner/run/run_loop.hpp"
#include "runner/selection/selection.hpp"

namespace intake::runner {
namespace {

constexpr int failure_status = 101;

void write_io_error(const platform::Error& error) {
    std::string message = "error: io error when listing tests: " + error.debug() + "\n";
    (void)platform::write_std(platform::StdStream::Error, message);
}

int fail_with(const FatalReport& report) {
    write_fatal_notice(report);
    return failure_status;
}

int fail_with(const ParseError& error) {
    if (const auto* refused = std::get_if<CommandLineError>(&error)) {
        (void)platform::write_std(platform::StdStream::Error, "error: " + refused->message + "\n");
        return failure_status;
    }
    return fail_with(std::get<FatalReport>(error));
}

}  // namespace

int run_main_tuned(std::span<const TestCase> table, int argc, char** argv,
                   const RunTuning& tuning) {
    const ThreadNameScope named("main");
    end_process_on_interrupt();
    const Settings settings = Settings::from_environment();
    enable_backtraces(settings.switched_on(Setting::Backtrace));
    set_case_thread_stack_size(stack_size_setting(settings));

    platform::ProcessArguments arguments = platform::process_arguments(argc, argv);
    if (arguments.invalid_index) {
        return fail_with(FatalReport("argument " + std::to_string(*arguments.invalid_index) +
                                     " of the command line is not valid Unicode"));
    }

    ParseResult parsed = parse_command_line(arguments.arguments, settings);
    if (!parsed)
        return fail_with(parsed.error());
    if (const auto* help = std::get_if<HelpRequest>(&*parsed)) {
        // A reader that has gone away does not make help a failure.
        (void)platform::write_std(platform::StdStream::Output, help->text);
        return 0;
    }
    RunOptions options = std::get<RunOptions>(std::move(*parsed));
    if (options.logfile)
        (void)platform::write_std(platform::StdStream::Error, "warning: `--logfile` is deprecated");

    if (options.list) {
        if (auto listed = list_cases(table, options); !listed) {
            write_io_error(listed.error());
            return failure_status;
        }
        return 0;
    }

    if (tuning.before_run)
        tuning.before_run();
    // The settings a run reads are settled here, so that a bad one ends it before it starts.
    const auto threads = thread_count(options, settings);
    if (!threads)
        return fail_with(threads.error());
    options.test_threads = *threads;
    const auto seed = shuffle_seed_for(options);
    if (!seed)
        return fail_with(seed.error());
    options.shuffle_seed = *seed;

    auto end = run_tests(table, options, tuning);
    if (!end) {
        write_io_error(end.error());
        end_process(failure_status);
    }
    // Cases abandoned by a stopped run may still be running: end the process without
    // unwinding under them. A failed run ends at once too, as it always has: the exit
    // machinery may need what the failure was about (a process limit that refuses threads
    // fails a sanitizer's exit check). Every report byte has already been written unbuffered.
    if (end->abandoned_cases || !end->success)
        end_process(end->success ? 0 : failure_status);
    return 0;
}

int run_main(std::span<const TestCase> table, int argc, char** argv) {
    return run_main_tuned(table, argc, argv, RunTuning{});
}

}  // namespace intake::runner
