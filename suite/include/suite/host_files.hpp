#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "suite/sandbox_home.hpp"

namespace intake::suite {

// The settings text of the host agent for the tool at `tool_path`.
std::string host_settings_text(const std::filesystem::path& tool_path);
inline constexpr std::string_view live_agent_ids_text = R"({"ids":[],"last_used":""})";

// Writes what the host leaves in a home before the tool runs: the settings and the agent
// registry under .claude/, and the empty state directory, which it returns. A step that fails
// fails the case.
std::filesystem::path write_host_files(const SandboxHome& home);

}  // namespace intake::suite
