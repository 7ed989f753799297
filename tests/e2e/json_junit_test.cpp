// The JSON event stream and the JUnit document as the built programs write them, read back
// with jq and xmllint.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/system_info.hpp"
#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "text/utf8.hpp"

namespace intake::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs the suite and sample runner programs with JSON or JUnit output and passes what they print
// to jq or xmllint, so that a parser independent of the writer judges it. Every run goes through
// run_unstable, which adds the gate and the path of the tool. JsonStream turns each event line
// into a row of text fields, and JunitDocument first validates the document and then queries it by
// XPath. Tests are skipped when the host lacks the parser. The three constants are the suite's
// case names, in the order a listing or a one-thread run gives them.
const std::string message_file = "message_file_body_accepted";
const std::string positional = "positional_mangled_body_rejected";
const std::string stdin_case = "stdin_body_accepted";

// A program of the host found in the usual places; empty when it is not installed there,
// and in a Windows build, which cannot drive the host's programs.
fs::path find_tool(const char* name) {
    if (platform::running_on_windows())
        return {};
    // The first match wins, so a copy in /usr/bin is taken before one in /usr/local/bin.
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        fs::path candidate = fs::path(dir) / name;
        // With an error code the check does not throw; a path that cannot be examined counts as
        // not found and the search goes on.
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return {};
}

// Runs a program with the experimental gate open.
RunResult run_unstable(const fs::path& program, std::vector<std::string> arguments,
                       EnvList env = {}) {
    // Put in front of the caller's arguments: {"--list"} becomes -Z unstable-options --list.
    arguments.insert(arguments.begin(), {"-Z", "unstable-options"});
    env.emplace_back("INTAKE_ENABLE_UNSTABLE", "1");
    // A test may name its own tool, as the failing runs do with the fake one. The real jex is
    // added only when the caller named none, so the variable is never listed twice by this
    // function.
    bool tool_named = false;
    for (const auto& [name, value] : env) {
        tool_named = tool_named || name == "INTAKE_BIN_jex";
    }
    if (!tool_named) {
        env.emplace_back("INTAKE_BIN_jex", path_to_utf8(jex_exe()));
    }
    return run_program(program, arguments, env);
}

// Splits at line feeds and drops them. "a\n\nb\n" gives "a", "" and "b": an empty line in the
// middle is kept, but the final line feed does not start another line. A carriage return would
// stay in its line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            // A last line without a line feed runs to the end of the text; the step below then
            // moves past the size and ends the loop.
            end = text.size();
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

class JsonStream : public ::testing::Test {
protected:
    void SetUp() override {
        jq_ = find_tool("jq");
        if (jq_.empty()) {
            // A skip in SetUp also keeps the test body from running, so events() can count on jq_
            // being set.
            GTEST_SKIP() << "jq is not available";
        }
    }

