/*
 * Reads the length-prefixed text that ToolRecordWriter builds back into an ordered list of key and
 * value pairs, which the lookups scan from the front. Repeated keys are kept, and malformed text
 * throws instead of giving a partial record.
 */
#include "tests/support/tool_record.hpp"

#include <stdexcept>

namespace intake::test {

// With "3 arg\nabc\n" the space is at 1 and the line end at 5, so the value starts at 6, its
// closing line feed is at 9 and the next entry would start at 10.
ToolRecord ToolRecord::parse(std::string_view text) {
    ToolRecord record;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t line_end = text.find('\n', pos);
        const std::size_t space = text.find(' ', pos);
        // A space beyond the line end belongs to the value or a later entry, so this header has
        // none.
        if (line_end == std::string_view::npos || space == std::string_view::npos ||
            space > line_end) {
            throw std::runtime_error("malformed tool record header");
        }
        const std::size_t length = std::stoul(std::string(text.substr(pos, space - pos)));
        std::string key(text.substr(space + 1, line_end - space - 1));
        const std::size_t value_start = line_end + 1;
        // The size test comes first because the closing line feed is indexed right after it.
        if (value_start + length + 1 > text.size() || text[value_start + length] != '\n') {
            throw std::runtime_error("truncated tool record entry " + key);
        }
        record.entries_.emplace_back(std::move(key), std::string(text.substr(value_start, length)));
        pos = value_start + length + 1;
    }
    return record;
}

std::optional<std::string> ToolRecord::value(std::string_view key) const {
    for (const auto& [k, v] : entries_) {
        if (k == key) {
            return v;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ToolRecord::arguments() const {
    std::vector<std::string> arguments;
    for (const auto& [k, v] : entries_) {
        if (k == "arg") {
            arguments.push_back(v);
        }
    }
    return arguments;
}

std::vector<std::string> ToolRecord::listing() const {
    std::vector<std::string> keys;
    for (const auto& [k, v] : entries_) {
        if (k.starts_with("dir ") || k.starts_with("file ") || k.starts_with("symlink ") ||
            k.starts_with("other ") || k == "cut short") {
            keys.push_back(k);
        }
    }
    return keys;
}

}  // namespace intake::test
