#pragma once

#include <optional>
#include <string>

namespace intake::platform::posix {

// The name in the executable's own symbol table of the function that holds the address, as
// the linker left it (mangled), when the executable still has that table. It names what the
// dynamic symbol table leaves out: every function of a program linked without exporting its
// symbols, and those of any program that are local to their file.
std::optional<std::string> own_function_at(const void* address);

}  // namespace intake::platform::posix