    // Each line of the stream as jq reads it, which must be exactly one object: the members
    // named, as text, "<absent>" for a member the line leaves out.
    std::vector<std::vector<std::string>> events(const std::string& stream,
                                                 const std::vector<std::string>& keys) {
        // A non-empty stream must end its last line, which lines_of() alone would not reveal.
        EXPECT_TRUE(stream.empty() || stream.back() == '\n') << stream;
        EXPECT_EQ(stream.find('\r'), std::string::npos) << stream;
        std::string picks;
        for (const auto& key : keys) {
            // A key is the tail of a jq expression, not just a member name: "name" becomes (.name)
            // and "exec_time | type" becomes (.exec_time | type). The parentheses keep a pipe
            // inside its own key, so it does not swallow the ones after it.
            picks += (picks.empty() ? "(." : ", (.") + key + ")";
        }
        // The -s option gathers all values of a line into one array, so length 1 means exactly one
        // value. Comparing with null, rather than using jq's // operator, keeps false as "false";
        // an explicit null does read as "<absent>". Anything but a single object raises an error,
        // which shows up in jq's exit code below.
        const std::string filter =
            "if length == 1 and (.[0] | type) == \"object\" then .[0] | [" + picks +
            "] | map(if . == null then \"<absent>\" else tostring end) | join(\"\\u001f\") "
            "else error(\"not one object\") end";
        std::vector<std::vector<std::string>> rows;
        for (const auto& line : lines_of(stream)) {
            // The -j option prints raw text without a line end, so the last field has nothing
            // stuck to it.
            RunResult parsed = run_program(jq_, {"-j", "-s", filter}, {}, line);
            EXPECT_EQ(parsed.exit_code(), 0u) << line << "\n" << parsed.err;
            std::vector<std::string> row;
            std::size_t at = 0;
            // Cuts at the separator and keeps empty fields, so positions match the keys. On the
            // last field end is npos and the huge count is cut off at the end of the text; even
            // empty output gives a row of one empty field.
            for (;;) {
                std::size_t end = parsed.out.find('\x1f', at);
                row.push_back(parsed.out.substr(at, end - at));
                if (end == std::string::npos) {
                    break;
                }
                at = end + 1;
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // type, event and name of every line, joined by spaces.
    std::vector<std::string> summary(const std::string& stream) {
        std::vector<std::string> rows;
        for (const auto& row : events(stream, {"type", "event", "name"})) {
            std::string text = row[0] + " " + row[1];
            // Suite lines carry no name and so come out as two words, such as "suite started".
            if (row[2] != "<absent>") {
                text += " " + row[2];
            }
            rows.push_back(text);
        }
        return rows;
    }

    fs::path jq_;
};

TEST_F(JsonStream, OneThreadAlternatesStartAndResult) {
    // A single thread fixes the order, so the whole sequence can be compared.
    RunResult run = run_unstable(suite_exe(), {"--format", "json", "--test-threads", "1"});
    EXPECT_EQ(run.exit_code(), 0u) << run.err;
    EXPECT_THAT(
        summary(run.out),
        ElementsAre("suite started", "test started " + message_file, "test ok " + message_file,
                    "test started " + positional, "test ok " + positional,
                    "test started " + stdin_case, "test ok " + stdin_case, "suite ok"));
    auto rows = events(run.out, {"test_count", "shuffle_seed"});
    EXPECT_THAT(rows.front(), ElementsAre("3", "<absent>"));
    // The time differs from run to run, so only its type is checked.
    rows = events(run.out,
                  {"passed", "failed", "ignored", "measured", "filtered_out", "exec_time | type"});
    EXPECT_THAT(rows.back(), ElementsAre("3", "0", "0", "0", "0", "number"));
}

TEST_F(JsonStream, SeveralThreadsStartEachCaseBeforeItsResult) {
    RunResult run = run_unstable(suite_exe(), {"--format", "json", "--test-threads", "3"});
    EXPECT_EQ(run.exit_code(), 0u) << run.err;
    std::vector<std::string> rows = summary(run.out);
    // Two suite lines plus a start and a result for each of three cases make 8. Fatal, because
    // front() and back() need rows.
    ASSERT_EQ(rows.size(), 8u) << run.out;
    EXPECT_EQ(rows.front(), "suite started");
    EXPECT_EQ(rows.back(), "suite ok");
    // The threads may interleave the cases in any way; the one fixed order is each case's start
    // before its own result.
    for (const auto& name : {message_file, positional, stdin_case}) {
        SCOPED_TRACE(name);
        auto started = std::find(rows.begin(), rows.end(), "test started " + name);
        auto result = std::find(rows.begin(), rows.end(), "test ok " + name);
        ASSERT_NE(started, rows.end());
        ASSERT_NE(result, rows.end());
        EXPECT_LT(started, result);
    }
}

TEST_F(JsonStream, FailingRunCarriesTheNoticeInStdout) {
    // Naming the fake tool here stops run_unstable from adding the real one.
    RunResult run =
        run_unstable(suite_exe(), {"--format", "json", "--exact", stdin_case},
                     {{"INTAKE_BIN_jex", path_to_utf8(fake_tool_exe())}, {"FAKE_TOOL_EXIT", "3"}});
    EXPECT_EQ(run.exit_code(), 101u) << run.err;
    EXPECT_THAT(summary(run.out), ElementsAre("suite started", "test started " + stdin_case,
                                              "test failed " + stdin_case, "suite failed"));
    auto rows = events(run.out, {"stdout", "message", "reason"});
    // Fatal, because rows[2], the line of the failed case, is read next.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_THAT(rows[2][0], HasSubstr("thread '" + stdin_case + "'"));
    EXPECT_THAT(rows[2][0], HasSubstr("panicked at "));
    // The notice is carried in stdout alone; the line has neither a message nor a reason.
    EXPECT_EQ(rows[2][1], "<absent>");
    EXPECT_EQ(rows[2][2], "<absent>");
    rows = events(run.out, {"passed", "failed", "filtered_out"});
    // One case was chosen out of three, so two are filtered out.
    EXPECT_THAT(rows.back(), ElementsAre("0", "1", "2"));
}

TEST_F(JsonStream, ListingGivesDiscoveryThreeCasesAndCompletion) {
    RunResult run = run_unstable(suite_exe(), {"--format", "json", "--list"});
    EXPECT_EQ(run.exit_code(), 0u) << run.err;
    EXPECT_THAT(summary(run.out), ElementsAre("suite discovery", "test discovered " + message_file,
                                              "test discovered " + positional,
                                              "test discovered " + stdin_case, "suite completed"));
    // Positions are tested by comparison so that edits to the suite's source do not break the
    // test. In "end_line >= .start_line" the second dot reads the same object. A missing number
    // would give "false", since jq orders null below numbers.
    auto rows = events(
        run.out, {"ignore", "ignore_message", "source_path | type", "source_path | length > 0",
                  "start_line > 0", "start_col > 0", "end_line >= .start_line", "end_col | type"});
    // Row 0 is the discovery line and row 4 the completion, so the cases are rows 1 to 3. The
    // expected "" means that ignore_message is present but empty, unlike "<absent>".
    for (std::size_t i = 1; i <= 3; ++i) {
        EXPECT_THAT(rows[i],
                    ElementsAre("false", "", "string", "true", "true", "true", "true", "number"))
            << lines_of(run.out)[i];
    }
    rows = events(run.out, {"tests", "benchmarks", "total", "ignored"});
    EXPECT_THAT(rows.back(), ElementsAre("3", "0", "3", "0"));
}

TEST_F(JsonStream, ZeroCasesGiveTwoLines) {
    RunResult run = run_unstable(suite_exe(), {"--format", "json", "--exact", "nothing"});
    // A filter that matches nothing is still a successful run.
    EXPECT_EQ(run.exit_code(), 0u) << run.err;
    EXPECT_THAT(summary(run.out), ElementsAre("suite started", "suite ok"));
    auto rows = events(run.out, {"test_count", "passed", "failed", "ignored", "measured",
                                 "filtered_out", "exec_time | type"});
    EXPECT_EQ(rows.front()[0], "0");
    // The case count is on the opening line only, and all three cases are counted as filtered out.
    EXPECT_THAT(rows.back(), ElementsAre("<absent>", "0", "0", "0", "0", "3", "number"));
}

// Whatever bytes the table holds, every line is UTF-8: each ill-formed sequence is U+FFFD,
// the well-formed rest stays as it was.
TEST_F(JsonStream, EveryLineIsUtf8WhateverBytesTheTableHolds) {
    // These three bytes are U+FFFD in UTF-8. In the name below, the well-formed pair C3 A9 must
    // come through next to it unchanged.
    const std::string r = "\xEF\xBF\xBD";
    const std::string name = "raw::name_" + r + "_\xC3\xA9";
    const EnvList raw = {{"SAMPLE_RAW_BYTES", "1"}};
    // Listing and running are both checked, since each writes names and messages from the table.
    RunResult listed =
        run_unstable(sample_runner_exe(), {"--format", "json", "--list", "raw::"}, raw);
    RunResult ran = run_unstable(sample_runner_exe(),
                                 {"--format", "json", "--test-threads", "1", "raw::"}, raw);
    EXPECT_EQ(listed.exit_code(), 0u) << listed.err;
    // The run fails because raw::path does not panic as expected, which puts its damaged source
    // path into a message.
    EXPECT_EQ(ran.exit_code(), 101u) << ran.err;
    for (const RunResult* run : {&listed, &ran}) {
        for (const std::string& line : lines_of(run->out)) {
            EXPECT_TRUE(text::is_valid_utf8(line)) << line;
        }
    }
    EXPECT_THAT(events(listed.out, {"name", "ignore_message", "source_path"}),
                ElementsAre(ElementsAre("<absent>", "<absent>", "<absent>"),
                            ElementsAre("raw::ignored", "not " + r + " now",
                                        "tests/fixtures/sample_runner.cpp"),
                            ElementsAre(name, "", "tests/fixtures/sample_runner.cpp"),
                            ElementsAre("raw::path", "", "tests/" + r + "/sample_runner.cpp"),
                            ElementsAre("<absent>", "<absent>", "<absent>")));
    const auto rows = events(ran.out, {"event", "name", "message"});
    // Looks for a whole row anywhere, so the test does not depend on where the results stand among
    // the other lines.
    const auto has_row = [&](const std::vector<std::string>& row) {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    };
    EXPECT_TRUE(has_row({"ignored", "raw::ignored", "not " + r + " now"})) << ran.out;
    EXPECT_TRUE(has_row({"ok", name, "<absent>"})) << ran.out;
    // The position within the source follows the colon, so only this beginning is compared.
    const std::string place =
        "test did not panic as expected at tests/" + r + "/sample_runner.cpp:";
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
        return row[0] == "failed" && row[1] == "raw::path" && row[2].starts_with(place);
    })) << ran.out;
}

