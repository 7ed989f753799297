/*
 * Finds the compiled description file for a terminal name. The environment and the home directory
 * are first gathered into settings, terminfo_directories turns these into an ordered list, and
 * find_terminfo_file returns the first match in it. The order of the list therefore decides which
 * of several descriptions is used. A failed lookup is an empty result, not an error.
 */
#include "formats/terminal/terminfo_search.hpp"

#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "platform/environment.hpp"
#include "platform/home_directory.hpp"
#include "platform/path_text.hpp"

namespace intake::runner::formats {

namespace {

constexpr const char* system_database = "/usr/share/terminfo";

std::optional<std::filesystem::path> env_path(std::string_view name) {
    auto value = platform::env_lookup(name);
    if (!value) {
        return std::nullopt;
    }
    return value->native;
}

bool directory_exists(const std::filesystem::path& p) {
    // With the error code overload, a path that cannot be examined counts as absent instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

// The length and code point of the first character of valid UTF-8 text.
std::pair<std::size_t, char32_t> first_character(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unconditionally, so the text must not be empty; find_terminfo_file
    // rejects an empty name before calling.
    const unsigned char lead = byte(0);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut short is treated as a single byte, which keeps the loop below inside the
    // text.
    if (length > text.size()) {
        length = 1;
    }
    // The mask strips the length bits from the lead byte. For C3 A9 the length is 2 and the mask
    // 0x1F, leaving 3; shifted by six and joined with 0x29 it gives 0xE9.
    char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        code = (code << 6) | (byte(i) & 0x3F);
    }
    return {length, code};
}

bool file_exists(const std::filesystem::path& p) {
    std::error_code ec;
    auto status = std::filesystem::status(p, ec);
    // Anything that exists and is not a directory is accepted, and links are followed.
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

TerminfoSearchSettings process_terminfo_search_settings() {
    return {env_path("TERMINFO"), env_path("TERMINFO_DIRS"), platform::home_directory()};
}

std::vector<std::filesystem::path> terminfo_directories(const TerminfoSearchSettings& settings) {
    std::vector<std::filesystem::path> dirs;
    if (settings.terminfo) {
        dirs.push_back(*settings.terminfo);
    }
    if (settings.terminfo_dirs) {
        // Split in the system's own characters, so that no entry is re-encoded.
        using Native = std::filesystem::path::string_type;
        const Native& all = settings.terminfo_dirs->native();
        const auto separator = static_cast<std::filesystem::path::value_type>(':');
        std::size_t start = 0;
        while (true) {
            auto end = all.find(separator, start);
            Native entry = all.substr(start, end == Native::npos ? Native::npos : end - start);
            // An empty entry stands for the system database: "/a::/b" gives /a,
            // /usr/share/terminfo and /b.
            dirs.push_back(entry.empty() ? std::filesystem::path(system_database)
                                         : std::filesystem::path(entry));
            if (end == Native::npos) {
                break;
            }
            start = end + 1;
        }
    } else {
        // These defaults apply only when no directory list is set, and the user's own database
        // comes before the system ones.
        if (settings.home) {
            dirs.push_back(*settings.home / ".terminfo");
        }
        for (const char* dir :
             {"/etc/terminfo", "/lib/terminfo", system_database, "/boot/system/data/terminfo"}) {
            dirs.emplace_back(dir);
        }
    }
    return dirs;
}

std::optional<std::filesystem::path> find_terminfo_file(
    std::string_view terminal, std::span<const std::filesystem::path> directories) {
    // A name is a file name, never a path: TERM must not lead out of the database.
    if (terminal.empty() || terminal.find_first_of("/\\") != std::string_view::npos ||
        terminal == "." || terminal == "..") {
        return std::nullopt;
    }
    const auto file_name = platform::path_from_utf8(terminal);
    const auto [length, code] = first_character(terminal);
    const std::string_view first = terminal.substr(0, length);
    char hex[16];
    // Databases name their subdirectories by the first character or by its code in hexadecimal, so
    // "xterm" may be under "x" or "78".
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(code));
    for (const auto& dir : directories) {
        if (!directory_exists(dir)) {
            continue;
        }
        // Both layouts are tried in one directory before the next, so an earlier directory wins
        // whichever layout it uses.
        for (const auto& sub : {platform::path_from_utf8(first), std::filesystem::path(hex)}) {
            auto candidate = dir / sub / file_name;
            if (file_exists(candidate)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

}  // namespace intake::runner::formats
