/*
 * Compares JUnit XML reports at three levels: the text helpers for escaping and naming, the exact
 * bytes a formatter writes, and what xmllint reads back from a document full of awkward text. A
 * typical fixture run is start, one result per case, then finish or on_process_ending, with the
 * tally raised after each result. The formatter writes the declaration at the start and holds the
 * cases back until the run or the process ends. Expected documents are therefore put together
 * whole, from suite_start, the case elements and suite_end.
 */
#include "formats/junit_formatter.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/make_formatter.hpp"
#include "formats/terminal/color_terminal.hpp"
#include "formats/xml_text.hpp"
#include "platform/testing/system_info.hpp"

namespace intake::runner::formats {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Written alone by on_run_start, so it is compared both by itself and as the head of a document.
// No line break follows it.
constexpr std::string_view declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
// Carries the single line feed of a document, at its very end.
// HostileTextsKeepTheDocumentReadableAndValid relies on that.
constexpr std::string_view suite_end = "<system-out/><system-err/></testsuite></testsuites>\n";

// The outcomes are handed to the formatter directly, so the result of the body plays no part. With
// the default kind, the class name is the fixed text "integration" and the name is shown unsplit,
// which keeps the expected elements simple.
TestCase make_case(std::string name, TestKind kind = TestKind::Integration) {
    TestCase test;
    test.name = std::move(name);
    test.kind = kind;
    test.body = TestBody([] { return 0; });
    return test;
}

// The errors attribute is fixed at 0 because a time-out counts as a failure too: in
// TimesAndOutcomes two failed cases and one over its time limit give failures="3". The space
// before the closing bracket belongs to the format, since documents are compared byte for byte.
std::string suite_start(int failures, int tests, int skipped) {
    return std::string(declaration) +
           R"(<testsuites><testsuite name="test" package="test" id="0" errors="0" failures=")" +
           std::to_string(failures) + R"(" tests=")" + std::to_string(tests) + R"(" skipped=")" +
           std::to_string(skipped) + R"(" >)";
}

// Fails on write but not on flush, so a BrokenPipe seen by a test shows that the result of a write
// was passed on.
class FailingStream final : public OutputStream {
public:
    IoResult write(std::string_view) override {
        return Unexpected(platform::Error::custom(platform::ErrorKind::BrokenPipe, "pipe closed"));
    }
    IoResult flush() override { return {}; }
};

// A formatter over memory, with the tally that a run would keep beside it.
struct JunitFixture : ::testing::Test {
    // Not owned. It points at the stream held by the formatter, so it may be used only while the
    // formatter lives.
    MemoryStream* memory = nullptr;
    std::unique_ptr<ReportFormatter> formatter;
    RunTally tally;

    void SetUp() override {
        auto stream = std::make_unique<MemoryStream>();
        // Taken before the move below, after which the unique_ptr is empty.
        memory = stream.get();
        formatter = std::make_unique<JunitFormatter>(std::move(stream));
    }
    // Sets the total in the tally and in the start event together, so that the two agree. A failed
    // ASSERT here leaves only this helper, and the calling test goes on.
    void start(std::size_t total) {
        tally.total = total;
        ASSERT_TRUE(formatter->on_run_start({total, std::nullopt}).has_value());
    }
    // The formatter sees the tally as it stood before this case, and the count is raised
    // afterwards. Without a duration the case shows time="0", and with empty output it gets no
    // system-out element.
    void result(const TestCase& test, const TestOutcome& outcome,
                std::optional<Duration> duration = {}, std::string_view output = {}) {
        ASSERT_TRUE(formatter->on_result({test, outcome, duration, CapturedOutput(output), tally})
                        .has_value());
        // Failures with or without a message and exceeded time limits all land in the default
        // branch and count as failed. A benchmark counts as measured, so it does not turn the run
        // into a failure.
        switch (outcome.kind) {
            case TestOutcome::Kind::Passed:
                ++tally.passed;
                break;
            case TestOutcome::Kind::Ignored:
                ++tally.ignored;
                break;
            case TestOutcome::Kind::Benchmarked:
                ++tally.measured;
                break;
            default:
                ++tally.failed;
                break;
        }
    }
    // Returns all text written so far, not just what this call added. The value expected from the
    // formatter is true when nothing failed, whatever was ignored or measured.
    std::string finish() {
        auto finished = formatter->on_run_finish({tally});
        EXPECT_TRUE(finished.has_value());
        // EXPECT_TRUE does not stop the function, and an ASSERT cannot be used where a string is
        // returned, so the value is read only if there is one.
        if (finished.has_value()) {
            EXPECT_EQ(finished.value(), tally.failed == 0);
        }
        return memory->text();
    }
};