class JunitDocument : public ::testing::Test {
protected:
    void SetUp() override {
        xmllint_ = find_tool("xmllint");
        if (xmllint_.empty()) {
            GTEST_SKIP() << "xmllint is not available";
        }
        schemas_ = source_dir() / ".." / "shared" / "junit";
    }

    // The document is one line, well-formed, and valid against both schemas (when the
    // folder with them is there).
    void expect_readable(const RunResult& run) {
        const std::string& document = run.out;
        // The first line feed must also be the last character. For an empty document both sides
        // are npos and agree, so it is the xmllint run below that fails it.
        EXPECT_EQ(document.find('\n'), document.size() - 1) << document;
        RunResult parsed = run_program(xmllint_, {"--noout", "-"}, {}, document);
        EXPECT_EQ(parsed.exit_code(), 0u) << parsed.err << document;
        std::error_code error;
        if (!fs::is_directory(schemas_, error)) {
            // This returns from the helper only: the calling test goes on with its XPath checks
            // and is reported as skipped unless one of them fails.
            GTEST_SKIP() << "no schemas at " << schemas_ << "; only well-formedness checked";
        }
        for (const char* schema : {"junit-10.xsd", "jenkins-junit.xsd"}) {
            RunResult valid =
                run_program(xmllint_, {"--noout", "--schema", path_to_utf8(schemas_ / schema), "-"},
                            {}, document);
            EXPECT_EQ(valid.exit_code(), 0u) << schema << "\n" << valid.err << document;
        }
    }

