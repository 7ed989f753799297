/*
 * Collects a run in memory and writes it as a single XML document. Only the declaration goes out
 * at the start; on_test_start notes a case as running, on_result turns it into a stored result,
 * and write_document is called once the run finishes or the process ends. The flags declared_ and
 * written_ tell the ending what is already out, so that it can supply a missing declaration and
 * does not begin a second document. No lock is taken here, so calls must not overlap.
 */
#include "formats/junit_formatter.hpp"

#include <utility>

#include "formats/chunked_writer.hpp"
#include "formats/xml_text.hpp"
#include "text/utf8.hpp"
#include "timing/duration_text.hpp"

namespace intake::runner::formats {
namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view whitespace = " \t\n\v\f\r";
    std::size_t first = text.find_first_not_of(whitespace);
    // Empty or all whitespace. Past this check a last non-blank character surely exists, so the
    // second search needs no check.
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(whitespace);
    return text.substr(first, last - first + 1);
}

constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::string_view interrupted_message = "the run was interrupted before the case ended";

// Every text from a case or its outcome goes through here: names and messages are not
// ours, and one stray byte or control character would make the whole document unreadable.
std::string attribute(std::string_view text) {
    // Decoding comes first, so that the XML escaping works on well-formed UTF-8.
    return xml_attribute_value(text::decode_lossy(text));
}

}  // namespace

JunitNames junit_names(const TestCase& test) {
    std::string_view name = test.name;
    switch (test.kind) {
        case TestKind::Integration:
            return {"integration", test.name};
        case TestKind::Unknown:
            return {"unknown", test.name};
        case TestKind::Unit: {
            // Searching from the end keeps nested modules in the class: "a::b::c" gives the class
            // "a::b" and the case "c".
            std::size_t at = name.rfind("::");
            if (at == std::string_view::npos)
                return {"suite", test.name};
            return {std::string(name.substr(0, at)), std::string(name.substr(at + 2))};
        }
        case TestKind::Doc: {
            constexpr std::string_view separator = " - ";
            std::size_t at = name.find(separator);
            if (at == std::string_view::npos)
                return {"doc", std::string(trimmed(name))};
            return {std::string(trimmed(name.substr(0, at))),
                    std::string(trimmed(name.substr(at + separator.size())))};
        }
    }
    return {"unknown", test.name};
}

JunitFormatter::JunitFormatter(std::unique_ptr<OutputStream> out) : out_(std::move(out)) {}

IoResult JunitFormatter::on_run_start(const RunStart&) {
    IoResult written = out_->write(declaration);
    // Stays false when the write fails, and then on_process_ending tries the declaration again.
    declared_ = written.has_value();
    return written;
}

IoResult JunitFormatter::on_test_start(const TestStart& event) {
    // The names are worked out now because the pointer is only compared later. The address is the
    // case's identity, so on_result must be given the same TestCase object, or the entry stays in
    // the list as still running.
    running_.push_back({&event.test, junit_names(event.test)});
    return {};
}

IoResult JunitFormatter::on_result(const TestResult& event) {
    // Kept from each result because on_process_ending is handed no tally to read it from.
    display_output_ = event.tally.display_output;
    // Erases nothing for a case that was reported without a start event.
    std::erase_if(running_, [&](const Running& entry) { return entry.test == &event.test; });
    // The output is kept as it is, shared with the tally: never a copy of it.
    results_.push_back(
        {event.test, event.outcome, event.duration.value_or(Duration::zero()), event.output});
    return {};
}

platform::Result<bool> JunitFormatter::on_run_finish(const RunFinish& event) {
    const RunTally& tally = event.tally;
    // The run reported every case it started.
    running_.clear();
    // The order follows the fields of Counts: failures, tests, skipped.
    IoResult written =
        write_document({tally.failed, tally.total, tally.ignored}, tally.display_output);
    if (!written) {
        return Unexpected(written.error());
    }
    return tally.failed == 0;
}

