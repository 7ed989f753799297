#include "runner/formats/section.hpp"

#include <algorithm>
#include <string>

#include "runner/text/text.hpp"
#include "runner/timing/duration_text.hpp"

namespace intake::runner::formats {

IoResult write_section(ColorTerminal& out, std::string_view title,
                       const std::vector<CaseOutput>& entries) {
    std::string heading = "\n" + std::string(title) + ":\n";
    if (auto r = put_text(out, heading); !r)
        return r;

    std::string block;
    for (const auto& entry : entries) {
        if (entry.output.empty())
            continue;
        block += "---- " + entry.test->name + " stdout ----\n";
        block += decode_lossy(entry.output);
        block += '\n';
    }
    if (!block.empty()) {
        if (auto r = put_text(out, "\n" + block); !r)
            return r;
    }
    if (auto r = put_text(out, heading); !r)
        return r;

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
    if (tally.exec_time)
        counts += "; finished in " + format_run_duration(*tally.exec_time);
    counts += "\n\n";
    return put_text(out, counts);
}

}  // namespace intake::runner::formats
