#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

#include "platform/error.hpp"

namespace intake::platform {

// The system's temporary directory as it reports it (possibly relative).
Result<std::filesystem::path> temp_base_directory();

// The current directory.
Result<std::filesystem::path> current_directory();

// Creates one directory, not recursively, readable by its owner only where the system
// has such permissions. An existing entry gives ErrorKind::AlreadyExists.
Result<void> create_directory_exclusive(const std::filesystem::path& path);

// Creates a directory and any missing parents, each readable by its owner only where the
// system has such permissions.
Result<void> create_directories(const std::filesystem::path& path);

// Creates or truncates a file and writes the bytes into it.
Result<void> write_file(const std::filesystem::path& path, std::span<const std::byte> bytes);

// Puts the file `from` in the place of `to`, replacing a file there, in one step: a reader of
// `to` finds the old file or the whole new one, never a part. Both lie in one directory.
// Errors carry the path `to`.
Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a tree of any depth without recursing and within a fixed number of open
// descriptors or handles. Symbolic links inside it are removed, never followed. Best effort:
// read-only entries are made writable first.
Result<void> remove_tree(const std::filesystem::path& path);

// The path of the running executable.
Result<std::filesystem::path> current_executable();

// Fills the buffer from the operating system's random source.
Result<void> os_random_bytes(std::span<std::byte> buffer);

}  // namespace intake::platform
