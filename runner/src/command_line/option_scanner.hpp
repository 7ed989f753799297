#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/result.hpp"

namespace intake::runner {

enum class OptionArgument { None, Required };
enum class OptionOccurrence { Once, Repeatable };

// One entry of an option table. It has a short name (one character), a long name (two or
// more characters), or both. The texts are views: a table is fixed text of the program, made
// at compile time, so that a run reads its command line without building one.
struct OptionEntry {
    std::string_view short_name;
    std::string_view long_name;
    std::string_view hint;         // the value's name in the help text; empty for flags
    std::string_view description;  // may hold line breaks
    OptionArgument argument = OptionArgument::None;
    OptionOccurrence occurrence = OptionOccurrence::Once;
};

// Names an entry by its place in the table. A table's owner names the places with an enum of
// its own, so that a misspelt entry is a compile error rather than a failed lookup.
template <class Id>
concept EntryId = std::is_enum_v<Id>;

// What one scan found: for each table entry its occurrences in command-line order (a flag
// occurrence carries no value), and the free arguments in command-line order.
class ScanResult {
public:
    using Occurrence = std::optional<std::string>;

    bool occurred(EntryId auto id) const { return !entry(id).empty(); }
    std::size_t count(EntryId auto id) const { return entry(id).size(); }
    std::optional<std::string> first_value(EntryId auto id) const {
        return first_value_of(entry(id));
    }
    std::vector<std::string> values(EntryId auto id) const { return values_of(entry(id)); }
    const std::vector<std::string>& free_arguments() const { return free_; }

private:
    explicit ScanResult(std::span<const OptionEntry> table) : entries_(table.size()) {}

    const std::vector<Occurrence>& entry(EntryId auto id) const {
        return entries_.at(static_cast<std::size_t>(id));
    }
    static std::optional<std::string> first_value_of(const std::vector<Occurrence>& occurrences);
    static std::vector<std::string> values_of(const std::vector<Occurrence>& occurrences);

    std::vector<std::vector<Occurrence>> entries_;
    std::vector<std::string> free_;

    friend struct ScanState;
};

struct ScanError {
    std::string message;  // without any "error: " prefix
};

using ScanOutcome = Result<ScanResult, ScanError>;

// Scans the process arguments (program name first, not scanned) against the table. The
// first problem ends the scan; repeated occurrences are checked after the last argument,
// entry by entry in table order.
ScanOutcome scan(std::span<const OptionEntry> table, const std::vector<std::string>& arguments);

// The usage block: the first line, an empty line, "Options:", one entry per option with
// its description wrapped into rows, and a final line break.
std::string render_usage(std::string_view first_line, std::span<const OptionEntry> table);

}  // namespace intake::runner
