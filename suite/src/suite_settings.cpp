/*
 * Reads the suite's settings from the environment and holds them for the whole process.
 * take_settings stores them only after all have been read without error, so a bad time limit
 * leaves the held settings as they were. Until then, suite_settings returns default values.
 */
#include "suite/suite_settings.hpp"

#include <utility>

#include "platform/path_text.hpp"

namespace intake::suite {
namespace {

SuiteSettings& current() {
    // Never destroyed: a case abandoned by a stopped run may still read it while the process
    // ends.
    static auto* settings = new SuiteSettings();
    return *settings;
}

}  // namespace

Result<SuiteSettings, runner::FatalReport> read_suite_settings(
    const runner::EnvironmentSettings& settings) {
    auto timeout = tool_timeout_from(settings);
    if (!timeout)
        return Unexpected(std::move(timeout).error());
    SuiteSettings read;
    read.settings = settings;
    read.tool_timeout = std::move(timeout).value();
    read.keep_homes = keep_homes_from(settings);
    // An empty value counts as unset: temp_directory stays empty, and SandboxHome::create then
    // uses the platform's temporary directory.
    if (const auto& directory = settings.text(runner::Setting::TestTmpdir);
        directory && !directory->empty()) {
        read.temp_directory = platform::path_from_utf8(*directory);
    }
    return read;
}

Result<void, runner::FatalReport> take_settings(const runner::EnvironmentSettings& settings) {
    auto read = read_suite_settings(settings);
    if (!read)
        return Unexpected(std::move(read).error());
    use_suite_settings(std::move(read).value());
    return {};
}

const SuiteSettings& suite_settings() {
    return current();
}

void use_suite_settings(SuiteSettings settings) {
    current() = std::move(settings);
}

}  // namespace intake::suite
