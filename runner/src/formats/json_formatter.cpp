#include "runner/formats/json_formatter.hpp"

#include <utility>

#include "runner/text/text.hpp"
#include "runner/timing/duration_text.hpp"
#include "text/json_escape.hpp"
#include "text/utf8.hpp"

namespace intake::runner::formats {
namespace {

// One event line under construction: members in the order they are added, then the closing
// brace and the line feed.
class JsonLine {
public:
    // Any text copied into a line, ours or the table's, so that every line is UTF-8 whatever
    // bytes a name, message or path holds: each ill-formed sequence becomes U+FFFD.
    JsonLine& text(std::string_view key, std::string_view value) {
        start_member(key);
        line_ += '"';
        if (text::is_valid_utf8(value)) {
            text::append_json_escaped(line_, value);
        } else {
            text::append_json_escaped(line_, text::decode_lossy(value));
        }
        line_ += '"';
        return *this;
    }
    JsonLine& count(std::string_view key, std::uint64_t value) {
        start_member(key);
        line_ += std::to_string(value);
        return *this;
    }
    JsonLine& flag(std::string_view key, bool value) {
        start_member(key);
        line_ += value ? "true" : "false";
        return *this;
    }
    JsonLine& seconds(std::string_view key, Duration value) {
        start_member(key);
        line_ += format_seconds(value);
        return *this;
    }
    JsonLine& real(std::string_view key, double value) {
        start_member(key);
        line_ += format_real(value);
        return *this;
    }
    std::string finish() {
        line_ += " }\n";
        return std::move(line_);
    }

private:
    void start_member(std::string_view key) {
        line_ += first_ ? "{ \"" : ", \"";
        first_ = false;
        line_ += key;  // keys are our own lower-case words and need no escaping
        line_ += "\": ";
    }

    std::string line_;
    bool first_ = true;
};

// The event word of a test result; benchmarks have a line of their own without one.
std::string_view result_event(TestOutcome::Kind kind) {
    switch (kind) {
        case TestOutcome::Kind::Passed:
            return "ok";
        case TestOutcome::Kind::Ignored:
            return "ignored";
        default:
            return "failed";
    }
}

}  // namespace

JsonFormatter::JsonFormatter(std::unique_ptr<OutputStream> out) : out_(std::move(out)) {}

IoResult JsonFormatter::write_line(const std::string& line) {
    // Readers split the stream at line feeds, so a line must never reach them in pieces; the
    // stream resumes an interrupted write itself.
    return out_->write(line);
}

IoResult JsonFormatter::on_discovery_start() {
    return write_line(JsonLine{}.text("type", "suite").text("event", "discovery").finish());
}

IoResult JsonFormatter::on_test_discovered(const TestCase& test, std::string_view kind_word) {
    return write_line(JsonLine{}
                          .text("type", kind_word)
                          .text("event", "discovered")
                          .text("name", test.name)
                          .flag("ignore", test.ignore)
                          .text("ignore_message", test.ignore_message.value_or(""))
                          .text("source_path", test.source_path)
                          .count("start_line", test.start_line)
                          .count("start_col", test.start_col)
                          .count("end_line", test.end_line)
                          .count("end_col", test.end_col)
                          .finish());
}

IoResult JsonFormatter::on_discovery_finish(const DiscoveryCounts& counts) {
    return write_line(JsonLine{}
                          .text("type", "suite")
                          .text("event", "completed")
                          .count("tests", counts.tests)
                          .count("benchmarks", counts.benchmarks)
                          .count("total", counts.total())
                          .count("ignored", counts.ignored)
                          .finish());
}

IoResult JsonFormatter::on_run_start(std::size_t test_count,
                                     std::optional<std::uint64_t> shuffle_seed) {
    JsonLine line;
    line.text("type", "suite").text("event", "started").count("test_count", test_count);
    if (shuffle_seed) {
        line.count("shuffle_seed", *shuffle_seed);
    }
    return write_line(line.finish());
}

IoResult JsonFormatter::on_test_start(const TestCase& test) {
    return write_line(
        JsonLine{}.text("type", "test").text("event", "started").text("name", test.name).finish());
}

IoResult JsonFormatter::on_timeout(const TestCase& test) {
    return write_line(
        JsonLine{}.text("type", "test").text("event", "timeout").text("name", test.name).finish());
}

IoResult JsonFormatter::on_result(const TestCase& test, const TestOutcome& outcome,
                                  const std::optional<Duration>& duration, std::string_view output,
                                  const RunTally& tally) {
    JsonLine line;
    if (outcome.kind == TestOutcome::Kind::Benchmarked) {
        line.text("type", "bench")
            .text("name", test.name)
            .real("median", outcome.samples.median_ns)
            .real("deviation", outcome.samples.deviation_ns);
        if (outcome.samples.mb_per_second != 0) {
            line.count("mib_per_second", outcome.samples.mb_per_second);
        }
        return write_line(line.finish());
    }

    line.text("type", "test").text("name", test.name).text("event", result_event(outcome.kind));
    if (duration) {
        line.seconds("exec_time", *duration);
    }
    bool show_output = outcome.kind != TestOutcome::Kind::Passed || tally.display_output;
    if (!output.empty() && show_output) {
        line.text("stdout", output);
    }
    switch (outcome.kind) {
        case TestOutcome::Kind::FailedWithMessage:
            line.text("message", outcome.message);
            break;
        case TestOutcome::Kind::Ignored:
            if (test.ignore_message) {
                line.text("message", *test.ignore_message);
            }
            break;
        case TestOutcome::Kind::TimeLimitExceeded:
            line.text("reason", "time limit exceeded");
            break;
        default:
            break;
    }
    return write_line(line.finish());
}

platform::Result<bool> JsonFormatter::on_run_finish(const RunTally& tally) {
    JsonLine line;
    line.text("type", "suite")
        .text("event", tally.failed == 0 ? "ok" : "failed")
        .count("passed", tally.passed)
        .count("failed", tally.failed)
        .count("ignored", tally.ignored)
        .count("measured", tally.measured)
        .count("filtered_out", tally.filtered_out);
    if (tally.exec_time) {
        line.seconds("exec_time", *tally.exec_time);
    }
    IoResult written = write_line(line.finish());
    if (!written) {
        return written.error();
    }
    return tally.failed == 0;
}

}  // namespace intake::runner::formats
