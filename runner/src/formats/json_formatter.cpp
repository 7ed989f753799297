#include "formats/json_formatter.hpp"

#include <utility>

#include "formats/chunked_writer.hpp"
#include "text/json_escape.hpp"
#include "text/utf8.hpp"
#include "timing/duration_text.hpp"

namespace intake::runner::formats {
namespace {

// One event line on its way out: members in the order they are added, then the closing brace
// and the line feed. A line goes to the stream in one write unless it holds a text of a
// writer's piece or more, which is escaped and written piece by piece instead of into a
// line of its own size.
class JsonLine {
public:
    explicit JsonLine(OutputStream& out) : out_(out) {}

    // Any text copied into a line, ours or the table's, so that every line is UTF-8 whatever
    // bytes a name, message or path holds: each ill-formed sequence becomes U+FFFD.
    JsonLine& text(std::string_view key, std::string_view value) {
        start_member(key);
        out_.write("\"");
        // A slice escapes to at most six times its size.
        const std::size_t slice = out_.piece() / 8 + 1;
        text::decode_lossy_in_pieces(value, [this, slice](std::string_view piece) {
            for (std::size_t at = 0; at < piece.size(); at += slice) {
                out_.append_with([&](std::string& held) {
                    text::append_json_escaped(held, piece.substr(at, slice));
                });
            }
        });
        out_.write("\"");
        return *this;
    }
    JsonLine& count(std::string_view key, std::uint64_t value) {
        start_member(key);
        out_.write(std::to_string(value));
        return *this;
    }
    JsonLine& flag(std::string_view key, bool value) {
        start_member(key);
        out_.write(value ? "true" : "false");
        return *this;
    }
    JsonLine& seconds(std::string_view key, Duration value) {
        start_member(key);
        out_.write(format_seconds(value));
        return *this;
    }
    JsonLine& real(std::string_view key, double value) {
        start_member(key);
        out_.write(format_real(value));
        return *this;
    }
    IoResult finish() {
        out_.write(" }\n");
        return out_.finish();
    }

private:
    void start_member(std::string_view key) {
        out_.write(first_ ? "{ \"" : ", \"");
        first_ = false;
        out_.write(key);  // keys are our own lower-case words and need no escaping
        out_.write("\": ");
    }

    ChunkedWriter out_;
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

IoResult JsonFormatter::on_discovery_start() {
    return JsonLine(*out_).text("type", "suite").text("event", "discovery").finish();
}

IoResult JsonFormatter::on_test_discovered(const TestDiscovered& event) {
    const TestCase& test = event.test;
    return JsonLine(*out_)
        .text("type", event.kind_word)
        .text("event", "discovered")
        .text("name", test.name)
        .flag("ignore", test.ignore)
        .text("ignore_message", test.ignore_message.value_or(""))
        .text("source_path", test.source_path)
        .count("start_line", test.start_line)
        .count("start_col", test.start_col)
        .count("end_line", test.end_line)
        .count("end_col", test.end_col)
        .finish();
}

IoResult JsonFormatter::on_discovery_finish(const DiscoveryCounts& counts) {
    return JsonLine(*out_)
        .text("type", "suite")
        .text("event", "completed")
        .count("tests", counts.tests)
        .count("benchmarks", counts.benchmarks)
        .count("total", counts.total())
        .count("ignored", counts.ignored)
        .finish();
}

IoResult JsonFormatter::on_run_start(const RunStart& event) {
    JsonLine line(*out_);
    line.text("type", "suite").text("event", "started").count("test_count", event.test_count);
    if (event.shuffle_seed) {
        line.count("shuffle_seed", *event.shuffle_seed);
    }
    return line.finish();
}

IoResult JsonFormatter::on_test_start(const TestStart& event) {
    return JsonLine(*out_)
        .text("type", "test")
        .text("event", "started")
        .text("name", event.test.name)
        .finish();
}

IoResult JsonFormatter::on_timeout(const TestTimeout& event) {
    return JsonLine(*out_)
        .text("type", "test")
        .text("event", "timeout")
        .text("name", event.test.name)
        .finish();
}

IoResult JsonFormatter::on_result(const TestResult& event) {
    const TestCase& test = event.test;
    const TestOutcome& outcome = event.outcome;
    JsonLine line(*out_);
    if (outcome.kind == TestOutcome::Kind::Benchmarked) {
        line.text("type", "bench")
            .text("name", test.name)
            .real("median", outcome.samples.median_ns)
            .real("deviation", outcome.samples.deviation_ns);
        if (outcome.samples.mb_per_second != 0) {
            line.count("mib_per_second", outcome.samples.mb_per_second);
        }
        return line.finish();
    }

    line.text("type", "test").text("name", test.name).text("event", result_event(outcome.kind));
    if (event.duration) {
        line.seconds("exec_time", *event.duration);
    }
    bool show_output = outcome.kind != TestOutcome::Kind::Passed || event.tally.display_output;
    if (!event.output.empty() && show_output) {
        line.text("stdout", event.output.view());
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
    return line.finish();
}

platform::Result<bool> JsonFormatter::on_run_finish(const RunFinish& event) {
    const RunTally& tally = event.tally;
    JsonLine line(*out_);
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
    IoResult written = line.finish();
    if (!written) {
        return Unexpected(written.error());
    }
    return tally.failed == 0;
}

}  // namespace intake::runner::formats
