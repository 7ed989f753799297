/*
 * Finds the executable of a tool by its base name: a per-tool variable in the suite's settings is
 * asked first, then the directory of the running executable, and whatever is found must be a
 * regular file. When neither source names the tool, or the file check fails, the case fails at the
 * caller's location and no path is returned. The variable names are built here as well, so the
 * lookup and the message about an unset variable share one spelling.
 */
#include "suite/tool_location.hpp"

#include <optional>
#include <system_error>

#include "intake/runner/failure.hpp"
#include "platform/filesystem.hpp"
#include "platform/path_text.hpp"
#include "suite/setting_names.hpp"
#include "suite/setup_step.hpp"
#include "suite/suite_settings.hpp"

namespace intake::suite {
namespace {

constexpr std::string_view path_variable_prefix = setting_prefix(SuiteFamily::ToolPath);
constexpr std::string_view command_prefix_variable_prefix =
    setting_prefix(SuiteFamily::TargetLauncher);

std::optional<std::filesystem::path> tool_beside_suite(std::string_view base_name) {
    auto self = platform::current_executable();
    if (!self)
        return std::nullopt;
    std::filesystem::path dir = self->parent_path();
    // An executable in /out/deps looks for its tools in /out; from another directory it looks
    // right beside itself.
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
    for (const std::string& name :
         suite_settings().settings.names_with_prefix(path_variable_prefix)) {
        if (!offered.empty())
            offered += ", ";
        // The prefix is cut off, so the message lists base names in the form locate_tool takes.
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

}  // namespace

std::filesystem::path tool_build_path() {
    return platform::path_from_utf8(INTAKE_TOOL_BUILD_PATH);
}

std::string tool_path_variable(std::string_view base_name) {
    return std::string(path_variable_prefix) + std::string(base_name);
}

std::string command_prefix_variable() {
    std::string target = INTAKE_TARGET_TRIPLE;
    // Only lower-case ASCII letters and dashes change: x86_64-unknown-linux-gnu becomes
    // X86_64_UNKNOWN_LINUX_GNU.
    for (char& c : target) {
        if (c == '-') {
            c = '_';
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return std::string(command_prefix_variable_prefix) + target + "_LAUNCHER";
}

std::filesystem::path locate_tool(std::string_view base_name, runner::SourceLocation location) {
    std::string variable = tool_path_variable(base_name);
    std::filesystem::path found;
    // A variable that is set is final: if its path is no regular file the case fails below, with
    // no second try beside the suite. The native form is used, so a path that is not valid Unicode
    // works too.
    if (const platform::EnvValue* value = suite_settings().settings.value(variable)) {
        found = value->native;
    } else if (auto beside = tool_beside_suite(base_name)) {
        found = *beside;
    } else {
        fail_unset(variable, location);
    }
    std::error_code ec;
    // An error while asking also yields false, so it ends in the same failure as a directory or a
    // missing file.
    if (!std::filesystem::is_regular_file(found, ec)) {
        runner::fail(setup_failure_message(platform::Error::custom(platform::ErrorKind::NotFound,
                                                                   "the tool is not a regular file")
                                               .with_path(found)),
                     location);
    }
    return found;
}

}  // namespace intake::suite
