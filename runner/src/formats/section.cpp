/*
 * Writes the closing parts of a console report: sections of captured output with their case names,
 * and the summary line. Text goes out through put_text and put_coloured, except the output blocks,
 * which pass through a ChunkedWriter. The first failed write ends either function with its error.
 */
#include "formats/section.hpp"

#include <algorithm>
#include <string>

#include "formats/chunked_writer.hpp"
#include "text/utf8.hpp"
#include "timing/duration_text.hpp"

namespace intake::runner::formats {

// Each entry's test pointer is followed without a check, so it must point to a live case. Entries
// without output or note get no block but still appear in the list of names.
IoResult write_section(ColorTerminal& out, std::string_view title,
                       const std::vector<CaseOutput>& entries) {
    std::string heading = "\n" + std::string(title) + ":\n";
    if (auto r = put_text(out, heading); !r)
        return r;

    // Each output is written as it is decoded, without a copy of its own: an output can be as
    // large as a tool's whole standard error. Short sections still take one write.
    ChunkedWriter block(out);
    bool any = false;
    const auto write_decoded = [&block](std::string_view piece) { block.write(piece); };
    for (const auto& entry : entries) {
        if (entry.output.empty() && entry.note.empty())
            continue;
        // Only the first block starts with a newline, which leaves a blank line under the heading;
        // later blocks are already parted by the newline that ends each one.
        block.write(any ? "---- " : "\n---- ");
        any = true;
        block.write(entry.test->name);
        block.write(" stdout ----\n");
        text::decode_lossy_in_pieces(entry.output.view(), write_decoded);
        text::decode_lossy_in_pieces(entry.note, write_decoded);
        block.write("\n");
    }
    // The blocks must be out before the heading is written again straight to the terminal, or the
    // two could change places.
    if (auto r = block.finish(); !r)
        return r;
    if (any) {
        if (auto r = out.flush(); !r)
            return r;
    }
    if (auto r = put_text(out, heading); !r)
        return r;

    // Sorting pointers copies no names and leaves the entries, and so the blocks above, in their
    // own order.
    std::vector<const std::string*> names;
    names.reserve(entries.size());
    for (const auto& entry : entries)
        names.push_back(&entry.test->name);
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string* a, const std::string* b) { return *a < *b; });
    std::string list;
    for (const auto* name : names)
        list += "    " + *name + "\n";
    return put_text(out, list);
}

IoResult write_summary(ColorTerminal& out, bool use_color, const RunTally& tally) {
    if (auto r = put_text(out, "\ntest result: "); !r)
        return r;
    auto verdict = tally.failed == 0 ? put_coloured(out, use_color, "ok", Green)
                                     : put_coloured(out, use_color, "FAILED", Red);
    if (!verdict)
        return verdict;
    std::string counts = ". " + std::to_string(tally.passed) + " passed; " +
                         std::to_string(tally.failed) + " failed; " +
                         std::to_string(tally.ignored) + " ignored; " +
                         std::to_string(tally.measured) + " measured; " +
                         std::to_string(tally.filtered_out) + " filtered out";
    // Without a measured time the line ends after the filtered count, as in "test result: ok. 3
    // passed; 0 failed; 1 ignored; 0 measured; 0 filtered out".
    if (tally.exec_time)
        counts += "; finished in " + format_run_duration(*tally.exec_time);
    counts += "\n\n";
    return put_text(out, counts);
}

}  // namespace intake::runner::formats
