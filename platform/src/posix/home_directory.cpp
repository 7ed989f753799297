#include "platform/home_directory.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/environment.hpp"

namespace intake::platform {

std::optional<std::filesystem::path> home_directory() {
    if (auto home = env_lookup("HOME"); home && !home->native.empty()) {
        return home->native;
    }
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
}

}  // namespace intake::platform
