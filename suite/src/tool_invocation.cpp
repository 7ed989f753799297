#include "suite/tool_invocation.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "platform/environment.hpp"
#include "platform/filesystem.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/program_search.hpp"
#include "runner/execution/failure_notice.hpp"
#include "suite/sandbox_home.hpp"
#include "text/json_escape.hpp"
#include "text/utf8.hpp"

namespace intake::suite {
namespace {

constexpr std::string_view path_variable_prefix = "INTAKE_BIN_";

std::span<const std::byte> as_bytes(std::string_view text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

}  // namespace

std::string exact_text_of(const std::filesystem::path& path, std::string_view role) {
    if (auto text = platform::exact_utf8_of(path)) {
        return std::move(*text);
    }
    // Arguments and variables reach the tool as Unicode text; a lossy copy would name
    // another file.
    runner::fail(setup_failure_message(
        platform::Error::custom(
            platform::ErrorKind::InvalidInput,
            "the path is not valid Unicode and cannot be passed as " + std::string(role))
            .with_path(path)));
}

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

namespace {

// Written once on the main thread before any case thread starts, only read afterwards.
std::optional<ToolTimeout> configured_timeout;

}  // namespace

std::optional<ToolTimeout> parse_tool_timeout(std::string_view text) {
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(whole) || (point != std::string_view::npos && !digits(fraction))) {
        return std::nullopt;
    }
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error == std::errc::result_out_of_range) {
        seconds = std::numeric_limits<double>::max();
    } else if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (!(seconds > 0)) {
        return std::nullopt;
    }
    // Past a century the limit is as good as none, and the clock's range stays clear.
    constexpr double longest = 100.0 * 365 * 24 * 3600;
    const auto length = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::min(seconds, longest)));
    return ToolTimeout{std::string(text), std::max(length, std::chrono::steady_clock::duration(1))};
}

void read_tool_timeout_setting() {
    const auto value = platform::env_text(tool_timeout_setting);
    if (!value) {
        if (platform::env_lookup(tool_timeout_setting)) {
            runner::fatal_error(std::string(tool_timeout_setting) +
                                " is not valid Unicode, should be a positive number of seconds.");
        }
        configured_timeout.reset();
        return;
    }
    configured_timeout = parse_tool_timeout(*value);
    if (!configured_timeout) {
        runner::fatal_error(std::string(tool_timeout_setting) + " is `" + *value +
                            "`, should be a positive number of seconds.");
    }
}

const std::optional<ToolTimeout>& tool_timeout() {
    return configured_timeout;
}

std::string timed_out_message(const ToolTimeout& timeout, const ToolRun& run) {
    return "jex did not finish within " + timeout.text +
           " s and was stopped; stdout=" + text::decode_lossy(run.stdout_bytes) +
           " stderr=" + text::decode_lossy(run.stderr_bytes);
}

platform::Result<ToolRun> ToolInvocation::run() const {
    platform::ChildSpec request;
    request.program = program_;
    request.arguments = arguments_;
    request.environment_overrides = environment_overrides_;
    auto started = platform::ChildProcess::spawn(request);
    if (!started)
        return started.error();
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
        run.stdout_bytes.clear();
    if (!reads.err)
        run.stderr_bytes.clear();
    // Both streams have ended, so the tool has closed them; this wait is for its exit.
    auto status = child.wait();
    if (!status)
        return status.error();
    run.exit_code = status->code;
    run.signal = status->signal;
    return run;
}

std::string setup_failure_message(const platform::Error& error) {
    return "a step that had to succeed returned an error: " + error.debug();
}

void expect_ok(platform::Result<void> result, runner::SourceLocation location) {
    if (!result)
        runner::fail(setup_failure_message(result.error()), location);
}

std::string host_settings_text(const std::filesystem::path& tool_path) {
    std::string p = platform::utf8_of(tool_path);
    for (char& c : p) {
        if (c == '\\')
            c = '/';
    }
    // Only what JSON cannot hold raw is escaped; an ordinary path comes out unchanged.
    p = text::json_escaped(p, {.short_escapes = text::JsonEscapeStyle::ShortEscapes::none,
                               .escape_delete = false,
                               .replace_ill_formed = false});
    return R"({"env":{"JEX":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})";
}

