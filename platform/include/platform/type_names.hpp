#pragma once

#include <optional>
#include <string>

namespace intake::platform {

// The readable form of a mangled name, or nothing when it is not one. Both toolchains we
// build with (g++ and mingw-w64 g++, clang with libstdc++) share this name mangling.
std::optional<std::string> demangled(const char* mangled);

}  // namespace intake::platform