    // The string value of an XPath expression over the document.
    std::string xpath(const std::string& document, const std::string& expression) {
        RunResult result = run_program(xmllint_, {"--xpath", expression, "-"}, {}, document);
        std::string text = result.out;
        // xmllint ends its result with a line feed. Just one is removed, so a value that itself
        // ends in a line feed keeps it, which the odd output test relies on.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        // A failed query comes back as text, so the caller's comparison fails and shows the
        // reason.
        return result.exit_code() == 0 ? text : "xmllint failed: " + result.err;
    }

    fs::path xmllint_;
    fs::path schemas_;
};

TEST_F(JunitDocument, PassingRun) {
    RunResult run = run_unstable(suite_exe(), {"--format", "junit"});
    EXPECT_EQ(run.exit_code(), 0u) << run.err;
    expect_readable(run);
    EXPECT_EQ(xpath(run.out, "count(//testcase[@classname='integration'])"), "3");
    EXPECT_EQ(xpath(run.out, "string(/testsuites/testsuite/@failures)"), "0");
}

TEST_F(JunitDocument, FailingRun) {
    RunResult run =
        run_unstable(suite_exe(), {"--format", "junit"},
                     {{"INTAKE_BIN_jex", path_to_utf8(fake_tool_exe())}, {"FAKE_TOOL_EXIT", "3"}});
    EXPECT_EQ(run.exit_code(), 101u) << run.err;
    expect_readable(run);
    // No filter is given, so all three cases meet the fake tool, and all three fail.
    EXPECT_EQ(xpath(run.out, "count(//testcase/failure[@type='assert'])"), "3");
    EXPECT_THAT(xpath(run.out, "string(//testcase[@name='" + stdin_case + "']/system-out)"),
                HasSubstr("panicked at "));
}

