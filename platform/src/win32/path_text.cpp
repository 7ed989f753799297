#include "platform/path_text.hpp"

#include "win32/wide_text.hpp"

namespace intake::platform {

// The library's own conversions throw on a lone surrogate; these go through the system's
// native form, UTF-16 that need not be valid, instead.

std::string utf8_of(const std::filesystem::path& path) {
    return win32::to_utf8_lossy(path.native());
}

std::optional<std::string> exact_utf8_of(const std::filesystem::path& path) {
    return win32::to_utf8(path.native());
}

}  // namespace intake::platform
