/*
 * Names the POSIX shell and delegates command-line building to the shared posix_shell_line.
 */
#include "platform/shell_command.hpp"

namespace intake::platform {

std::string_view native_shell_name() {
    return "sh";
}

std::string native_shell_line(const ShellCommand& command) {
    return posix_shell_line(command);
}

}  // namespace intake::platform
