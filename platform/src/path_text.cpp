#include "platform/path_text.hpp"

#ifdef _WIN32
#include "win32/wide_text.hpp"
#endif

namespace intake::platform {

// The library's own conversions throw on a lone surrogate; these go through the system's
// native form instead. POSIX paths are bytes, which are taken as they are.

std::string utf8_of(const std::filesystem::path& path) {
#ifdef _WIN32
    return win32::to_utf8_lossy(path.native());
#else
    return path.native();
#endif
}

std::optional<std::string> exact_utf8_of(const std::filesystem::path& path) {
#ifdef _WIN32
    return win32::to_utf8(path.native());
#else
    return path.native();
#endif
}

}  // namespace intake::platform