// Goes through make_formatter instead of the constructor, with a terminal wrapped around the
// memory stream. The start and time-out events leave no trace in the document. The failed case
// shows its output "boom" although no output was asked for, the passed case's "hi" is left out,
// and the ignored case appears only in the skipped count.
TEST(JunitFormatter, ReproducesTheExampleDocument) {
    auto stream = std::make_unique<MemoryStream>();
    // The move below hands over the pointer, not the object, so this reference stays good as long
    // as the formatter keeps the stream.
    const MemoryStream& memory = *stream;
    FormatContext context;
    context.use_color = true;  // the document never colours, whatever it is told
    auto formatter = make_formatter(ReportFormat::Junit, context,
                                    std::make_unique<PlainTerminal>(std::move(stream)));
    RunTally tally;
    tally.total = 3;

    ASSERT_TRUE(formatter->on_run_start({3, std::nullopt}).has_value());
    EXPECT_EQ(memory.text(), declaration);
    TestCase stdin_case = make_case("stdin_body_accepted");
    TestCase mangled = make_case("positional_mangled_body_rejected");
    TestCase message_file = make_case("message_file_body_accepted");
    message_file.ignore = true;
    ASSERT_TRUE(formatter->on_test_start({stdin_case}).has_value());
    ASSERT_TRUE(formatter->on_timeout({stdin_case}).has_value());
    ASSERT_TRUE(
        formatter->on_result({stdin_case, TestOutcome::passed(), {}, CapturedOutput("hi\n"), tally})
            .has_value());
    tally.passed = 1;
    ASSERT_TRUE(formatter->on_test_start({mangled}).has_value());
    ASSERT_TRUE(
        formatter->on_result({mangled, TestOutcome::failed(), {}, CapturedOutput("boom\n"), tally})
            .has_value());
    tally.failed = 1;
    ASSERT_TRUE(
        formatter->on_result({message_file, TestOutcome::ignored(), {}, {}, tally}).has_value());
    tally.ignored = 1;
    // Nothing of a case shows before the run finishes.
    EXPECT_EQ(memory.text(), declaration);

    auto finished = formatter->on_run_finish({tally});
    ASSERT_TRUE(finished.has_value());
    EXPECT_FALSE(finished.value());
    EXPECT_EQ(
        memory.text(),
        std::string(declaration) +
            "<testsuites>"
            R"(<testsuite name="test" package="test" id="0" errors="0" failures="1" tests="3" skipped="1" >)"
            R"(<testcase classname="integration" name="stdin_body_accepted" time="0"/>)"
            R"(<testcase classname="integration" name="positional_mangled_body_rejected" time="0">)"
            R"(<failure type="assert"/>)"
            "<system-out><![CDATA[boom]]>&#xA;<![CDATA[]]></system-out>"
            "</testcase>"
            "<system-out/><system-err/></testsuite></testsuites>\n");
}

