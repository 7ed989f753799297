#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "formats/terminal/output_stream.hpp"
#include "model/report_formatter.hpp"
#include "platform/error.hpp"

namespace intake::runner {

// The plain-text log of --logfile: one line per finished or listed case, unbuffered.
class LogFile final : public ReportFormatter {
public:
    // Creates the file, or empties it when it exists.
    static platform::Result<std::unique_ptr<LogFile>> create(const std::filesystem::path& path);
    explicit LogFile(std::unique_ptr<formats::OutputStream> out);

    ListenerRole role() const override { return ListenerRole::Log; }

    IoResult on_test_discovered(const TestDiscovered& event) override;
    IoResult on_result(const TestResult& event) override;

private:
    std::unique_ptr<formats::OutputStream> out_;
};

}  // namespace intake::runner
