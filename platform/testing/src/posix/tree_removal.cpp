#include "platform/testing/tree_removal.hpp"

#include "posix/tree_removal.hpp"

namespace intake::platform::testing {

Result<void> remove_tree_with_mount_check(const std::filesystem::path& path, MountCheck strongest) {
    static_assert(static_cast<int>(MountCheck::device) ==
                  static_cast<int>(posix::MountCheck::device));
    return posix::remove_tree(path, static_cast<posix::MountCheck>(strongest));
}

}  // namespace intake::platform::testing
