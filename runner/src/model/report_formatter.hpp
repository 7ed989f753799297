#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "intake/runner/test_case.hpp"
#include "model/captured_output.hpp"
#include "model/duration.hpp"
#include "model/outcome.hpp"
#include "model/run_tally.hpp"
#include "platform/error.hpp"

namespace intake::runner {

using IoResult = platform::Result<void>;

// Each event hands its listeners one record, so that what an event carries grows in one place.
// The records refer to what the run holds; a listener that keeps anything copies it.

// A case the listing shows, and the word it is shown with ("test" or "benchmark").
struct TestDiscovered {
    const TestCase& test;
    std::string_view kind_word;
};

// The end of a listing: what it showed.
struct DiscoveryCounts {
    std::uint64_t tests = 0;
    std::uint64_t benchmarks = 0;
    std::uint64_t ignored = 0;
    std::uint64_t total() const { return tests + benchmarks; }
};

struct RunStart {
    std::size_t test_count = 0;
    std::optional<std::uint64_t> shuffle_seed;
};

struct TestStart {
    const TestCase& test;
};

// A case still running when its warning interval has passed.
struct TestTimeout {
    const TestCase& test;
};

// A finished case. The tally does not count it yet.
struct TestResult {
    const TestCase& test;
    const TestOutcome& outcome;
    std::optional<Duration> duration;
    // May be kept, as it is, until the run finishes.
    const CapturedOutput& output;
    const RunTally& tally;
};

struct RunFinish {
    const RunTally& tally;
};

// What a listener is to the others of one report. A log takes a run's events before the
// others, so that each result is in the log before it is shown, even when showing it fails,
// and a listing's events after them: a listing shows each line before it logs it.
enum class ListenerRole { Report, Log };

// The report operations, in the order a run or listing calls them. Every event does nothing
// by default, so that a listener overrides only the events it reports.
class ReportFormatter {
public:
    virtual ~ReportFormatter() = default;

    virtual ListenerRole role() const { return ListenerRole::Report; }

    virtual IoResult on_discovery_start() { return {}; }
    virtual IoResult on_test_discovered(const TestDiscovered&) { return {}; }
    virtual IoResult on_discovery_finish(const DiscoveryCounts&) { return {}; }

    virtual IoResult on_run_start(const RunStart&) { return {}; }
    virtual IoResult on_test_start(const TestStart&) { return {}; }
    virtual IoResult on_timeout(const TestTimeout&) { return {}; }
    virtual IoResult on_result(const TestResult&) { return {}; }
    // Success is true when no case failed.
    virtual platform::Result<bool> on_run_finish(const RunFinish& finish) {
        return finish.tally.failed == 0;
    }
    // The process ends before the run finished (an interrupt), on a thread other than the
    // run's: the last event, in which a listener leaves what it wrote whole.
    virtual void on_process_ending() {}
};

}  // namespace intake::runner
