/*
 * Turns each finished or listed case into text and passes it straight to the stream, so a failed
 * write is returned to the caller of that very event. Nothing is kept between events, and both
 * handlers use the stream without a check, so it must not be null. create() opens the file first
 * and returns its error in place of a log.
 */
#include "formats/log_file.hpp"

#include <string>
#include <utility>

#include "timing/duration_text.hpp"

namespace intake::runner {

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
            // With the message "slow" this gives "ignored: slow".
            return test.ignore_message ? "ignored: " + *test.ignore_message : "ignored";
        case TestOutcome::Kind::Benchmarked:
            return format_bench_summary(outcome.samples);
        case TestOutcome::Kind::TimeLimitExceeded:
            return "failed (time limit exceeded)";
    }
    // Reached only by a kind that no case above names; it is logged as a failure.
    return "failed";
}

}  // namespace

LogFile::LogFile(std::unique_ptr<formats::OutputStream> out) : out_(std::move(out)) {}

platform::Result<std::unique_ptr<LogFile>> LogFile::create(const std::filesystem::path& path) {
    auto file = formats::FileStream::create(path);
    if (!file) {
        return Unexpected(file.error());
    }
    return std::make_unique<LogFile>(std::move(file).value());
}

// Each line reaches the file as soon as it is written, in one piece; nothing is held back in
// a buffer.
IoResult LogFile::on_result(const TestResult& event) {
    // A passed case a::b gives "ok a::b", followed by its duration in angle brackets if it has
    // one.
    std::string line = outcome_text(event.test, event.outcome) + " " + event.test.name;
    if (event.duration)
        line += " <" + format_case_duration(*event.duration) + ">";
    line += '\n';
    return out_->write(line);
}

IoResult LogFile::on_test_discovered(const TestDiscovered& event) {
    std::string line;
    // The 2 is for the space and the line feed.
    line.reserve(event.kind_word.size() + event.test.name.size() + 2);
    line.append(event.kind_word).append(" ").append(event.test.name).append("\n");
    return out_->write(line);
}

}  // namespace intake::runner
