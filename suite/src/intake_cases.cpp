// The acceptance cases of `jex new-alarm`: how the tool takes in the body of a new alarm.
//
// Each case is declared as `int NAME() {` at the start of a line; the build reads these
// declarations to record every case's source span.

#include "intake_cases.hpp"

#include <filesystem>
#include <string>
#include <utility>

#include "intake/runner/failure.hpp"
#include "platform/filesystem.hpp"
#include "suite/sandbox_home.hpp"
#include "suite/setup_step.hpp"
#include "suite/tool_invocation.hpp"
#include "text/byte_buffer.hpp"

namespace intake::suite::cases {
namespace {

constexpr std::string_view subcommand = "new-alarm";
constexpr std::string_view identifier = "test-id";
constexpr std::string_view when = "+1h";
constexpr std::string_view stdin_body = "stdin reminder body";
constexpr std::string_view message_file_name = "msg.txt";
constexpr std::string_view message_file_content = "reminder from file\n";
// The form Git's MSYS shell gives an argument such as "/gsd-plan-phase 19": the leading slash
// becomes the installation directory.
constexpr std::string_view mangled_body = "C:/Program Files/Git/gsd-plan-phase 19";
constexpr std::string_view scheduled_marker = "NEW-ALARM-SCHEDULED";
constexpr std::string_view mangled_marker = "MSYS-mangled";
constexpr std::string_view invalid_marker = "NEW-ALARM-INVALID";

// An empty marker would be found in any text, so a marker must hold at least one character.
bool contains(std::string_view text, std::string_view marker) {
    return text.find(marker) != std::string::npos;
}

ToolRun run_tool(SandboxHome& home, const ToolInvocation& invocation,
                 runner::SourceLocation location = runner::SourceLocation::current()) {
    // Recorded before the run, so that a home kept after a failed spawn or a timeout still has the
    // tool's input and command line. Without it the kept home's text would say that the tool was
    // not started.
    home.record_tool_start(invocation.start());
    auto run = invocation.run();
    if (!run)
        runner::fail("spawn jex: " + run.error().debug(), location);
    // A deadline is set only when the invocation has a time limit, and the dereference relies on
    // that.
    if (run->timed_out)
        runner::fail(timed_out_message(*invocation.time_limit(), std::move(*run)), location);
    // Both streams are decoded to text here, so the markers are searched for in the same text that
    // a failure message shows.
    return read_as_text(std::move(run).value());
}

}  // namespace

int stdin_body_accepted() {
    // Declared first and so destroyed last: when a failure unwinds the case, the home's destructor
    // sees the exception in flight and can keep the home.
    SandboxHome home = expect_ok(SandboxHome::create());
    std::optional<ToolInvocation> invocation = prepare_tool_invocation(home);
    invocation->add_arguments({subcommand, identifier, when});
    invocation->set_stdin(stdin_body);
    ToolRun run = run_tool(home, *invocation);
    // Dropped only now, since run_tool reads the time limit from the invocation after the run.
    invocation.reset();

    // Rendered before any failure message is built, because the message takes its parts as views.
    const std::string status = render_exit_status(run);
    // This view stays valid while the message is put together: stderr_message moves only standard
    // error out of the run, not standard output.
    const std::string_view out = run.stdout_bytes.view();
    if (!run.success()) {
        runner::fail(stderr_message(
            std::move(run), {"expected success; status=", status, " stdout=", out, " stderr="}));
    }
    // An exit code of 0 is not enough: the tool must also report the scheduling, and it does so on
    // standard error.
    if (!contains(run.stderr_bytes.view(), scheduled_marker)) {
        runner::fail(stderr_message(std::move(run), {"expected scheduled status; stderr="}));
    }
    return 0;
}

int message_file_body_accepted() {
    SandboxHome home = expect_ok(SandboxHome::create());
    // The absolute path of the file that is written below by its relative name. Given this path,
    // the tool finds the file whatever its working directory is.
    std::filesystem::path message_file = home.path() / message_file_name;
    // Written by the home, which writes only while the run is not ending.
    expect_ok(home.write_file(message_file_name,
                              std::as_bytes(std::span<const char>(message_file_content.data(),
                                                                  message_file_content.size()))));

    std::optional<ToolInvocation> invocation = prepare_tool_invocation(home);
    invocation->add_arguments({subcommand, identifier, when, "--message-file"});
    // The path overload fails the case when the path has no exact Unicode form, rather than naming
    // another file.
    invocation->add_argument(message_file);
    ToolRun run = run_tool(home, *invocation);
    invocation.reset();

    const std::string status = render_exit_status(run);
    if (!run.success()) {
        runner::fail(
            stderr_message(std::move(run), {"expected success; status=", status, " stderr="}));
    }
    if (!contains(run.stderr_bytes.view(), scheduled_marker)) {
        runner::fail(stderr_message(std::move(run), {"expected scheduled status; stderr="}));
    }
    return 0;
}

int positional_mangled_body_rejected() {
    SandboxHome home = expect_ok(SandboxHome::create());
    std::optional<ToolInvocation> invocation = prepare_tool_invocation(home);
    // The "--" ends the options, so the body is taken as a positional argument. It is passed as
    // one argument although it holds a space.
    invocation->add_arguments({subcommand, identifier, when, "--", mangled_body});
    ToolRun run = run_tool(home, *invocation);
    invocation.reset();

    // Each failure takes the tool's standard error into its message, uncopied.
    // An exit code of 0 fails the case whatever standard error holds.
    if (run.success())
        runner::fail(stderr_message(std::move(run), {"expected non-zero exit; stderr="}));
    // Either marker proves the rejection; a non-zero exit with neither could be an unrelated
    // error.
    if (contains(run.stderr_bytes.view(), mangled_marker))
        return 0;
    if (contains(run.stderr_bytes.view(), invalid_marker))
        return 0;
    runner::fail(stderr_message(std::move(run), {"expected rejection diagnostic; stderr="}));
}

}  // namespace intake::suite::cases
