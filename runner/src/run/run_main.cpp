#include "intake/runner/run_main.hpp"

#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "command_line/command_line.hpp"
#include "execution/capture.hpp"
#include "execution/failure_notice.hpp"
#include "execution/process_exit.hpp"
#include "execution/thread_context.hpp"
#include "formats/make_formatter.hpp"
#include "intake/runner/settings.hpp"
#include "platform/console.hpp"
#include "platform/filesystem.hpp"
#include "platform/interrupts.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/process_info.hpp"
#include "run/listing.hpp"
#include "run/run_loop.hpp"
#include "run/run_plan.hpp"

namespace intake::runner {
namespace {

constexpr int failure_status = 101;

void write_io_error(const platform::Error& error) {
    std::string message = std::string(report_error_prefix) + error.debug() + "\n";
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

// How the entry ends: with a status to return, or at once without unwinding.
struct Ending {
    int status = 0;
    bool at_once = false;
    // An ending as abrupt as an interrupt's: the outside test runner sees it as premature, and
    // the report stays open for the process's ending to complete what it writes.
    bool abrupt = false;
    std::unique_ptr<ReportFormatter> open_report;
};

Ending returned(int status) {
    return {status, false, false, nullptr};
}

// Shows the outside test runner a process that ended before the entry was done: the file
// exists from the start, and only an ending of the entry removes it.
class PrematureExitMarker {
public:
    explicit PrematureExitMarker(const std::optional<std::string>& path) {
        if (path) {
            path_ = platform::path_from_utf8(*path);
            (void)platform::write_file(*path_, {});
        }
    }

    void remove() const {
        if (path_) {
            std::error_code ignored;
            std::filesystem::remove(*path_, ignored);
        }
    }

private:
    std::optional<std::filesystem::path> path_;
};

Ending run_entry(std::span<const TestCase> table, int argc, char** argv, const RunHooks& hooks,
                 const RunTuning& tuning, const EnvironmentSettings& settings) {
    const ThreadContext thread = ThreadContext::from(settings);
    // The main thread's own notices (a fatal-error report) follow the backtrace setting too.
    const ThreadContextScope main_context(thread);

    platform::ProcessArguments arguments = platform::process_arguments(argc, argv);
    if (arguments.invalid_index) {
        return returned(
            fail_with(FatalReport("argument " + std::to_string(*arguments.invalid_index) +
                                  " of the command line is not valid Unicode")));
    }

    ParseResult parsed = parse_command_line(arguments.arguments, settings);
    if (!parsed)
        return returned(fail_with(parsed.error()));
    if (const auto* help = std::get_if<HelpRequest>(&*parsed)) {
        // A reader that has gone away does not make help a failure.
        (void)platform::write_std(platform::StdStream::Output, help->text);
        return returned(0);
    }
    const RunOptions options = std::get<RunOptions>(std::move(*parsed));
    if (options.logfile)
        (void)platform::write_std(platform::StdStream::Error, "warning: `--logfile` is deprecated");

    if (options.list) {
        if (auto listed = list_cases(table, options); !listed) {
            write_io_error(listed.error());
            return returned(failure_status);
        }
        return returned(0);
    }

    if (hooks.before_run) {
        if (auto taken = hooks.before_run(settings); !taken)
            return returned(fail_with(taken.error()));
    }
    // The settings a run reads are settled here, so that a bad one ends it before it starts.
    auto plan = plan_run(table, options, settings, thread);
    if (!plan)
        return returned(fail_with(plan.error()));

    if (options.shard_status_file) {
        if (auto touched = platform::write_file(*options.shard_status_file, {}); !touched) {
            return returned(fail_with(
                FatalReport("cannot touch " + std::string(setting_name(Setting::ShardStatusFile)) +
                            ": " + touched.error().with_path(*options.shard_status_file).debug())));
        }
    }

    auto report = formats::open_report(options.format, plan->report, options);
    auto end = report ? run_tests(*plan, **report, tuning)
                      : Result<RunEnd, RunError>(Unexpected(RunError(report.error())));
    if (!end) {
        if (const auto* refused = std::get_if<FatalReport>(&end.error())) {
            // The system refused a case its thread: the notice and nothing after it, not even
            // what the program tells after a run.
            write_fatal_notice(*refused);
            return {failure_status, true, true, std::move(report).value()};
        }
    }
    // Closed before the program tells of what its cases left: an interrupt from here on finds
    // nothing of the report to complete.
    if (report)
        report.value().reset();
    if (hooks.after_run)
        hooks.after_run();
    if (!end) {
        write_io_error(std::get<platform::Error>(end.error()));
        return {failure_status, true, false, nullptr};
    }
    // Cases abandoned by a stopped run may still be running: end the process without
    // unwinding under them. A failed run ends at once too, as it always has: the exit
    // machinery may need what the failure was about (a process limit that refuses threads
    // fails a sanitizer's exit check). Every report byte has already been written unbuffered.
    if (end->abandoned_cases || !end->success)
        return {end->success ? 0 : failure_status, true, false, nullptr};
    return returned(0);
}

}  // namespace

int run_main(std::span<const TestCase> table, int argc, char** argv, const RunHooks& hooks,
             const RunTuning& tuning) {
    const ThreadNameScope named("main");
    end_process_on_interrupt();
    // What a tool starts stays within reach when the tool is gone, whatever group or session
    // it went to, so that the run can end it.
    platform::keep_orphaned_descendants();
    const EnvironmentSettings settings =
        EnvironmentSettings::from_environment(hooks.program_settings);
    const PrematureExitMarker marker(settings.text(Setting::PrematureExitFile));
    Ending ending;
    try {
        ending = run_entry(table, argc, argv, hooks, tuning, settings);
    } catch (const std::bad_alloc&) {
        // Memory ran out on the main thread, most likely while a large output was on its way
        // into the report: the run ends as one whose report cannot be written, never by an
        // abort without a word.
        write_out_of_memory_line();
        ending = {failure_status, true, false, nullptr};
    }
    // An interrupt that came after the last wait, or that cut a call short into an error,
    // ends the run as an interrupt.
    platform::take_interrupt();
    if (!ending.abrupt)
        marker.remove();
    if (ending.at_once)
        end_process(ending.status);
    // Nothing a tool started outlives the run, and its end waits for nothing they hold.
    platform::end_all_child_groups();
    return ending.status;
}

int run_main(std::span<const TestCase> table, int argc, char** argv) {
    return run_main(table, argc, argv, RunHooks{});
}

}  // namespace intake::runner
