#include "platform/home_directory.hpp"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/environment.hpp"

namespace intake::platform {

std::optional<std::filesystem::path> home_directory() {
    if (auto home = env_lookup("HOME"); home && !home->native.empty()) {
        return home->native;
    }
    // The user's entry in the system's own list of users, read directly: the shipped programs
    // are linked whole, and the C library's user lookup would load name services that such a
    // program cannot count on. An entry reads name:password:uid:gid:comment:home:shell.
    std::ifstream users("/etc/passwd");
    const auto uid = static_cast<unsigned long>(::getuid());
    for (std::string line; std::getline(users, line);) {
        std::string_view fields[7];
        std::size_t count = 0;
        for (std::string_view rest = line; count < 7;) {
            const auto colon = rest.find(':');
            fields[count++] = rest.substr(0, colon);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
        unsigned long id = 0;
        const std::string_view text = fields[2];
        if (count < 6 ||
            std::from_chars(text.data(), text.data() + text.size(), id).ptr !=
                text.data() + text.size() ||
            text.empty() || id != uid) {
            continue;
        }
        if (fields[5].empty())
            return std::nullopt;
        return std::filesystem::path(std::string(fields[5]));
    }
    return std::nullopt;
}

}  // namespace intake::platform
