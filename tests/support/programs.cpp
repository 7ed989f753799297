/*
 * Turns the locations of the programs and the source tree, which the build must define as string
 * macros, into paths, reading them as UTF-8 on every platform.
 */
#include "tests/support/programs.hpp"

#include "tests/support/files.hpp"

namespace intake::test {

std::filesystem::path suite_exe() {
    return path_from_utf8(INTAKE_SUITE_EXE);
}
std::filesystem::path jex_exe() {
    return path_from_utf8(INTAKE_JEX_EXE);
}
std::filesystem::path fake_tool_exe() {
    return path_from_utf8(INTAKE_FAKE_TOOL_EXE);
}
std::filesystem::path sample_runner_exe() {
    return path_from_utf8(INTAKE_SAMPLE_RUNNER_EXE);
}
std::filesystem::path source_dir() {
    return path_from_utf8(INTAKE_SOURCE_DIR);
}

}  // namespace intake::test
