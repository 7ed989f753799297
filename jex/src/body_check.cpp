/*
 * Decides whether an alarm body is blank or is a Windows path into a Git installation directory.
 * Both tests trim ASCII whitespace first, and the path test then walks the text with small helpers
 * that share one position and advance it only on a match.
 */
#include "jex/body_check.hpp"

#include <array>
#include <cstddef>

#include "text/ascii_space.hpp"

namespace intake::jex {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Consumes `word` (lower case) at `pos`, ignoring ASCII case.
bool take_word(std::string_view text, std::size_t& pos, std::string_view word) {
    // Relies on pos <= text.size(), since the unsigned subtraction would otherwise wrap.
    // take_separator keeps this true by stepping only over a character that exists.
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

}  // namespace

bool is_blank_body(std::string_view body) {
    return text::trim_ascii_space(body).empty();
}

bool is_mangled_git_path(std::string_view body) {
    const std::string_view text = intake::text::trim_ascii_space(body);
    if (text.size() < 3 || ascii_lower(text[0]) < 'a' || ascii_lower(text[0]) > 'z' ||
        text[1] != ':') {
        return false;
    }
    static constexpr std::array<std::string_view, 2> program_dirs = {"program files (x86)",
                                                                     "program files"};
    // Each candidate starts again at 2, just after the drive colon. For "C:/Program
    // Files/Git/help" the position goes 3, 16, 17, 20 and finds '/', so it matches; "C:/Program
    // Files/GitHub" has 'H' at 20 and does not.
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
