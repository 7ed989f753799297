/*
 * Names cmd as the native shell and leaves building its line to cmd_line.
 */
#include "platform/shell_command.hpp"

namespace intake::platform {

std::string_view native_shell_name() {
    return "cmd";
}

std::string native_shell_line(const ShellCommand& command) {
    return cmd_line(command);
}

}  // namespace intake::platform
