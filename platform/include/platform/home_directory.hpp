#pragma once

#include <filesystem>
#include <optional>

namespace intake::platform {

// The user's home directory, or nothing when the system does not tell one.
std::optional<std::filesystem::path> home_directory();

}  // namespace intake::platform
