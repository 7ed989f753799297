#pragma once

#include <string_view>

namespace intake::platform {

// Whether a pipe name (as Windows reports it, for example
// "\msys-1888ae32e00d56aa-pty0-to-master") is the pseudo-terminal of a POSIX-emulation
// shell: its last path component begins with "msys-" or "cygwin-" and contains "-pty".
bool is_terminal_pipe_name(std::string_view name);

}  // namespace intake::platform
