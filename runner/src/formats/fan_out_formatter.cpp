#include "runner/formats/fan_out_formatter.hpp"

#include <utility>

namespace intake::runner::formats {

void FanOutFormatter::add(std::unique_ptr<ReportFormatter> listener) {
    listeners_.push_back(std::move(listener));
}

template <typename Event>
IoResult FanOutFormatter::each(Event event) {
    for (const auto& listener : listeners_) {
        if (auto r = event(*listener); !r)
            return r;
    }
    return {};
}

IoResult FanOutFormatter::on_discovery_start() {
    return each([](ReportFormatter& l) { return l.on_discovery_start(); });
}

IoResult FanOutFormatter::on_test_discovered(const TestCase& test, std::string_view kind_word) {
    return each([&](ReportFormatter& l) { return l.on_test_discovered(test, kind_word); });
}

IoResult FanOutFormatter::on_discovery_finish(const DiscoveryCounts& counts) {
    return each([&](ReportFormatter& l) { return l.on_discovery_finish(counts); });
}

IoResult FanOutFormatter::on_run_start(std::size_t test_count,
                                       std::optional<std::uint64_t> shuffle_seed) {
    return each([&](ReportFormatter& l) { return l.on_run_start(test_count, shuffle_seed); });
}

IoResult FanOutFormatter::on_test_start(const TestCase& test) {
    return each([&](ReportFormatter& l) { return l.on_test_start(test); });
}

IoResult FanOutFormatter::on_timeout(const TestCase& test) {
    return each([&](ReportFormatter& l) { return l.on_timeout(test); });
}

IoResult FanOutFormatter::on_result(const TestCase& test, const TestOutcome& outcome,
                                    const std::optional<Duration>& duration,
                                    const CapturedOutput& output, const RunTally& tally) {
    return each(
        [&](ReportFormatter& l) { return l.on_result(test, outcome, duration, output, tally); });
}

platform::Result<bool> FanOutFormatter::on_run_finish(const RunTally& tally) {
    bool success = true;
    auto r = each([&](ReportFormatter& l) -> IoResult {
        auto finished = l.on_run_finish(tally);
        if (!finished)
            return finished.error();
        success = success && *finished;
        return {};
    });
    if (!r)
        return r.error();
    return success;
}

}  // namespace intake::runner::formats
