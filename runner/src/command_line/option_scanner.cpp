/*
 * Turns a command line into a ScanResult and renders the usage text, both driven by a table of
 * options. scan() checks the table, then ScanState::run() walks the arguments and hands option
 * words to long_option() or short_group(), which look names up with find() and store them through
 * record(). These share the cursor `next`, so an option that takes a value can consume the
 * argument after it. The first failure is kept in `error` and stops the walk. render_usage() lays
 * entries out with render_entry(), which wraps descriptions through description_rows(). Name
 * checks and layout count UTF-8 characters, not bytes.
 */
#include "command_line/option_scanner.hpp"

#include <algorithm>
#include <stdexcept>

#include "text/ascii_space.hpp"
#include "text/utf8.hpp"

namespace intake::runner {

namespace {

// Descriptions start after 24 characters and wrap at 54, so a wrapped row normally ends by column
// 78.
constexpr std::size_t description_column = 24;
constexpr std::size_t row_width = 54;

// Byte length of the UTF-8 character starting at `pos`, so that a short group or a
// one-character long name never splits a multi-byte character (and an error message never
// shows half of one). Stray bytes count as one character each.
std::size_t char_length(std::string_view text, std::size_t pos) {
    // At least 1, so that loops advancing by this length always move on.
    const std::size_t length =
        std::max<std::size_t>(text::utf8_lead_length(static_cast<unsigned char>(text[pos])), 1);
    // A character cut off at the end of the text is clipped to the bytes that remain.
    return std::min(length, text.size() - pos);
}

// Counts encoded characters rather than screen columns: a two-byte "é" counts as 1.
std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += char_length(text, pos)) {
        ++count;
    }
    return count;
}

// The table is fixed in the program, so a malformed entry is a bug, never a user error.
void check_table(std::span<const OptionEntry> table) {
    for (const OptionEntry& entry : table) {
        if (entry.short_name.empty() && entry.long_name.empty()) {
            throw std::logic_error("option entry without a name");
        }
        if (!entry.short_name.empty() && char_count(entry.short_name) != 1) {
            throw std::logic_error("short option name must be one character: " +
                                   std::string(entry.short_name));
        }
        // A one-character long name could never be matched, because long_option() looks such names
        // up among the short ones.
        if (!entry.long_name.empty() && char_count(entry.long_name) < 2) {
            throw std::logic_error("long option name must be two characters or more: " +
                                   std::string(entry.long_name));
        }
    }
}

// The words are views into `line` and stay valid only as long as its text does.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && text::is_ascii_space(line[pos])) {
            ++pos;
        }
        const std::size_t start = pos;
        while (pos < line.size() && !text::is_ascii_space(line[pos])) {
            ++pos;
        }
        // Trailing blanks leave `start` at the end of the line, which would otherwise add an empty
        // word.
        if (pos > start) {
            words.push_back(line.substr(start, pos - start));
        }
    }
    return words;
}

