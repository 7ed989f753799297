/*
 * Reads and writes whole files in binary mode, so that bytes pass unchanged on every platform, and
 * converts between paths and UTF-8 strings. Error messages name the path through the same
 * conversion.
 */
#include "tests/support/files.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace intake::test {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path_to_utf8(path));
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // This one check also covers a failed open, since writing to an unopened stream sets its error
    // state.
    if (!out) {
        throw std::runtime_error("cannot write " + path_to_utf8(path));
    }
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace intake::test