// Line feeds are taken out of the CDATA sections and written as references. A section is closed
// before a run of them and opened after it, even if it stays empty: "\n\n" gives an empty section,
// two references and another empty section. The text "]]>" would end a section early, so it is
// split after "]]" over two sections. A carriage return stays inside its section.
TEST(XmlText, CharacterData) {
    struct Case {
        std::string text;
        std::string data;
    };
    const Case cases[] = {
        {"boom\n", "<![CDATA[boom]]>&#xA;<![CDATA[]]>"},
        {"x\ny", "<![CDATA[x]]>&#xA;<![CDATA[y]]>"},
        {"\n\n", "<![CDATA[]]>&#xA;&#xA;<![CDATA[]]>"},
        {"\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
        {"a\n\n\nb", "<![CDATA[a]]>&#xA;&#xA;&#xA;<![CDATA[b]]>"},
        {"", "<![CDATA[]]>"},
        {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"<?xml version", "<![CDATA[<]]><![CDATA[?xml version]]>"},
        {"]]>\n", "<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[]]>"},
        {"a\r\nb", "<![CDATA[a\r]]>&#xA;<![CDATA[b]]>"},
        // The output's own text stays whole, even where it looks like a section opener.
        {"<![CDATA[\nz", "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[z]]>"},
        {"\x1b[31mred\x1b[0m", "<![CDATA[\\u{1b}[31mred\\u{1b}[0m]]>"},
        {std::string("a\0b", 3), "<![CDATA[a\\u{0}b]]>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(xml_cdata(c.text), c.data);
    }
}

// Line feed, tab and carriage return become references because an XML parser turns the raw
// characters in an attribute into spaces. The single quote may stay, since the value is written
// between double quotes. The byte 7f and the two bytes of the accented letter pass through
// unchanged.
TEST(XmlText, AttributeValues) {
    EXPECT_EQ(xml_attribute_value("stdin_body_accepted"), "stdin_body_accepted");
    EXPECT_EQ(xml_attribute_value("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");
    EXPECT_EQ(xml_attribute_value("one\ntwo\tthree\r"), "one&#xA;two&#x9;three&#xD;");
    EXPECT_EQ(xml_attribute_value("\x1b[1m\x7f"), "\\u{1b}[1m\x7f");
    EXPECT_EQ(xml_attribute_value("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(XmlText, ControlsXmlCannotCarryGetVisibleStandIns) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // The zero byte needs an explicit length, because a string built from a plain literal ends
    // there. The literal with U+FFFE is cut in two because a hex escape takes in all hex digits
    // that follow, and "b" is one.
    const Case cases[] = {
        {std::string("\0", 1), "\\u{0}"},
        {"\x01\x08\x0b\x0c\x1f", "\\u{1}\\u{8}\\u{b}\\u{c}\\u{1f}"},
        {"\t\n\r", "\t\n\r"},
        {"\x7f\xC2\x85", "\x7f\xC2\x85"},
        {"a\xEF\xBF\xBE"
         "b\xEF\xBF\xBF",
         "a\\u{fffe}b\\u{ffff}"},
        {"\xEF\xBF\xBD\xEF\xBF", "\xEF\xBF\xBD\xEF\xBF"},
        {"plain text", "plain text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(substitute_xml_controls(c.text), c.shown);
    }
}

// Unit names are split at the last "::", so parser::tokens::splits_words gives the class
// parser::tokens; without a "::" the class is "suite". Doc names are split at the first " - " and
// both parts are trimmed, so a later dash stays in the case name; without a dash the class is
// "doc". Integration and unknown names are never split.
TEST(JunitNamesTest, ClassAndCaseNamePerKind) {
    struct Case {
        std::string name;
        TestKind kind;
        std::string class_name;
        std::string case_name;
    };
    const Case cases[] = {
        {"stdin_body_accepted", TestKind::Integration, "integration", "stdin_body_accepted"},
        {"a::b", TestKind::Integration, "integration", "a::b"},
        {"x::y", TestKind::Unknown, "unknown", "x::y"},
        {"parser::tokens::splits_words", TestKind::Unit, "parser::tokens", "splits_words"},
        {"outer::inner", TestKind::Unit, "outer", "inner"},
        {"top_level", TestKind::Unit, "suite", "top_level"},
        {"src/lib.cpp - parse (line 12)", TestKind::Doc, "src/lib.cpp", "parse (line 12)"},
        {"  a.cpp  -  item  ", TestKind::Doc, "a.cpp", "item"},
        {"  lonely example ", TestKind::Doc, "doc", "lonely example"},
        {"a.cpp - x - y (line 3)", TestKind::Doc, "a.cpp", "x - y (line 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JunitNames names = junit_names(make_case(c.name, c.kind));
        EXPECT_EQ(names.class_name, c.class_name);
        EXPECT_EQ(names.case_name, c.case_name);
    }
}

// A run without cases still writes a complete suite element and counts as a success.
TEST_F(JunitFixture, ZeroCases) {
    start(0);
    EXPECT_EQ(finish(), suite_start(0, 0, 0) + std::string(suite_end));
}

// Durations are shown in seconds without trailing zeros: 250ms is 0.25, 2s is 2 and 1ms is 0.001.
// The case over its time limit loses its output even though display_output is set, while the
// failed case "expected" keeps "out".
TEST_F(JunitFixture, TimesAndOutcomes) {
    start(6);
    tally.display_output = true;
    result(make_case("quarter"), TestOutcome::passed(), 250ms, "a\nb");
    result(make_case("two"), TestOutcome::failed(), 2s, "");
    result(make_case("slow"), TestOutcome::time_limit_exceeded(), 1500ms, "printed anyway\n");
    result(make_case("silent"), TestOutcome::passed(), 1ms, "");
    result(make_case("expected"),
           TestOutcome::failed_with_message("panic did not contain expected string\n"
                                            "      panic message: \"a & <b>\"\n"
                                            " expected substring: \"c\""),
           {}, "out");
    // The sum reaches the time attribute unscaled, as 1234.5, unlike the durations. A benchmark
    // also gets "benchmark::" in front of its class name, and its output "x" is not shown.
    BenchSamples samples;
    samples.sum_ns = 1234.5;
    result(make_case("bench", TestKind::Unit), TestOutcome::benchmarked(samples), {}, "x");
    EXPECT_EQ(
        finish(),
        suite_start(3, 6, 0) +
            R"(<testcase classname="integration" name="quarter" time="0.25"><system-out><![CDATA[a]]>&#xA;<![CDATA[b]]></system-out></testcase>)"
            R"(<testcase classname="integration" name="two" time="2"><failure type="assert"/></testcase>)"
            R"(<testcase classname="integration" name="slow" time="1.5"><failure type="timeout"/></testcase>)"
            R"(<testcase classname="integration" name="silent" time="0.001"/>)"
            R"(<testcase classname="integration" name="expected" time="0">)"
            R"(<failure message="panic did not contain expected string&#xA;      panic message: &quot;a &amp; &lt;b&gt;&quot;&#xA; expected substring: &quot;c&quot;" type="assert"/>)"
            R"(<system-out><![CDATA[out]]></system-out></testcase>)"
            R"(<testcase classname="benchmark::suite" name="bench" time="1234.5" />)" +
            std::string(suite_end));
}

// display_output keeps its default here, so "hello" is dropped. A failed case would show its
// output under the same setting, as the example document does.
TEST_F(JunitFixture, PassedOutputOnlyWhenAsked) {
    start(1);
    result(make_case("chatty"), TestOutcome::passed(), {}, "hello\n");
    EXPECT_EQ(finish(), suite_start(0, 1, 0) +
                            R"(<testcase classname="integration" name="chatty" time="0"/>)" +
                            std::string(suite_end));
}

// Ignored cases count in both tests and skipped but get no element, so three of them leave the
// suite empty.
TEST_F(JunitFixture, AllIgnored) {
    start(3);
    for (const char* name : {"a", "b", "c"}) {
        result(make_case(name), TestOutcome::ignored());
    }
    EXPECT_EQ(finish(), suite_start(0, 3, 3) + std::string(suite_end));
}

// Finishing twice shows that the stored cases are let go once written. Cutting the second text at
// the length of the first works because the memory stream keeps what it already holds.
TEST_F(JunitFixture, ResultsAreDroppedOnceWritten) {
    start(1);
    result(make_case("once"), TestOutcome::passed());
    std::string first = finish();
    EXPECT_NE(first.find("name=\"once\""), std::string::npos);
    std::string second = finish().substr(first.size());
    EXPECT_EQ(second.find("<testcase"), std::string::npos);
}

// Given to a case that has started but has no result when the process ends. Its type sets it apart
// from "assert" and "timeout".
constexpr std::string_view interrupted =
    R"(<failure message="the run was interrupted before the case ended" type="interrupted"/>)";

// The process ends while two cases still run: the finished ones as usual (output shown as the
// run asks), the running ones failed as interrupted, in the order they started, and counts of
// the cases shown. A case not yet started is not shown.
TEST_F(JunitFixture, AnEndingCompletesTheDocumentWithTheRunningCases) {
    start(6);
    tally.display_output = true;
    const TestCase passed = make_case("passed");
    const TestCase failed = make_case("failed");
    const TestCase ignored = make_case("ignored");
    const TestCase first_running = make_case("first_running");
    const TestCase second_running = make_case("mod::second_running", TestKind::Unit);
    // second_running starts before first_running, against the order of declaration, so the
    // expected document can only match if the start order is followed.
    for (const TestCase* test : {&passed, &second_running, &failed, &ignored, &first_running}) {
        ASSERT_TRUE(formatter->on_test_start({*test}).has_value());
    }
    result(passed, TestOutcome::passed(), 250ms, "out");
    result(ignored, TestOutcome::ignored());
    result(failed, TestOutcome::failed_with_message("why"));
    // Takes no tally, unlike on_run_finish, so the counts have to come from what the earlier
    // events left in the formatter.
    formatter->on_process_ending();
    // The failed case and the two running ones make 3 failures. The tests count is 5, for the
    // cases that started, and not the announced 6; the ignored case is among the 5 although it has
    // no element.
    const std::string document =
        suite_start(3, 5, 1) +
        R"(<testcase classname="integration" name="passed" time="0.25"><system-out><![CDATA[out]]></system-out></testcase>)"
        R"(<testcase classname="integration" name="failed" time="0"><failure message="why" type="assert"/></testcase>)"
        R"(<testcase classname="mod" name="second_running" time="0">)" +
        std::string(interrupted) + "</testcase>" +
        R"(<testcase classname="integration" name="first_running" time="0">)" +
        std::string(interrupted) + "</testcase>" + std::string(suite_end);
    EXPECT_EQ(memory->text(), document);
    formatter->on_process_ending();
    EXPECT_EQ(memory->text(), document) << "a second ending adds nothing";
}

TEST_F(JunitFixture, AnEndingBeforeTheStartWritesAWholeEmptyDocument) {
    // No start event came first, so the ending has to write the declaration itself.
    formatter->on_process_ending();
    EXPECT_EQ(memory->text(), suite_start(0, 0, 0) + std::string(suite_end));
}

// A finished run's document is final, also when cases were still running at its end (a
// fail-fast stop abandons them): they are not shown, and an ending adds nothing.
TEST_F(JunitFixture, AnEndingAfterTheFinishAddsNothing) {
    start(2);
    const TestCase failed = make_case("failed");
    const TestCase abandoned = make_case("abandoned");
    ASSERT_TRUE(formatter->on_test_start({failed}).has_value());
    ASSERT_TRUE(formatter->on_test_start({abandoned}).has_value());
    result(failed, TestOutcome::failed());
    const std::string document = finish();
    // After a regular finish the tests count is the announced total of 2, so the abandoned case is
    // counted although it has no element. An ending without a finish counts only the cases that
    // started.
    EXPECT_EQ(document, suite_start(1, 2, 0) +
                            R"(<testcase classname="integration" name="failed" time="0">)"
                            R"(<failure type="assert"/></testcase>)" +
                            std::string(suite_end));
    formatter->on_process_ending();
    EXPECT_EQ(memory->text(), document);
}

// Records what reaches it: the number of bytes of each write, and the completion.
class RecordingStream final : public OutputStream {
public:
    explicit RecordingStream(std::vector<std::string>& events) : events_(events) {}
    IoResult write(std::string_view text) override {
        events_.push_back("write " + std::to_string(text.size()));
        return {};
    }
    IoResult flush() override { return {}; }
    IoResult complete() override {
        events_.push_back("complete");
        return {};
    }

private:
    // Owned by the test, because the stream itself disappears into the formatter. The vector must
    // outlive the stream, so the test declares it before the formatter.
    std::vector<std::string>& events_;
};

// The stream learns that the document is whole after its last byte, once, however the
// document ends.
TEST(JunitFormatter, TheStreamIsCompletedAfterTheWholeDocument) {
    for (const bool interrupted_run : {false, true}) {
        std::vector<std::string> events;
        JunitFormatter formatter{std::make_unique<RecordingStream>(events)};
        RunTally tally;
        ASSERT_TRUE(formatter.on_run_start({0, std::nullopt}).has_value());
        if (interrupted_run) {
            formatter.on_process_ending();
        } else {
            ASSERT_TRUE(formatter.on_run_finish({tally}).has_value());
        }
        formatter.on_process_ending();
        // An ASSERT, because the indexing below would run past the end of a shorter list.
        ASSERT_EQ(events.size(), 3u) << interrupted_run;
        EXPECT_EQ(events[0], "write " + std::to_string(declaration.size()));
        EXPECT_EQ(events[2], "complete");
    }
}

// The finish is still called after the failed start. It returns the write error in place of a
// verdict, so a caller can tell a broken report from a failed run.
TEST(JunitFormatter, WriteErrorsReachTheCaller) {
    JunitFormatter formatter{std::make_unique<FailingStream>()};
    RunTally tally;
    EXPECT_FALSE(formatter.on_run_start({0, std::nullopt}).has_value());
    auto finished = formatter.on_run_finish({tally});
    ASSERT_FALSE(finished.has_value());
    EXPECT_EQ(finished.error().kind, platform::ErrorKind::BrokenPipe);
}

// Checking documents with xmllint: well-formedness, both schemas, and what a reader gets back.
class XmlChecker {
public:
    // A Windows build cannot drive the host's xmllint.
    static bool available() {
        // The static local runs the probe once per process. The Windows test comes first, so the
        // shell command with /dev/null is not started there.
        static const bool found = !platform::running_on_windows() &&
                                  std::system("xmllint --version > /dev/null 2>&1") == 0;
        return found;
    }
    // Lies outside the source directory and may be absent, so the caller looks for it before using
    // a schema.
    static fs::path schema_dir() { return fs::path(INTAKE_SOURCE_DIR) / ".." / "shared" / "junit"; }

    explicit XmlChecker(const std::string& document) {
        std::random_device random;
        // The random number keeps test processes that run side by side out of each other's
        // directories.
        dir_ = fs::temp_directory_path() / ("junit_test_" + std::to_string(random()));
        fs::create_directories(dir_);
        // The temporary stream is closed at the end of this statement, so the document is on disk
        // before xmllint starts. Binary mode keeps the bytes as they were formatted.
        std::ofstream(file(), std::ios::binary) << document;
    }
    ~XmlChecker() {
        std::error_code ignored;
        // The overload with an error code reports a failed removal without throwing, which matters
        // in a destructor.
        fs::remove_all(dir_, ignored);
    }

    // The exit status of xmllint with these options over the document; its messages are kept
    // for the failure report.
    int check(const std::string& options) {
        // The options enter the command as they are, so a caller has to quote any path in them, as
        // the schema check does.
        return std::system(("xmllint --noout " + options + " " + quoted(file()) + " 2> " +
                            quoted(dir_ / "errors.txt"))
                               .c_str());
    }
    // Holds the messages of the latest check only, since each check writes the file anew.
    std::string errors() const { return read(dir_ / "errors.txt"); }

    // The string value of an XPath expression, as a reader of the document sees it.
    std::string xpath(const std::string& expression) {
        fs::path out = dir_ / "xpath.txt";
        // The shell gets the expression in single quotes, so it must not contain one itself. Error
        // output goes to the same file, so after a failure the returned text says what went wrong.
        int status = std::system(("xmllint --xpath '" + expression + "' " + quoted(file()) + " > " +
                                  quoted(out) + " 2>&1")
                                     .c_str());
        std::string text = read(out);
        if (status != 0) {
            return "xmllint failed: " + text;
        }
        // Removes just the one line feed that xmllint adds after the value. A text that ends with
        // its own, such as shown_output, keeps it.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }

private:
    fs::path file() const { return dir_ / "report.xml"; }
    static std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

TEST_F(JunitFixture, HostileTextsKeepTheDocumentReadableAndValid) {
    if (!XmlChecker::available()) {
        GTEST_SKIP() << "xmllint is not available";
    }

    start(5);
    tally.display_output = true;
    const std::string hostile_name = "a&b<c>\"d\"\ne\tf";
    const std::string message = "did not contain \"x & <y>\"\n\x1b[31m";
    // The s suffix keeps the length of the literal, so the zero byte inside does not end the text.
    // The byte FF is not valid UTF-8, and EF BF BF is U+FFFF.
    const std::string output = "\x1b[31mred\x1b[0m \0 ]]> <?xml ?> <![CDATA[\n"s +
                               "bad \xFF utf-8, \xEF\xBF\xBF and \xC3\xA9\n";
    result(make_case(hostile_name), TestOutcome::failed_with_message(message), 250ms, output);
    result(make_case("mod::" + hostile_name, TestKind::Unit), TestOutcome::passed(), 1s, output);
    result(make_case(hostile_name + " - x", TestKind::Doc), TestOutcome::failed(), {}, output);
    result(make_case("late"), TestOutcome::time_limit_exceeded(), 2s, output);
    result(make_case("skipped"), TestOutcome::ignored());
    std::string document = finish();
    // The first line feed is also the last character, so it is the only one; those in the names,
    // messages and output must have become references.
    EXPECT_EQ(document.find('\n'), document.size() - 1) << "the document is one line";

    // XPath counts from 1 in the order of the result calls above, so testcase[2] is the unit case
    // and testcase[3] the doc case.
    XmlChecker checker(document);
    ASSERT_EQ(checker.check(""), 0) << checker.errors() << document;

    // A reader gets every text back, with only the controls XML cannot carry substituted.
    const std::string shown_output =
        "\\u{1b}[31mred\\u{1b}[0m \\u{0} ]]> <?xml ?> <![CDATA[\n"
        "bad \xEF\xBF\xBD utf-8, \\u{ffff} and \xC3\xA9\n";
    // Attribute values come back with line feed and tab, since they were written as
    // references.
    EXPECT_EQ(checker.xpath("string(//testcase[1]/@name)"), hostile_name);
    EXPECT_EQ(checker.xpath("string(//testcase[1]/failure/@message)"),
              "did not contain \"x & <y>\"\n\\u{1b}[31m");
    // The invalid byte comes back as U+FFFD, while the escape, the zero byte and U+FFFF come back
    // spelled out. The "]]>" arrives in one piece although it was written across two sections.
    EXPECT_EQ(checker.xpath("string(//testcase[1]/system-out)"), shown_output);
    EXPECT_EQ(checker.xpath("string(//testcase[2]/@classname)"), "mod");
    EXPECT_EQ(checker.xpath("string(//testcase[2]/system-out)"), shown_output);
    EXPECT_EQ(checker.xpath("string(//testcase[3]/@classname)"), "a&b<c>\"d\"\ne\tf");
    // Four of the five results, because the ignored case has no element.
    EXPECT_EQ(checker.xpath("count(//testcase)"), "4");

    fs::path schemas = XmlChecker::schema_dir();
    // Skips only the schema checks. The expectations above have run by now, and their failures
    // still count.
    if (!fs::exists(schemas)) {
        GTEST_SKIP() << "no schemas at " << schemas;
    }
    for (const char* schema : {"junit-10.xsd", "jenkins-junit.xsd"}) {
        SCOPED_TRACE(schema);
        EXPECT_EQ(checker.check("--schema \"" + (schemas / schema).string() + "\""), 0)
            << checker.errors();
    }
}

}  // namespace
}  // namespace intake::runner::formats
