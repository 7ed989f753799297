#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace intake::test {

// `size` bytes of lines "TAG 0\n", "TAG 1\n", ..., the last one cut at the size: a text in
// which a lost, doubled or reordered piece shows.
inline std::string numbered_lines(std::string_view tag, std::size_t size) {
    std::string text;
    text.reserve(size + 32);
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += tag;
        text += ' ';
        text += std::to_string(i);
        text += '\n';
    }
    text.resize(size);
    return text;
}

}  // namespace intake::test
