#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace intake::platform {

// What test programs need to leave processes behind and look for them afterwards.

std::uint64_t current_process_id();

// Starts the program with this process's environment and its very standard streams (not
// pipes of its own), and does not wait for it: it may outlive its starter.
Result<std::uint64_t> start_sharing_streams(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments);

// Whether a process with that id is running; one that has ended but was not yet reaped by
// its parent is not.
bool process_is_running(std::uint64_t id);

}  // namespace intake::platform
