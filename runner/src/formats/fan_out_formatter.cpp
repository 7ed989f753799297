/*
 * Passes each report event on to several formatters, kept in two groups: logs and all others.
 * Every event method goes through each(), which takes the groups in the order the turn asks for
 * and stops at the first error. Discovery events reach the logs last; events from the run's start
 * onwards reach them first.
 */
#include "formats/fan_out_formatter.hpp"

#include <utility>

namespace intake::runner::formats {

// The role is read only here, so a listener stays in the group it had when added. Within a group,
// listeners are called in the order they were added.
void FanOutFormatter::add(std::unique_ptr<ReportFormatter> listener) {
    auto& group = listener->role() == ListenerRole::Log ? logs_ : others_;
    group.push_back(std::move(listener));
}

template <typename Event>
IoResult FanOutFormatter::each(LogTurn turn, Event event) {
    const auto* first = turn == LogTurn::First ? &logs_ : &others_;
    const auto* second = turn == LogTurn::First ? &others_ : &logs_;
    for (const auto* group : {first, second}) {
        for (const auto& listener : *group) {
            // Listeners after the failing one do not get this event, while those before it already
            // have.
            if (auto r = event(*listener); !r)
                return r;
        }
    }
    return {};
}

IoResult FanOutFormatter::on_discovery_start() {
    return each(LogTurn::Last, [](ReportFormatter& l) { return l.on_discovery_start(); });
}

IoResult FanOutFormatter::on_test_discovered(const TestDiscovered& event) {
    return each(LogTurn::Last, [&](ReportFormatter& l) { return l.on_test_discovered(event); });
}

IoResult FanOutFormatter::on_discovery_finish(const DiscoveryCounts& counts) {
    return each(LogTurn::Last, [&](ReportFormatter& l) { return l.on_discovery_finish(counts); });
}

IoResult FanOutFormatter::on_run_start(const RunStart& event) {
    return each(LogTurn::First, [&](ReportFormatter& l) { return l.on_run_start(event); });
}

IoResult FanOutFormatter::on_test_start(const TestStart& event) {
    return each(LogTurn::First, [&](ReportFormatter& l) { return l.on_test_start(event); });
}

IoResult FanOutFormatter::on_timeout(const TestTimeout& event) {
    return each(LogTurn::First, [&](ReportFormatter& l) { return l.on_timeout(event); });
}

IoResult FanOutFormatter::on_result(const TestResult& event) {
    return each(LogTurn::First, [&](ReportFormatter& l) { return l.on_result(event); });
}

platform::Result<bool> FanOutFormatter::on_run_finish(const RunFinish& event) {
    // Stays true when there are no listeners.
    bool success = true;
    auto r = each(LogTurn::First, [&](ReportFormatter& l) -> IoResult {
        auto finished = l.on_run_finish(event);
        if (!finished)
            return Unexpected(finished.error());
        // A false result is not an error, so the remaining listeners still finish their reports.
        // Results of true, false and true give false.
        success = success && *finished;
        return {};
    });
    if (!r)
        return Unexpected(r.error());
    return success;
}

}  // namespace intake::runner::formats
