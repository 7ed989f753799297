#include "formats/make_formatter.hpp"
#include "formats/terminal/stdout_terminal.hpp"

#include "formats/json_formatter.hpp"
#include "formats/junit_formatter.hpp"
#include "formats/log_file.hpp"
#include "formats/pretty_formatter.hpp"
#include "formats/terse_formatter.hpp"

namespace intake::runner::formats {

std::unique_ptr<ReportFormatter> make_formatter(ReportFormat format, const FormatContext& context,
                                                std::unique_ptr<ColorTerminal> out) {
    switch (format) {
        case ReportFormat::Pretty:
            return std::make_unique<PrettyFormatter>(std::move(out), context);
        case ReportFormat::Json:
            return std::make_unique<JsonFormatter>(std::move(out));
        case ReportFormat::Junit:
            return std::make_unique<JunitFormatter>(std::move(out));
        case ReportFormat::Terse:
            return std::make_unique<TerseFormatter>(std::move(out), context);
    }
    return std::make_unique<PrettyFormatter>(std::move(out), context);
}

std::unique_ptr<ReportFormatter> make_formatter(ReportFormat format, const FormatContext& context) {
    return make_formatter(format, context, open_stdout_terminal());
}

platform::Result<std::unique_ptr<ReportFormatter>> open_report(ReportFormat format,
                                                               const FormatContext& context,
                                                               const RunOptions& options) {
    auto report = std::make_unique<FanOutFormatter>();
    // The files first: one that cannot be made opens no report, and nothing is written.
    if (auto r = add_file_listener<LogFile, FileStream>(*report, options.logfile); !r)
        return Unexpected(r.error());
    if (auto r = add_file_listener<JunitFormatter, WholeFileStream>(*report, options.junit_file);
        !r)
        return Unexpected(r.error());
    auto console = make_formatter(format, context);
    report->add(format == ReportFormat::Junit ? guarded_until_exit(std::move(console))
                                              : std::move(console));
    return std::unique_ptr<ReportFormatter>(std::move(report));
}

}  // namespace intake::runner::formats
