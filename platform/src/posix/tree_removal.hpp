#pragma once

#include <filesystem>

#include "platform/error.hpp"

namespace intake::platform::posix {

// How the removal tells a directory on another mount from one of its tree, strongest first.
// The removal uses the strongest the kernel has, from the one it is given down; tests pick
// each one to check it on its own.
enum class MountCheck {
    // openat2 refusing to cross any mount (Linux 5.6).
    no_crossing,
    // The mount id statx reports (Linux 5.8).
    statx_mount_id,
    // The mount id name_to_handle_at reports, on file systems that hand out file handles.
    handle_mount_id,
    // The device number alone: it tells another file system, never a bind mount of the
    // same one.
    device,
};

// remove_tree, with `strongest` the strongest mount check it may use.
Result<void> remove_tree(const std::filesystem::path& path, MountCheck strongest);

}  // namespace intake::platform::posix
