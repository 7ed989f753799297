#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "intake/runner/settings.hpp"
#include "suite/setting_names.hpp"

namespace intake::suite {

// Which homes outlive their case, so that a person can look into them and run the tool
// again by hand: none (the homes go, as always), those of failed cases, or all.
enum class KeepHomes { None, Failed, All };
inline constexpr std::string_view keep_homes_setting = setting_name(SuiteSetting::KeepHomes);

// "failed" and "all"; any other text, and none, keeps nothing.
KeepHomes parse_keep_homes(const std::optional<std::string>& value);
// The same for the setting's value in the run's settings.
KeepHomes keep_homes_from(const runner::EnvironmentSettings& settings);

// How a case started its tool: what a person needs to start it once more the same way.
struct ToolStart {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string stdin_bytes;
};

// The file in a kept home that holds the tool's standard input for a run by hand.
inline constexpr std::string_view kept_stdin_file_name = "tool-stdin";

// What a kept home's case prints of it: the home, the tool's variables, and the line that
// starts the tool again from the system's shell in the suite's directory, its standard
// input read from `stdin_file`. Without a start the tool never ran.
std::string kept_home_text(const std::filesystem::path& home, const std::optional<ToolStart>& start,
                           const std::filesystem::path& directory,
                           const std::filesystem::path& stdin_file);

// The kept homes of the run, by case; listed once more after the run, on standard error.
void note_kept_home(std::string case_name, std::filesystem::path home);
void list_kept_homes();

}  // namespace intake::suite
