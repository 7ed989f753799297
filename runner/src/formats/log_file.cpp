#include "runner/formats/log_file.hpp"

#include <string>
#include <utility>

#include "platform/file.hpp"
#include "runner/timing/duration_text.hpp"

namespace intake::runner {

struct LogFile::Native {
    platform::File file;
};

namespace {

std::string outcome_text(const TestCase& test, const TestOutcome& outcome) {
    switch (outcome.kind) {
        case TestOutcome::Kind::Passed:
            return "ok";
        case TestOutcome::Kind::Failed:
            return "failed";
        case TestOutcome::Kind::FailedWithMessage:
            return "failed: " + outcome.message;
        case TestOutcome::Kind::Ignored:
            return test.ignore_message ? "ignored: " + *test.ignore_message : "ignored";
        case TestOutcome::Kind::Benchmarked:
            return format_bench_summary(outcome.samples);
        case TestOutcome::Kind::TimeLimitExceeded:
            return "failed (time limit exceeded)";
    }
    return "failed";
}

}  // namespace

LogFile::LogFile(std::unique_ptr<Native> native) : native_(std::move(native)) {}

LogFile::~LogFile() = default;

platform::Result<std::unique_ptr<LogFile>> LogFile::create(const std::filesystem::path& path) {
    auto file = platform::File::create(path);
    if (!file) {
        return file.error();
    }
    auto native = std::make_unique<Native>();
    native->file = std::move(file).value();
    return std::unique_ptr<LogFile>(new LogFile(std::move(native)));
}

// Each piece reaches the file as soon as it is written; nothing is held back in a buffer.
platform::Result<void> LogFile::log_result(const TestCase& test, const TestOutcome& outcome,
                                           const std::optional<Duration>& duration) {
    if (auto r = native_->file.write_all(outcome_text(test, outcome) + " " + test.name); !r) {
        return r;
    }
    if (duration) {
        if (auto r = native_->file.write_all(" <" + format_case_duration(*duration) + ">"); !r) {
            return r;
        }
    }
    return native_->file.write_all("\n");
}

platform::Result<void> LogFile::log_listed(std::string_view kind_word, const TestCase& test) {
    std::string line;
    line.reserve(kind_word.size() + test.name.size() + 2);
    line.append(kind_word).append(" ").append(test.name).append("\n");
    return native_->file.write_all(line);
}

}  // namespace intake::runner
