#pragma once

#include <memory>
#include <string>

#include "runner/formats/terminal/output_stream.hpp"
#include "runner/model/report_formatter.hpp"

namespace intake::runner::formats {

// The event stream for programs: one JSON object per line and per event, built only from the
// event's own arguments, each line handed to the stream in a single write unless it holds a
// text as large as a case's whole output, which goes out in pieces without being copied.
// Readers split the stream at line feeds; the stream resumes an interrupted write itself.
class JsonFormatter final : public ReportFormatter {
public:
    explicit JsonFormatter(std::unique_ptr<OutputStream> out);

    IoResult on_discovery_start() override;
    IoResult on_test_discovered(const TestCase& test, std::string_view kind_word) override;
    IoResult on_discovery_finish(const DiscoveryCounts& counts) override;

    IoResult on_run_start(std::size_t test_count,
                          std::optional<std::uint64_t> shuffle_seed) override;
    IoResult on_test_start(const TestCase& test) override;
    IoResult on_timeout(const TestCase& test) override;
    IoResult on_result(const TestCase& test, const TestOutcome& outcome,
                       const std::optional<Duration>& duration, const CapturedOutput& output,
                       const RunTally& tally) override;
    platform::Result<bool> on_run_finish(const RunTally& tally) override;

private:
    std::unique_ptr<OutputStream> out_;
};

}  // namespace intake::runner::formats
