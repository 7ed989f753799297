#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace intake::test {

// The file's bytes; throws when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Creates or truncates the file with the bytes; throws on failure.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// A path from UTF-8 text, the same on every platform.
std::filesystem::path path_from_utf8(std::string_view text);
// A path as UTF-8 text.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace intake::test
