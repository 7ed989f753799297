#pragma once

#include <filesystem>

namespace intake::test {

// The programs of this build, as the build recorded their paths.
std::filesystem::path suite_exe();
std::filesystem::path jex_exe();
std::filesystem::path fake_tool_exe();
std::filesystem::path sample_runner_exe();
// The project's source root.
std::filesystem::path source_dir();

}  // namespace intake::test
