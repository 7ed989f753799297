// A case's output on its way from a failing step to the report, in every format: the bytes
// arrive exactly as before, and nothing on the way makes a copy of them. A copy is seen as an
// allocation of a large block through operator new, which this program counts; the blocks
// that hold the output itself are made with malloc and do not count.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "formats/chunked_writer.hpp"
#include "formats/make_formatter.hpp"
#include "formats/terminal/color_terminal.hpp"
#include "formats/xml_text.hpp"
#include "intake/runner/failure.hpp"
#include "run/case_runner.hpp"
#include "suite/tool_invocation.hpp"
#include "text/json_escape.hpp"
#include "text/utf8.hpp"

namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> largest_block{0};

}  // namespace

// GCC takes these for a mismatch of new and free; they are the pair they replace.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

void* allocate(std::size_t size) noexcept {
    if (watching.load(std::memory_order_relaxed)) {
        std::size_t seen = largest_block.load(std::memory_order_relaxed);
        while (size > seen && !largest_block.compare_exchange_weak(seen, size)) {
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// Each form that gives out a block has its partner here, so that every block goes back to the
// allocator it came from.
void* operator new(std::size_t size) {
    if (void* block = allocate(size))
        return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

namespace intake::runner::formats {
namespace {

constexpr std::size_t mib = std::size_t{1} << 20;

// The largest block operator new gave out while the scope lived.
class LargestBlock {
public:
    LargestBlock() {
        largest_block = 0;
        watching = true;
    }
    ~LargestBlock() { watching = false; }
    std::size_t size() const { return largest_block; }
};

// Sixteen MiB of what tools print: lines, colours, bytes that are no UTF-8, quotes and the
// sequences that XML character data must split.
std::string tool_output() {
    const std::string line = "out \x1b[31mred\x1b[0m ]]> <? \"q\" \\ \t \xFF\xC3 done\n";
    std::string out;
    while (out.size() < 16 * mib)
        out += line;
    return out;
}

// A stream that keeps every write in a block reserved beforehand, so that keeping them
// allocates nothing.
class KeepingStream final : public OutputStream {
public:
    KeepingStream(std::string& text, std::size_t& writes) : text_(text), writes_(writes) {}
    IoResult write(std::string_view text) override {
        text_.append(text);
        ++writes_;
        return {};
    }
    IoResult flush() override { return {}; }

private:
    std::string& text_;
    std::size_t& writes_;
};

class FailingStream final : public OutputStream {
public:
    explicit FailingStream(std::size_t& writes) : writes_(writes) {}
    IoResult write(std::string_view) override {
        ++writes_;
        return Unexpected(platform::Error::custom(platform::ErrorKind::BrokenPipe, "pipe closed"));
    }
    IoResult flush() override { return {}; }

private:
    std::size_t& writes_;
};

TEST(ChunkedWriter, ShortTextIsOneWriteAndLongTextGoesOutAsItIs) {
    std::string text;
    std::size_t writes = 0;
    KeepingStream stream(text, writes);
    {
        ChunkedWriter out(stream, 8);
        out.write("ab");
        out.write("cd");
        ASSERT_TRUE(out.finish().has_value());
    }
    EXPECT_EQ(text, "abcd");
    EXPECT_EQ(writes, 1u);

    text.clear();
    writes = 0;
    {
        ChunkedWriter out(stream, 8);
        out.write("head");
        out.write("a text past the piece");
        out.append_with([](std::string& held) { held += "tail"; });
        ASSERT_TRUE(out.finish().has_value());
    }
    EXPECT_EQ(text, "heada text past the piecetail");
    EXPECT_EQ(writes, 3u);

    // The first error ends the writing, and finish() reports it.
    std::size_t failed_writes = 0;
    FailingStream failing(failed_writes);
    ChunkedWriter out(failing, 8);
    out.write("a text past the piece");
    out.write("a second text past the piece");
    out.append_with([](std::string& held) { held += "not written"; });
    const IoResult finished = out.finish();
    ASSERT_FALSE(finished.has_value());
    EXPECT_EQ(finished.error().kind, platform::ErrorKind::BrokenPipe);
    EXPECT_EQ(failed_writes, 1u);
}

TEST(XmlText, IllFormedBytesBecomeCharacterDataPieceByPiece) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string data;
    };
    const Case cases[] = {
        {"]]\xFF>", "<![CDATA[]]" + fffd + ">]]>"},
        {"a]]>\xFF]]>", "<![CDATA[a]]]]><![CDATA[>" + fffd + "]]]]><![CDATA[>]]>"},
        {"<\xFF?<?", "<![CDATA[<" + fffd + "?<]]><![CDATA[?]]>"},
        {"\xFF\n\n\xFF", "<![CDATA[" + fffd + "]]>&#xA;&#xA;<![CDATA[" + fffd + "]]>"},
        {"\x1b\xFF\xEF\xBF\xBE", "<![CDATA[\\u{1b}" + fffd + "\\u{fffe}]]>"},
        {"\xC3\n", "<![CDATA[" + fffd + "]]>&#xA;<![CDATA[]]>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        std::vector<std::string> pieces;
        write_xml_cdata(c.bytes, [&](std::string_view piece) { pieces.emplace_back(piece); });
        std::string joined;
        for (const std::string& piece : pieces)
            joined += piece;
        EXPECT_EQ(joined, c.data);
        EXPECT_EQ(xml_cdata(text::decode_lossy(c.bytes)), c.data);
    }
}

// One failed case with the output through a formatter, as the run loop drives it, its report
// kept in `text`, which has room for it.
void report_of(ReportFormat format, const CapturedOutput& output, std::string& text,
               std::size_t& writes) {
    writes = 0;
    FormatContext context;
    auto formatter = make_formatter(
        format, context,
        std::make_unique<PlainTerminal>(std::make_unique<KeepingStream>(text, writes)));
    TestCase test;
    test.name = "floods";
    const auto shared = std::make_shared<const TestCase>(test);
    RunTally tally;
    tally.total = 1;
    EXPECT_TRUE(formatter->on_run_start({1, std::nullopt}).has_value());
    EXPECT_TRUE(formatter->on_result({test, TestOutcome::failed(), {}, output, tally}).has_value());
    tally.record(shared, TestOutcome::failed(), output);
    EXPECT_TRUE(formatter->on_run_finish({tally}).has_value());
}

// What an output becomes in each format, from the text functions: the report of a large
// output is the report of a marker with the marker's form replaced by the output's.
struct FormatCase {
    ReportFormat format;
    std::string (*shown)(std::string_view decoded);
};

TEST(ReportCopies, EveryFormatWritesALargeOutputWithoutACopyOfIt) {
    const std::string bytes = tool_output();
    const std::string decoded = text::decode_lossy(bytes);
    const FormatCase cases[] = {
        {ReportFormat::Pretty, [](std::string_view text) { return std::string(text); }},
        {ReportFormat::Terse, [](std::string_view text) { return std::string(text); }},
        {ReportFormat::Json, [](std::string_view text) { return text::json_escaped(text); }},
        {ReportFormat::Junit, [](std::string_view text) { return xml_cdata(text); }},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        const std::string marker = "@marker@";
        std::size_t writes = 0;
        std::string expected;
        report_of(c.format, CapturedOutput(marker), expected, writes);
        const std::size_t at = expected.find(c.shown(marker));
        ASSERT_NE(at, std::string::npos) << expected;
        expected.replace(at, c.shown(marker).size(), c.shown(decoded));

        const CapturedOutput output(bytes);
        std::string report;
        report.reserve(expected.size() + mib);
        std::size_t largest = 0;
        {
            const LargestBlock block;
            report_of(c.format, output, report, writes);
            largest = block.size();
        }
        EXPECT_TRUE(report == expected);
        EXPECT_GT(writes, 2u) << "written in one piece";
        // A formatter holds a piece or two of the report at a time, not the output.
        EXPECT_LT(largest, bytes.size() / 4);
    }
}

// A tool's standard error becomes the failure's message, the message the notice, the notice
// the case's output, each in the block the tool's bytes were read into.
TEST(ReportCopies, AToolsStandardErrorBecomesTheCasesOutputWithoutACopy) {
    const std::string bytes = tool_output();
    TestCase test;
    test.name = "floods";
    test.body = runner::TestBody([&bytes]() -> int {
        suite::ToolRun run;
        run.stdout_bytes.append("small");
        run.stderr_bytes.append(bytes);
        run = suite::read_as_text(std::move(run));
        fail(suite::stderr_message(std::move(run),
                                   {"expected success; stdout=", "small", " stderr="}));
    });
    const auto shared = std::make_shared<const TestCase>(test);

    std::size_t largest = 0;
    CompletedTest result;
    {
        const LargestBlock block;
        result = run_case_here(0, shared, CaseContext{});
        largest = block.size();
    }
    EXPECT_EQ(result.outcome.kind, TestOutcome::Kind::Failed);
    const std::string message =
        "expected success; stdout=small stderr=" + text::decode_lossy(bytes);
    const std::string_view output = result.output.view();
    EXPECT_TRUE(output.starts_with("\nthread '"));
    const std::size_t at = output.find(":\n") + 2;
    EXPECT_TRUE(output.substr(at, message.size()) == message);
    EXPECT_LT(largest, bytes.size() / 4);
}

}  // namespace
}  // namespace intake::runner::formats
