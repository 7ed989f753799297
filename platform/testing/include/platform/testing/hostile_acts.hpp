#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/error.hpp"

// What a misbehaving tool does to its surroundings, for the stand-in tool of the tests.
namespace intake::platform {

// Makes the existing directory `at` show the directory `shown` and all it holds: a bind
// mount on Linux, which needs the right to mount; a junction on Windows, where `at` must be
// empty.
Result<void> show_directory_at(const std::filesystem::path& shown, const std::filesystem::path& at);

// Windows: hands copies of this process's standard output and error handles to the process
// with that id, which then holds them without knowing. Unsupported elsewhere.
Result<void> hand_standard_streams_to(std::uint64_t process_id);

}  // namespace intake::platform
