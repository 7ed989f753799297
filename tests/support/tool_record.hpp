#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace intake::test {

// What the fake tool recorded of one run. The file is a list of entries, each a header line
// "LENGTH KEY" and then LENGTH bytes of value and a line feed, so that values may hold any
// byte. Keys: "program", "arg" (once per argument, in order), "env NAME" (for HOME,
// USERPROFILE and SPT_HOME when set), "stdin", and one per entry below HOME in sorted
// order: "dir REL", "file REL" (value: the content), "symlink REL" (value: the target),
// "other REL"; REL uses "/" between components.
class ToolRecord {
public:
    static ToolRecord parse(std::string_view text);

    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    // The value of the first entry with that key.
    std::optional<std::string> value(std::string_view key) const;
    std::vector<std::string> arguments() const;
    // The keys of the home listing ("dir spt", "file msg.txt", ...), in recorded order.
    std::vector<std::string> listing() const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

// Builds the text of one record. Header-only, because the fake tool that writes records
// does not link the test support library.
class ToolRecordWriter {
public:
    void add(std::string_view key, std::string_view value) {
        text_ += std::to_string(value.size());
        text_ += ' ';
        text_ += key;
        text_ += '\n';
        text_ += value;
        text_ += '\n';
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace intake::test