void JunitFormatter::on_process_ending() {
    // Set as soon as a document is begun, so one whose write failed halfway is not followed by
    // another.
    if (written_)
        return;
    // There is no final tally here, so the counts are summed from what is stored. With three
    // results, one failed and one ignored, and two cases still running, this gives 3 failures, 5
    // tests and 1 skipped.
    Counts counts;
    for (const StoredResult& result : results_) {
        counts.failures += result.outcome.is_failure() ? 1 : 0;
        counts.skipped += result.outcome.kind == TestOutcome::Kind::Ignored ? 1 : 0;
    }
    counts.failures += running_.size();
    counts.tests = results_.size() + running_.size();
    // Covers a run that ended before on_run_start as well as a failed first write. If the
    // declaration cannot be written, the rest is not attempted.
    if (!declared_ && !out_->write(declaration))
        return;
    // The process is ending: there is no one left to tell of an error.
    (void)write_document(counts, display_output_);
}

IoResult JunitFormatter::write_document(const Counts& counts, bool display_output) {
    // Set before the first write, so that it holds whichever way this method returns.
    written_ = true;
    // Written in pieces of the writer's size, a short document in one write: a case's output
    // goes into the document as it is transformed, never into a copy of the whole.
    ChunkedWriter doc(*out_);
    const auto write = [&doc](std::string_view piece) { doc.write(piece); };
    doc.write("<testsuites>");
    doc.write("<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"");
    doc.write(std::to_string(counts.failures));
    doc.write("\" tests=\"");
    doc.write(std::to_string(counts.tests));
    doc.write("\" skipped=\"");
    doc.write(std::to_string(counts.skipped));
    doc.write("\" >");

    for (const StoredResult& result : results_) {
        using Kind = TestOutcome::Kind;
        // An ignored case gets no element of its own; it shows only in the suite's counts.
        if (result.outcome.kind == Kind::Ignored) {
            continue;
        }

        JunitNames names = junit_names(result.test);
        std::string class_name = attribute(names.class_name);
        std::string case_name = attribute(names.case_name);
        if (result.outcome.kind == Kind::Benchmarked) {
            doc.write("<testcase classname=\"benchmark::" + class_name + "\" name=\"" + case_name +
                      "\" time=\"" + format_real(result.outcome.samples.sum_ns) + "\" />");
            continue;
        }

        // The start tag is left open here: the outcome decides whether it closes itself with "/>"
        // or takes children after ">".
        doc.write("<testcase classname=\"" + class_name + "\" name=\"" + case_name + "\" time=\"" +
                  format_seconds(result.duration) + "\"");
        // Uses result.output through the piecewise writer, and must be called only after the start
        // tag was closed with ">".
        auto system_out = [&] {
            doc.write("<system-out>");
            write_xml_cdata(result.output.view(), write);
            doc.write("</system-out>");
        };
        switch (result.outcome.kind) {
            case Kind::Passed:
                if (result.output.empty() || !display_output) {
                    doc.write("/>");
                    // Continues the loop over the results, not just the switch: the element has
                    // closed itself, and a "</testcase>" after it would break the document.
                    continue;
                }
                doc.write(">");
                system_out();
                break;
            case Kind::Failed:
            case Kind::FailedWithMessage:
                doc.write(">");
                if (result.outcome.kind == Kind::Failed) {
                    doc.write("<failure type=\"assert\"/>");
                } else {
                    doc.write("<failure message=\"" + attribute(result.outcome.message) +
                              "\" type=\"assert\"/>");
                }
                // A failed case shows its output whatever display_output says; that setting
                // matters only for passed ones.
                if (!result.output.empty()) {
                    system_out();
                }
                break;
            case Kind::TimeLimitExceeded:
                doc.write("><failure type=\"timeout\"/>");
                break;
            // Both were dealt with before the switch and do not get here.
            case Kind::Ignored:
            case Kind::Benchmarked:
                break;
        }
        doc.write("</testcase>");
    }
    // A case the ending cut short has no result, so no duration either.
    for (const Running& entry : running_) {
        doc.write("<testcase classname=\"" + attribute(entry.names.class_name) + "\" name=\"" +
                  attribute(entry.names.case_name) + "\" time=\"0\"><failure message=\"" +
                  std::string(interrupted_message) + "\" type=\"interrupted\"/></testcase>");
    }
    doc.write("<system-out/><system-err/></testsuite></testsuites>\n");
    // Gives up this formatter's share of the captured outputs, whether or not the write below
    // succeeds.
    results_.clear();

    // The writes above are not checked one by one; the error is taken from finish(), and the
    // stream is completed only if that succeeded.
    if (IoResult written = doc.finish(); !written)
        return written;
    return out_->complete();
}

}  // namespace intake::runner::formats
