#include "suite/tool_invocation.hpp"

#include <span>

#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/program_search.hpp"
#include "suite/host_files.hpp"
#include "suite/setup_step.hpp"
#include "suite/suite_settings.hpp"
#include "suite/tool_location.hpp"
#include "text/concat.hpp"
#include "text/lossy_text.hpp"

namespace intake::suite {
namespace {

std::span<const std::byte> as_bytes(std::string_view text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

}  // namespace

std::string render_exit_status(const ToolRun& run) {
    if (run.signal) {
        return "ExitStatus(ExitStatus(signal: " + std::to_string(*run.signal) + " (" +
               platform::signal_name(*run.signal) + ")))";
    }
    return "ExitStatus(ExitStatus(" + std::to_string(run.exit_code) + "))";
}

void ToolInvocation::add_arguments(std::initializer_list<std::string_view> arguments) {
    for (auto argument : arguments)
        add_argument(argument);
}

void ToolInvocation::add_argument(std::string_view argument) {
    arguments_.emplace_back(argument);
}

void ToolInvocation::add_argument(const std::filesystem::path& argument) {
    arguments_.push_back(exact_text_of(argument, "an argument"));
}

void ToolInvocation::add_environment_override(std::string name, std::string value) {
    environment_overrides_.emplace_back(std::move(name), std::move(value));
}

ToolRun read_as_text(ToolRun run) {
    run.stdout_bytes = text::decode_lossy(std::move(run.stdout_bytes));
    run.stderr_bytes = text::decode_lossy(std::move(run.stderr_bytes));
    return run;
}

text::ByteBuffer stderr_message(ToolRun&& run, std::initializer_list<std::string_view> head) {
    text::ByteBuffer message = std::move(run.stderr_bytes);
    message.prepend(text::concat(head));
    return message;
}

text::ByteBuffer timed_out_message(const ToolTimeout& timeout, ToolRun&& run) {
    ToolRun text_run = read_as_text(std::move(run));
    return stderr_message(std::move(text_run), {"jex did not finish within ", timeout.text,
                                                " s and was stopped; stdout=",
                                                text_run.stdout_bytes.view(), " stderr="});
}

platform::Result<ToolRun> ToolInvocation::run() const {
    platform::ChildSpec request;
    request.program = program_;
    request.arguments = arguments_;
    request.environment_overrides = environment_overrides_;
    auto started = platform::ChildProcess::spawn(request);
    if (!started)
        return Unexpected(started.error());
    platform::ChildProcess& child = started.value();

    ToolRun run;
    // The input is fed and both outputs are read at once, for a tool may write all it has to
    // say before it reads a byte, or never read at all. On POSIX this thread serves all three
    // pipes through poll, with no thread started: waking a reader thread was most of what a
    // short tool run cost. On Windows, whose pipes cannot be polled, the exchange feeds the
    // input and reads standard output on threads of its own. Without input, standard input
    // is closed at once: a tool reading it to the end must see the end.
    const std::span<const std::byte> input =
        stdin_data_ ? as_bytes(*stdin_data_) : std::span<const std::byte>();
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (time_limit_) {
        deadline = std::chrono::steady_clock::now() + time_limit_->length;
    }
    const platform::StreamReads reads =
        child.exchange(input, run.stdout_bytes, run.stderr_bytes, deadline);
    run.timed_out = reads.timed_out;
    // A stream whose reading failed yields no bytes; the run itself still succeeds.
    if (!reads.out)
        run.stdout_bytes.reset();
    if (!reads.err)
        run.stderr_bytes.reset();
    // Both streams have ended, so the tool has closed them; this wait is for its exit.
    auto status = child.wait();
    if (!status)
        return Unexpected(status.error());
    run.exit_code = status->code;
    run.signal = status->signal;
    return run;
}

ToolInvocation prepare_tool_invocation(const SandboxHome& home) {
    const std::filesystem::path state_dir = write_host_files(home);
    std::filesystem::path tool = locate_tool("jex");

    std::filesystem::path program = tool;
    std::vector<std::string> arguments;
    const platform::EnvValue* prefix_value =
        suite_settings().settings.value(command_prefix_variable());
    const std::optional<std::string> prefix =
        prefix_value != nullptr ? prefix_value->text : std::nullopt;
    if (prefix) {
        std::vector<std::string> words;
        std::size_t start = 0;
        while (true) {
            std::size_t space = prefix->find(' ', start);
            words.push_back(prefix->substr(start, space - start));
            if (space == std::string::npos)
                break;
            start = space + 1;
        }
        // Only the prefix's first word is searched for; the tool runs as it was located.
        const std::filesystem::path first = platform::path_from_utf8(words.front());
        program = platform::find_program(first).value_or(first);
        arguments.assign(words.begin() + 1, words.end());
        arguments.push_back(exact_text_of(tool, "an argument of the command prefix"));
    }

    ToolInvocation invocation(std::move(program), std::move(arguments));
    invocation.set_time_limit(suite_settings().tool_timeout);
    const std::string home_text = exact_text_of(home.path(), "a variable");
    invocation.add_environment_override("HOME", home_text);
    invocation.add_environment_override("USERPROFILE", home_text);
    invocation.add_environment_override("SPT_HOME", exact_text_of(state_dir, "a variable"));
    return invocation;
}

}  // namespace intake::suite
