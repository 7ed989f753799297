#include "platform/path_text.hpp"

namespace intake::platform {

// POSIX paths are bytes, which are taken as they are.

std::string utf8_of(const std::filesystem::path& path) {
    return path.native();
}

std::optional<std::string> exact_utf8_of(const std::filesystem::path& path) {
    return path.native();
}

}  // namespace intake::platform
