#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace intake::runner::formats {

// A compiled terminal description: its names and its capabilities keyed by short name.
// Absent and cancelled capabilities are not held.
struct TerminfoDescription {
    std::vector<std::string> names;
    std::map<std::string, bool, std::less<>> booleans;
    std::map<std::string, std::int32_t, std::less<>> numbers;
    std::map<std::string, std::string, std::less<>> strings;

    std::optional<std::int32_t> number(std::string_view name) const;
    const std::string* string(std::string_view name) const;
};

// Reads the compiled form in its 16-bit (magic 0432) or 32-bit number form (magic 01036),
// with the extended capabilities when they follow. Every size and offset is checked against
// the data: a malformed description is an error, never a read past its end.
platform::Result<TerminfoDescription> parse_terminfo(std::string_view data);

// Reads and parses one file.
platform::Result<TerminfoDescription> read_terminfo_file(const std::filesystem::path& path);

}  // namespace intake::runner::formats
