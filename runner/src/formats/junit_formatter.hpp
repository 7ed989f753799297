#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/terminal/output_stream.hpp"
#include "model/report_formatter.hpp"

namespace intake::runner::formats {

// How a case is shown to build servers: the class it belongs to and its own name.
struct JunitNames {
    std::string class_name;
    std::string case_name;
};

// Integration: "integration" and the whole name; Unknown: "unknown" and the whole name.
// Unit: the name split at "::", the last segment is the case and the others, joined again,
// the class; a name of one segment belongs to the class "suite", the top level.
// Doc: the name split at " - ", both parts trimmed. A name without " - " is the case of the
// class "doc", trimmed; a name with several is split at the first, since the part before it
// is the source file and the item after it may itself hold " - ".
JunitNames junit_names(const TestCase& test);

// The XML report: the declaration when the run starts, the rest of the document on one line
// when it finishes, from the results stored meanwhile (the outputs shared, not copied). It takes
// no part in listing: listing in this format is the pretty listing. When the process ends before
// the run finished, the document is completed all the same: the finished cases as usual, and
// each case still running as failed with the type "interrupted", the suite's counts agreeing
// with the cases shown.
class JunitFormatter final : public ReportFormatter {
public:
    explicit JunitFormatter(std::unique_ptr<OutputStream> out);

    IoResult on_run_start(const RunStart& event) override;
    IoResult on_test_start(const TestStart& event) override;
    IoResult on_result(const TestResult& event) override;
    platform::Result<bool> on_run_finish(const RunFinish& event) override;
    void on_process_ending() override;

private:
    struct Counts {
        std::uint64_t failures = 0;
        std::uint64_t tests = 0;
        std::uint64_t skipped = 0;
    };
    // A case started and not yet reported; the pointer tells it apart, and is never followed.
    struct Running {
        const TestCase* test;
        JunitNames names;
    };

    struct StoredResult {
        TestCase test;
        TestOutcome outcome;
        Duration duration{};
        CapturedOutput output;
    };

    // Everything after the declaration, from the stored results and the cases still running.
    IoResult write_document(const Counts& counts, bool display_output);

    std::unique_ptr<OutputStream> out_;
    std::vector<StoredResult> results_;
    std::vector<Running> running_;
    bool declared_ = false;
    bool written_ = false;
    // As the run's results tell it, for a document the ending completes.
    bool display_output_ = false;
};

}  // namespace intake::runner::formats
