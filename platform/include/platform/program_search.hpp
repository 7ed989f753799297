#pragma once

#include <filesystem>
#include <optional>

namespace intake::platform {

// The file the system would start for a command's first word: a name with a directory part
// as it is; a bare name searched for the way the system searches for a command (PATH on
// POSIX; on Windows the program's own directory, the current one, the system directories and
// PATH, with ".exe" added when the name has no extension). Nothing when no file is found.
// A child is started from exactly the path it is given, so a command prefix is resolved here
// first.
std::optional<std::filesystem::path> find_program(const std::filesystem::path& name);

}  // namespace intake::platform
