/*
 * Finds the user's home directory from the environment: USERPROFILE wins over HOME, and an empty
 * value counts as unset.
 */
#include "platform/home_directory.hpp"

#include "platform/environment.hpp"

namespace intake::platform {

std::optional<std::filesystem::path> home_directory() {
    for (const char* name : {"USERPROFILE", "HOME"}) {
        if (auto value = env_lookup(name); value && !value->native.empty()) {
            return value->native;
        }
    }
    return std::nullopt;
}

}  // namespace intake::platform
