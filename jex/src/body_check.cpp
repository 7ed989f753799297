#include "jex/body_check.hpp"

#include <array>
#include <cstddef>

namespace intake::jex {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Consumes `word` (lower case) at `pos`, ignoring ASCII case.
bool take_word(std::string_view text, std::size_t& pos, std::string_view word) {
    if (text.size() - pos < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (ascii_lower(text[pos + i]) != word[i]) {
            return false;
        }
    }
    pos += word.size();
    return true;
}

bool take_separator(std::string_view text, std::size_t& pos) {
    if (pos < text.size() && is_separator(text[pos])) {
        ++pos;
        return true;
    }
    return false;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

bool is_blank_body(std::string_view body) {
    return trim(body).empty();
}

bool is_mangled_git_path(std::string_view body) {
    const std::string_view text = trim(body);
    if (text.size() < 3 || ascii_lower(text[0]) < 'a' || ascii_lower(text[0]) > 'z' ||
        text[1] != ':') {
        return false;
    }
    static constexpr std::array<std::string_view, 2> program_dirs = {"program files (x86)",
                                                                     "program files"};
    for (const std::string_view program_dir : program_dirs) {
        std::size_t pos = 2;
        if (take_separator(text, pos) && take_word(text, pos, program_dir) &&
            take_separator(text, pos) && take_word(text, pos, "git") &&
            (pos == text.size() || is_separator(text[pos]))) {
            return true;
        }
    }
    return false;
}

}  // namespace intake::jex
