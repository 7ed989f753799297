#pragma once

#include <filesystem>

#include "platform/error.hpp"

namespace intake::platform::testing {

// The means by which the POSIX tree removal tells a directory on another mount, strongest
// first: openat2 refusing to cross one, statx's mount id, name_to_handle_at's mount id, the
// device number alone.
enum class MountCheck { no_crossing, statx_mount_id, handle_mount_id, device };

// remove_tree as it runs on a kernel whose strongest means is `strongest`. POSIX only.
Result<void> remove_tree_with_mount_check(const std::filesystem::path& path, MountCheck strongest);

}  // namespace intake::platform::testing
