/*
 * Resolves a program name to a path by walking the PATH entries in order and taking the first
 * regular file this process may execute. A name containing a slash is returned unchecked.
 */
#include "platform/program_search.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace intake::platform {

std::optional<std::filesystem::path> find_program(const std::filesystem::path& name) {
    const std::string& text = name.native();
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.find('/') != std::string::npos) {
        return name;
    }
    // The search list posix_spawnp and the shells use when PATH is unset.
    const char* variable = std::getenv("PATH");
    const std::string_view list = variable != nullptr ? variable : "/bin:/usr/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = list.find(':', start);
        // For "/bin:/usr/bin", start 0 and colon 4 give "/bin"; then start 5 with no colon gives
        // an oversized length, which substr clamps to "/usr/bin".
        const std::string_view entry = list.substr(start, colon - start);
        // An empty entry is the current directory.
        std::filesystem::path candidate =
            entry.empty() ? name : std::filesystem::path(std::string(entry)) / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            // The "./" prefix keeps a slash in the result, so a later lookup does not search PATH
            // again.
            return entry.empty() ? std::filesystem::path(".") / name : candidate;
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        start = colon + 1;
    }
}

}  // namespace intake::platform