// Wraps greedily, line by line: a line break in the description ends the row, and a blank line
// yields no row at all.
std::vector<std::string> description_rows(std::string_view description) {
    std::vector<std::string> rows;
    std::string_view rest = text::trim_ascii_space(description);
    while (true) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::string row;
        for (std::string_view word : words_of(line)) {
            // The 1 is the joining blank: a row of 50 takes a word of 3 (50 + 1 + 3 = 54), but a
            // word of 4 starts the next row. A word longer than the width gets a row of its own,
            // unbroken.
            if (!row.empty() && char_count(row) + 1 + char_count(word) <= row_width) {
                row += ' ';
                row += word;
                continue;
            }
            if (!row.empty()) {
                // The moved-from row is overwritten just below, before it is read again.
                rows.push_back(std::move(row));
            }
            row = std::string(word);
        }
        if (!row.empty()) {
            rows.push_back(std::move(row));
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return rows;
}

// Builds the names and hint first, then pads or breaks the line to reach the description column. A
// flag named "h" and "help" gives "    -h, --help ", 15 characters, and so gets 9 blanks.
std::string render_entry(const OptionEntry& entry, bool short_column) {
    std::string text = "    ";
    if (!entry.short_name.empty()) {
        text += '-';
        text += entry.short_name;
        text += entry.long_name.empty() ? " " : ", ";
    } else if (short_column) {
        // As wide as "-x, ", which keeps the long names aligned.
        text += "    ";
    }
    if (!entry.long_name.empty()) {
        text += "--";
        text += entry.long_name;
        text += ' ';
    }
    if (entry.argument == OptionArgument::Required) {
        text += entry.hint;
    }
    const std::size_t length = char_count(text);
    // Strictly less: a left part of 23 gets one blank, while one of 24 or more puts the
    // description on the next line.
    if (length < description_column) {
        text.append(description_column - length, ' ');
    } else {
        text += '\n';
        text.append(description_column, ' ');
    }
    const std::string continuation = "\n" + std::string(description_column, ' ');
    bool first = true;
    for (const std::string& row : description_rows(entry.description)) {
        if (!first) {
            text += continuation;
        }
        text += row;
        first = false;
    }
    return text;
}

}  // namespace

// A flag's occurrence holds no value and is passed over, so a flag that was given still yields
// nullopt; occurred() and count() tell it apart from an absent one.
std::optional<std::string> ScanResult::first_value_of(const std::vector<Occurrence>& occurrences) {
    for (const Occurrence& occurrence : occurrences) {
        if (occurrence) {
            return occurrence;
        }
    }
    return std::nullopt;
}

// Drops occurrences without a value, so the result can be shorter than count().
std::vector<std::string> ScanResult::values_of(const std::vector<Occurrence>& occurrences) {
    std::vector<std::string> result;
    for (const Occurrence& occurrence : occurrences) {
        if (occurrence) {
            result.push_back(*occurrence);
        }
    }
    return result;
}

// The cursor over the arguments while a scan runs; it alone fills a ScanResult.
struct ScanState {
    std::span<const OptionEntry> table;
    const std::vector<std::string>& arguments;
    // Index of the next unread argument; 0 is the program name. record() advances it as well as
    // run().
    std::size_t next = 1;
    ScanResult result;
    std::optional<std::string> error;

    ScanState(std::span<const OptionEntry> t, const std::vector<std::string>& a)
        : table(t), arguments(a), result(t) {}

