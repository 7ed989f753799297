/*
 * Lets a caller run the posix tree removal with a chosen strongest mount check.
 */
#include "platform/testing/tree_removal.hpp"

#include "posix/tree_removal.hpp"

namespace intake::platform::testing {

Result<void> remove_tree_with_mount_check(const std::filesystem::path& path, MountCheck strongest) {
    // The cast below carries only the number across, so both enums must give these four names
    // equal values; otherwise the build stops here instead of a different check being used.
    static_assert(static_cast<int>(MountCheck::no_crossing) ==
                      static_cast<int>(posix::MountCheck::no_crossing) &&
                  static_cast<int>(MountCheck::statx_mount_id) ==
                      static_cast<int>(posix::MountCheck::statx_mount_id) &&
                  static_cast<int>(MountCheck::handle_mount_id) ==
                      static_cast<int>(posix::MountCheck::handle_mount_id) &&
                  static_cast<int>(MountCheck::device) ==
                      static_cast<int>(posix::MountCheck::device));
    return posix::remove_tree(path, static_cast<posix::MountCheck>(strongest));
}

}  // namespace intake::platform::testing