TEST_F(JunitDocument, TimeLimitRun) {
    // The real tool is used here, so the cases would otherwise pass; the zero limits alone turn
    // them into failures.
    RunResult run = run_unstable(suite_exe(), {"--format", "junit", "--ensure-time"},
                                 {{"INTAKE_TIME_INTEGRATION", "0,0"}});
    EXPECT_EQ(run.exit_code(), 101u) << run.err;
    expect_readable(run);
    EXPECT_EQ(xpath(run.out, "count(//testcase/failure[@type='timeout'])"), "3");
    // A case that only ran too long has no panic notice to show, unlike those in the failing run.
    EXPECT_EQ(xpath(run.out, "count(//testcase/system-out)"), "0");
    EXPECT_EQ(xpath(run.out, "string(/testsuites/testsuite/@failures)"), "3");
}

TEST_F(JunitDocument, IgnoredCasesOnlyCount) {
    RunResult run = run_unstable(sample_runner_exe(), {"--format", "junit", "ignore::"});
    EXPECT_EQ(run.exit_code(), 0u) << run.err;
    expect_readable(run);
    // Ignored cases get no element of their own and appear only in the suite's counts below, where
    // tests includes them.
    EXPECT_EQ(xpath(run.out, "count(//testcase)"), "0");
    EXPECT_EQ(xpath(run.out, "string(/testsuites/testsuite/@skipped)"), "2");
    EXPECT_EQ(xpath(run.out, "string(/testsuites/testsuite/@tests)"), "2");
}

TEST_F(JunitDocument, MarkupAndControlCharactersStayReadable) {
    // The four filters together select six cases, some expected to fail, and --show-output brings
    // in the output of those that pass.
    RunResult run = run_unstable(sample_runner_exe(),
                                 {"--format", "junit", "--show-output", "fail::markup_message",
                                  "fail::odd_output", "odd::", "expect::text_mismatch"});
    EXPECT_EQ(run.exit_code(), 101u) << run.err;
    expect_readable(run);
    EXPECT_EQ(xpath(run.out, "count(//testcase)"), "6");
    // The name holds a double quote, so the XPath literal is in single quotes.
    EXPECT_EQ(xpath(run.out, "count(//testcase[@name='odd::markup_&_<_\"_name'])"), "1");
    // An XML reader turns a raw line feed in an attribute into a space, so these line feeds
    // survive only if they are written as character references.
    EXPECT_EQ(xpath(run.out, "string(//testcase[@name='expect::text_mismatch']/failure/@message)"),
              "panic did not contain expected string\n"
              "      panic message: \"only hay \\\"here\\\"\\nand there\"\n"
              " expected substring: \"needle\"");
    EXPECT_THAT(xpath(run.out, "string(//testcase[@name='fail::markup_message']/system-out)"),
                HasSubstr("bad & <worse> \"quoted\" 'single'\nsecond line"));
    const std::string shown = "esc \\u{1b}[31mred\\u{1b}[0m, nul \\u{0} and ]]> end\n";
    EXPECT_THAT(xpath(run.out, "string(//testcase[@name='fail::odd_output']/system-out)"),
                HasSubstr(shown));
    // This case passes, so its output stands alone and is compared in full; the failing case above
    // is only searched for it.
    EXPECT_EQ(xpath(run.out, "string(//testcase[@name='odd::prints_odd_output']/system-out)"),
              shown);
    // Here the module path goes into classname and only the last part into name, while the odd::
    // cases above keep the whole path in name.
    EXPECT_EQ(xpath(run.out, "string(//testcase[@name='name']/@classname)"), "odd::unit::nested");
}

}  // namespace
}  // namespace intake::test
