#pragma once

#include <memory>
#include <string>

#include "runner/formats/terminal/output_stream.hpp"
#include "runner/model/report_formatter.hpp"

namespace intake::runner::formats {

// The event stream for programs: one JSON object per line and per event, built only from the
// event's own arguments, each line handed to the stream in a single write.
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
                       const std::optional<Duration>& duration, std::string_view output,
                       const RunTally& tally) override;
    platform::Result<bool> on_run_finish(const RunTally& tally) override;

private:
    IoResult write_line(const std::string& line);

    std::unique_ptr<OutputStream> out_;
};

}  // namespace intake::runner::formats
