/*
 * Looks a variable up and hands on only its text form, or nothing when it is unset.
 */
#include "platform/environment.hpp"

namespace intake::platform {

std::optional<std::string> env_text(std::string_view name) {
    auto value = env_lookup(name);
    if (!value) {
        return std::nullopt;
    }
    return std::move(value->text);
}

}  // namespace intake::platform