    // Compares whole names, with no abbreviations, and returns the table index of the first match.
    // The same index selects the option's list in ScanResult::entries_.
    std::optional<std::size_t> find(std::string_view name, bool by_short) const {
        // An empty name ("--=x") names nothing; an entry's empty name means it has none.
        if (name.empty()) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < table.size(); ++i) {
            if ((by_short ? table[i].short_name : table[i].long_name) == name) {
                return i;
            }
        }
        return std::nullopt;
    }

    // A stored message is what stops the loops in run() and short_group() and makes scan() return
    // an error.
    void fail(std::string message) { error = std::move(message); }

    // Records one occurrence of entry `index`, written as `name`; `attached` is the value
    // that came inside the option word, if any.
    void record(std::size_t index, std::string_view name, std::optional<std::string> attached) {
        auto& occurrences = result.entries_[index];
        if (table[index].argument == OptionArgument::None) {
            // A value reaches a flag only from the long form, as in "--list=yes"; short_group()
            // passes none for flags.
            if (attached) {
                fail("Option '" + std::string(name) + "' does not take an argument");
                return;
            }
            // The empty occurrence still counts, which is how occurred() sees a flag.
            occurrences.emplace_back(std::nullopt);
            return;
        }
        if (attached) {
            occurrences.emplace_back(std::move(attached));
            return;
        }
        // The next argument is the value whatever it looks like, "--" included.
        if (next >= arguments.size()) {
            fail("Argument to option '" + std::string(name) + "' missing");
            return;
        }
        // Advancing the shared cursor keeps run() from reading the value as an option or a free
        // argument.
        occurrences.emplace_back(arguments[next++]);
    }

    // Splits at the first '=', so "--name=a=b" gives the value "a=b", and "--name=" gives an empty
    // value instead of taking the next argument.
    void long_option(std::string_view word) {
        std::string_view name = word;
        std::optional<std::string> attached;
        if (const std::size_t eq = word.find('='); eq != std::string_view::npos) {
            name = word.substr(0, eq);
            attached = std::string(word.substr(eq + 1));
        }
        // A one-character name is looked up among the short names, so "--h" means the same as
        // "-h".
        const auto index = find(name, char_count(name) == 1);
        if (!index) {
            fail("Unrecognized option: '" + std::string(name) + "'");
            return;
        }
        record(*index, name, std::move(attached));
    }

    // Reads a word such as "-qh" as separate flags until an option takes a value; the rest of the
    // word is then that value. If n takes one, "-qn4" gives q, and n with "4".
    void short_group(std::string_view group) {
        std::size_t pos = 0;
        while (pos < group.size() && !error) {
            const std::size_t length = char_length(group, pos);
            const std::string_view name = group.substr(pos, length);
            pos += length;
            const auto index = find(name, true);
            if (!index) {
                fail("Unrecognized option: '" + std::string(name) + "'");
                return;
            }
            if (table[*index].argument == OptionArgument::Required) {
                std::optional<std::string> attached;
                if (pos < group.size()) {
                    // An '=' is no separator here: "-n=4" gives the value "=4".
                    attached = std::string(group.substr(pos));
                }
                record(*index, name, std::move(attached));
                return;
            }
            record(*index, name, std::nullopt);
        }
    }

    void run() {
        bool options_ended = false;
        while (next < arguments.size() && !error) {
            // Moves past the argument before handling it, so that record() finds the following one
            // at `next`.
            const std::string& argument = arguments[next++];
            if (options_ended) {
                result.free_.push_back(argument);
            } else if (argument == "--") {
                // The separator itself is not stored; what follows is free even if it starts with
                // '-'.
                options_ended = true;
            } else if (argument.size() >= 2 && argument.starts_with("--")) {
                long_option(std::string_view(argument).substr(2));
            } else if (argument.size() >= 2 && argument[0] == '-') {
                // A lone "-" is too short for this branch and becomes a free argument.
                short_group(std::string_view(argument).substr(1));
            } else {
                result.free_.push_back(argument);
            }
        }
        if (error) {
            return;
        }
        for (std::size_t i = 0; i < table.size(); ++i) {
            const OptionEntry& entry = table[i];
            // Both spellings count on one entry, so "-h --help" is a repeat if that entry allows
            // one occurrence.
            if (entry.occurrence == OptionOccurrence::Once && result.entries_[i].size() > 1) {
                // Reports the long name if there is one, even when the short one was typed.
                const std::string_view name =
                    entry.long_name.empty() ? entry.short_name : entry.long_name;
                fail("Option '" + std::string(name) + "' given more than once");
                return;
            }
        }
    }
};

ScanOutcome scan(std::span<const OptionEntry> table, const std::vector<std::string>& arguments) {
    check_table(table);
    ScanState state(table, arguments);
    state.run();
    if (state.error) {
        return Unexpected(ScanError{std::move(*state.error)});
    }
    // A member is not moved implicitly on return, so without std::move the result would be copied.
    return std::move(state.result);
}

std::string render_usage(std::string_view first_line, std::span<const OptionEntry> table) {
    check_table(table);
    // Long names line up under each other only when some option has a short name to the left.
    const bool short_column = std::any_of(
        table.begin(), table.end(), [](const OptionEntry& e) { return !e.short_name.empty(); });
    std::string text(first_line);
    text += "\n\nOptions:\n";
    bool first = true;
    for (const OptionEntry& entry : table) {
        // Line breaks go between entries; the one that ends the last entry follows the loop.
        if (!first) {
            text += '\n';
        }
        text += render_entry(entry, short_column);
        first = false;
    }
    text += '\n';
    return text;
}

}  // namespace intake::runner
