#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace intake::runner {

enum class OptionArgument { None, Required };
enum class OptionOccurrence { Once, Repeatable };

// One entry of an option table. It has a short name (one character), a long name (two or
// more characters), or both.
struct OptionEntry {
    std::string short_name;
    std::string long_name;
    std::string hint;         // the value's name in the help text; empty for flags
    std::string description;  // may hold line breaks
    OptionArgument argument = OptionArgument::None;
    OptionOccurrence occurrence = OptionOccurrence::Once;
};

// What one scan found: for each table entry its occurrences in command-line order (a flag
// occurrence carries no value), and the free arguments in command-line order.
class ScanResult {
public:
    using Occurrence = std::optional<std::string>;

    // Entries are named by their long name, or by their short name when they have none
    // or when the name given is one character long.
    bool occurred(std::string_view name) const;
    std::size_t count(std::string_view name) const;
    std::optional<std::string> first_value(std::string_view name) const;
    std::vector<std::string> values(std::string_view name) const;
    const std::vector<std::string>& free_arguments() const { return free_; }

private:
    struct EntryOccurrences {
        std::string short_name;
        std::string long_name;
        std::vector<Occurrence> occurrences;
    };

    explicit ScanResult(std::span<const OptionEntry> table);
    const EntryOccurrences& entry(std::string_view name) const;

    std::vector<EntryOccurrences> entries_;
    std::vector<std::string> free_;

    friend struct ScanState;
};

struct ScanError {
    std::string message;  // without any "error: " prefix
};

using ScanOutcome = std::variant<ScanResult, ScanError>;

// Scans the process arguments (program name first, not scanned) against the table. The
// first problem ends the scan; repeated occurrences are checked after the last argument,
// entry by entry in table order.
ScanOutcome scan(std::span<const OptionEntry> table, const std::vector<std::string>& arguments);

// The usage block: the first line, an empty line, "Options:", one entry per option with
// its description wrapped into rows, and a final line break.
std::string render_usage(std::string_view first_line, std::span<const OptionEntry> table);

}  // namespace intake::runner
