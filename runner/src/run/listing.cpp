/*
 * Walks the selected cases in the order the selection gives them and hands each to the formatter,
 * between a start and a finish event, counting on the way. The overload without a formatter opens
 * one for the chosen format and passes it to the other. The first event that fails ends the
 * listing, and its error is returned without a finish event.
 */
#include "run/listing.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "formats/make_formatter.hpp"
#include "selection/selection.hpp"

namespace intake::runner {

namespace {

std::string_view kind_word(const TestCase& test) {
    return test.is_benchmark() ? "benchmark" : "test";
}

}  // namespace

IoResult list_cases(std::span<const TestCase> table, const RunOptions& options,
                    ReportFormatter& formatter) {
    if (auto result = formatter.on_discovery_start(); !result) {
        return result;
    }
    DiscoveryCounts counts;
    for (const auto& selected : select_cases(table, options)) {
        const TestCase& test = *selected;
        const std::string_view word = kind_word(test);
        if (test.is_benchmark()) {
            ++counts.benchmarks;
        } else {
            ++counts.tests;
        }
        // Ignored cases count here as well as under their kind: two tests, one of them ignored,
        // and a benchmark give tests 2, benchmarks 1, ignored 1.
        if (test.ignore) {
            ++counts.ignored;
        }
        if (auto result = formatter.on_test_discovered({test, word}); !result) {
            return result;
        }
    }
    return formatter.on_discovery_finish(counts);
}

IoResult list_cases(std::span<const TestCase> table, const RunOptions& options) {
    // JUnit has no listing of its own; it lists as the pretty format does.
    const ReportFormat format =
        options.format == ReportFormat::Junit ? ReportFormat::Pretty : options.format;
    formats::FormatContext context;
    context.use_color = false;
    context.padding_width = 0;
    auto report = formats::open_report(format, context, options);
    if (!report) {
        return Unexpected(report.error());
    }
    return list_cases(table, options, **report);
}

}  // namespace intake::runner
