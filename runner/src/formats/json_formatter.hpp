#pragma once

#include <memory>
#include <string>

#include "formats/terminal/output_stream.hpp"
#include "model/report_formatter.hpp"

namespace intake::runner::formats {

// The event stream for programs: one JSON object per line and per event, built only from the
// event's own record, each line handed to the stream in a single write unless it holds a
// text as large as a case's whole output, which goes out in pieces without being copied.
// Readers split the stream at line feeds; the stream resumes an interrupted write itself.
class JsonFormatter final : public ReportFormatter {
public:
    explicit JsonFormatter(std::unique_ptr<OutputStream> out);

    IoResult on_discovery_start() override;
    IoResult on_test_discovered(const TestDiscovered& event) override;
    IoResult on_discovery_finish(const DiscoveryCounts& counts) override;

    IoResult on_run_start(const RunStart& event) override;
    IoResult on_test_start(const TestStart& event) override;
    IoResult on_timeout(const TestTimeout& event) override;
    IoResult on_result(const TestResult& event) override;
    platform::Result<bool> on_run_finish(const RunFinish& event) override;

private:
    std::unique_ptr<OutputStream> out_;
};

}  // namespace intake::runner::formats
