#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace intake::runner::formats {

// What decides where terminal descriptions are looked for.
struct TerminfoSearchSettings {
    std::optional<std::filesystem::path> terminfo;       // TERMINFO
    std::optional<std::filesystem::path> terminfo_dirs;  // TERMINFO_DIRS, ':'-separated
    std::optional<std::filesystem::path> home;
};

// The settings of this process.
TerminfoSearchSettings process_terminfo_search_settings();

// The directories to search, in order: TERMINFO, then the entries of TERMINFO_DIRS (an empty
// entry is the system database), or without it the home's ".terminfo" and the system
// directories.
std::vector<std::filesystem::path> terminfo_directories(const TerminfoSearchSettings& settings);

// The first existing file for the terminal: in each existing directory, the subdirectory
// named by the name's first character, then the one named by its code in hexadecimal.
std::optional<std::filesystem::path> find_terminfo_file(
    std::string_view terminal, std::span<const std::filesystem::path> directories);

}  // namespace intake::runner::formats