std::filesystem::path tool_build_path() {
    return platform::path_from_utf8(INTAKE_TOOL_BUILD_PATH);
}

std::string tool_path_variable(std::string_view base_name) {
    return std::string(path_variable_prefix) + std::string(base_name);
}

std::string command_prefix_variable() {
    std::string target = INTAKE_TARGET_TRIPLE;
    for (char& c : target) {
        if (c == '-') {
            c = '_';
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return "INTAKE_TARGET_" + target + "_LAUNCHER";
}

namespace {

std::optional<std::filesystem::path> tool_beside_suite(std::string_view base_name) {
    auto self = platform::current_executable();
    if (!self)
        return std::nullopt;
    std::filesystem::path dir = self->parent_path();
    if (dir.filename() == "deps")
        dir = dir.parent_path();
    std::filesystem::path candidate =
        dir / platform::path_from_utf8(std::string(base_name) + INTAKE_EXE_SUFFIX);
    std::error_code ec;
    // Links are followed: one that leads nowhere leaves nothing there.
    if (std::filesystem::status(candidate, ec).type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    if (ec) {
        // Something that cannot be followed (a loop of links) is still there, and is judged
        // as the tool.
        ec.clear();
        if (std::filesystem::symlink_status(candidate, ec).type() ==
                std::filesystem::file_type::not_found ||
            ec) {
            return std::nullopt;
        }
    }
    return candidate;
}

[[noreturn]] void fail_unset(const std::string& variable, runner::SourceLocation location) {
    std::string message = "`" + variable + "` is unset\n";
    std::string offered;
    for (const std::string& name : platform::env_names()) {
        if (name.size() < path_variable_prefix.size() ||
            name.compare(0, path_variable_prefix.size(), path_variable_prefix) != 0) {
            continue;
        }
        if (!offered.empty())
            offered += ", ";
        offered += "\"" + name.substr(path_variable_prefix.size()) + "\"";
    }
    if (offered.empty()) {
        message +=
            "help: if this is running within a unit test, move it to an integration "
            "test to gain access to `" +
            variable + "`";
    } else {
        message += "help: available binary names are " + offered;
    }
    runner::fail(message, location);
}

std::filesystem::path locate_tool_at(std::string_view base_name, runner::SourceLocation location) {
    std::string variable = tool_path_variable(base_name);
    std::filesystem::path found;
    if (auto value = platform::env_lookup(variable)) {
        found = value->native;
    } else if (auto beside = tool_beside_suite(base_name)) {
        found = *beside;
    } else {
        fail_unset(variable, location);
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(found, ec)) {
        runner::fail(setup_failure_message(platform::Error::custom(platform::ErrorKind::NotFound,
                                                                   "the tool is not a regular file")
                                               .with_path(found)),
                     location);
    }
    return found;
}

}  // namespace

std::filesystem::path locate_tool(std::string_view base_name) {
    return locate_tool_at(base_name, runner::SourceLocation::current());
}

ToolInvocation prepare_tool_invocation(const std::filesystem::path& home_path) {
    std::optional<HomeWriting> writing = expect_ok(begin_home_writing());
    const std::filesystem::path settings_dir = home_path / ".claude";
    expect_ok(platform::create_directories(settings_dir));
    const std::string settings = host_settings_text(tool_build_path());
    expect_ok(platform::write_file(settings_dir / "settings.json", as_bytes(settings)));
    expect_ok(
        platform::write_file(settings_dir / "LIVE_AGENT_IDS.json", as_bytes(live_agent_ids_text)));
    const std::filesystem::path state_dir = home_path / "spt";
    expect_ok(platform::create_directories(state_dir));
    writing.reset();

    std::filesystem::path tool = locate_tool_at("jex", runner::SourceLocation::current());

    std::filesystem::path program = tool;
    std::vector<std::string> arguments;
    const std::optional<std::string> prefix = platform::env_text(command_prefix_variable());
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
    invocation.set_time_limit(tool_timeout());
    const std::string home_text = exact_text_of(home_path, "a variable");
    invocation.add_environment_override("HOME", home_text);
    invocation.add_environment_override("USERPROFILE", home_text);
    invocation.add_environment_override("SPT_HOME", exact_text_of(state_dir, "a variable"));
    return invocation;
}

}  // namespace intake::suite
