#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "intake/runner/source_location.hpp"

namespace intake::suite {

// The build-time path of the tool.
std::filesystem::path tool_build_path();

// Where the tool is: the per-executable variable, else beside the suite (or one level up
// from `deps`); fails the case at `location` when neither names it, or when it is not a
// regular file.
std::filesystem::path locate_tool(
    std::string_view base_name,
    runner::SourceLocation location = runner::SourceLocation::current());

// The names of the build tool's variables.
std::string tool_path_variable(std::string_view base_name);
std::string command_prefix_variable();

}  // namespace intake::suite
