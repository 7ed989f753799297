#pragma once

#include <filesystem>
#include <string>

namespace intake::platform::win32 {

// The form of a path that Win32 file calls take past MAX_PATH, whether or not the system
// allows long paths for the calls' ordinary forms: a path short enough for every call comes
// back unchanged (also where a device form would be refused), a longer one made absolute
// and written as \\?\C:\... or \\?\UNC\server\share\... A path that already is in a device
// form is left as it is.
std::wstring long_path_form(const std::filesystem::path& path);

}  // namespace intake::platform::win32
