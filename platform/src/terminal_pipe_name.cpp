/*
 * Tells from its name whether a pipe stands in for a terminal: "\msys-12ab-pty0-to-master" does,
 * while the same name without "-pty" does not.
 */
#include "platform/terminal_pipe_name.hpp"

namespace intake::platform {

bool is_terminal_pipe_name(std::string_view name) {
    const auto separator = name.find_last_of("\\/");
    const std::string_view last =
        separator == std::string_view::npos ? name : name.substr(separator + 1);
    const bool emulation_prefix = last.starts_with("msys-") || last.starts_with("cygwin-");
    return emulation_prefix && last.find("-pty") != std::string_view::npos;
}

}  // namespace intake::platform
