/*
 * Shows one directory at another by a bind mount, with `at` named in the error on failure; handing
 * over streams is refused as unsupported.
 */
#include "platform/testing/hostile_acts.hpp"

#include <sys/mount.h>

namespace intake::platform {

Result<void> show_directory_at(const std::filesystem::path& shown,
                               const std::filesystem::path& at) {
    // A bind mount ignores the filesystem type and data, so both are null.
    if (::mount(shown.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return Unexpected(last_os_error().with_path(at));
    }
    return {};
}

Result<void> hand_standard_streams_to(std::uint64_t) {
    return Unexpected(
        Error::custom(ErrorKind::Unsupported, "handles are handed over on Windows only"));
}

}  // namespace intake::platform
