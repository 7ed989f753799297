/*
 * Checks how a command line and the environment settings together become run options, a help
 * request, an ordinary error or a fatal report. Tests put values into one shared settings object,
 * call parse(), and compare the result as text through describe(), error_of() or fatal_of(), or
 * read single fields through options_of(). Experimental options sit behind a gate that takes both
 * the EnableUnstable setting and -Z unstable-options on the line. The thread count is worked out
 * separately by thread_count(), from the parsed options and the same settings.
 */
#include "command_line/command_line.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_line/help_text.hpp"
#include "platform/thread.hpp"

namespace {

using intake::runner::ColorMode;
using intake::runner::CommandLineError;
using intake::runner::IgnoredMode;
using intake::runner::parse_command_line;
using intake::runner::ParseResult;
using intake::runner::ReportFormat;
using intake::runner::RunOptions;
using intake::runner::thread_count;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using intake::runner::EnvironmentSettings;
using intake::runner::FatalReport;
using intake::runner::HelpRequest;
using intake::runner::Setting;

constexpr Setting unstable = Setting::EnableUnstable;
constexpr Setting capture = Setting::NoCapture;
constexpr Setting shuffle = Setting::Shuffle;
constexpr Setting seed = Setting::ShuffleSeed;
constexpr Setting threads = Setting::TestThreads;

// The settings every parse of a test sees; each test starts with none set.
EnvironmentSettings settings;

// An empty optional means the setting is absent, which is not the same as an empty string: an
// empty value still opens the gate, for example.
void set(Setting setting, const std::optional<std::string>& value) {
    settings.set(setting, value);
}

class CommandLine : public ::testing::Test {
protected:
    // The settings object outlives a single test, so without this reset a value set by one test
    // would reach the next one in the same process.
    void SetUp() override { settings = EnvironmentSettings(); }
};

// The parser takes the first element as the program name, so tests pass only what follows it. The
// same name appears in the help text.
ParseResult parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "intake_suite");
    return parse_command_line(arguments, settings);
}

// Gives every kind of result a text, so that one comparison checks both the kind and the message.
// A line that was wrongly accepted shows up as "<accepted>" in place of the expected error, and a
// fatal report keeps its prefix and cannot pass for an ordinary error.
std::string error_of(const ParseResult& result) {
    if (!result) {
        if (const auto* error = std::get_if<CommandLineError>(&result.error())) {
            return error->message;
        }
        return "<fatal> " + std::get<FatalReport>(result.error()).message;
    }
    return std::holds_alternative<HelpRequest>(*result) ? "<help>" : "<accepted>";
}

// The message of a fatal report, which names a setting that cannot be used.
std::string fatal_of(const ParseResult& result) {
    const std::string error = error_of(result);
    // The prefix is eight characters long, so the rest is the bare message. An ordinary error with
    // the same wording still fails the comparison, because of the "not fatal: " in front.
    return error.starts_with("<fatal> ") ? error.substr(8) : "not fatal: " + error;
}

// Every field in one text, so a comparison shows exactly which one differs.
std::string describe(const RunOptions& o) {
    // A field that a test should be able to compare has to be written here; a difference in a
    // field left out would go unnoticed in the case tables.
    std::ostringstream out;
    auto list = [&](const std::vector<std::string>& items) {
        out << "[";
        for (const auto& item : items) {
            // The quotes keep empty items visible: the filters "-", "" and "x" are written as ['-'
            // '' 'x' ].
            out << "'" << item << "' ";
        }
        out << "]";
    };
    out << "list=" << o.list << " filters=";
    list(o.filters);
    out << " exact=" << o.exact << " skip=";
    list(o.skip);
    // Enumerations are written as their numbers and absent optional values as "-". Time limits
    // show only as "report" or "ensure", depending on error_on_excess, without their durations.
    out << " ignored=" << static_cast<int>(o.ignored_mode)
        << " exclude_should_panic=" << o.exclude_should_panic
        << " force_run_in_process=" << o.force_run_in_process
        << " run_test_cases=" << o.run_test_cases << " run_benchmarks=" << o.run_benchmarks
        << " logfile=" << (o.logfile ? o.logfile->string() : "-") << " no_capture=" << o.no_capture
        << " color=" << static_cast<int>(o.color) << " format=" << static_cast<int>(o.format)
        << " shuffle=" << o.shuffle
        << " seed=" << (o.shuffle_seed ? std::to_string(*o.shuffle_seed) : "-")
        << " threads=" << (o.test_threads ? std::to_string(*o.test_threads) : "-")
        << " time_limits="
        << (o.time_limits ? (o.time_limits->error_on_excess ? "ensure" : "report") : "-")
        << " fail_fast=" << o.fail_fast << " show_output=" << o.show_output;
    return out.str();
}

// Anything but accepted options is described by error_of(), so an unexpected refusal shows its
// message in the failed comparison.
std::string describe(const ParseResult& result) {
    // The result may be dereferenced only when it holds a value, so the condition has to come
    // before get_if.
    if (const auto* options = result ? std::get_if<RunOptions>(&*result) : nullptr) {
        return describe(*options);
    }
    return error_of(result);
}

// On a refusal this records a failure and returns default options, so the calling test goes on and
// its later checks see defaults.
RunOptions options_of(const ParseResult& result) {
    if (const auto* options = result ? std::get_if<RunOptions>(&*result) : nullptr) {
        return *options;
    }
    ADD_FAILURE() << "not accepted: " << error_of(result);
    return {};
}

// One more digit after the largest size_t makes a number about ten times too large, whatever the
// width of the type. With 64 bits it is 184467440737095516150.
const std::string word_too_large = std::to_string(std::numeric_limits<std::size_t>::max()) + "0";

// Each case states only what differs from default options. As the whole description is compared,
// an option that also changes some other field fails its case.
TEST_F(CommandLine, AcceptedLines) {
    struct Case {
        std::vector<std::string> arguments;
        std::function<void(RunOptions&)> expect;
    };
    // After "--" even "--exact" is a filter. An explicit --format wins over -q, a number may have
    // a leading plus sign, and both spellings of the no-capture flag may stand on one line,
    // although repeating one spelling of an option is an error.
    const Case cases[] = {
        {{}, [](RunOptions&) {}},
        {{"stdin", "--exact"},
         [](RunOptions& o) {
             o.filters = {"stdin"};
             o.exact = true;
         }},
        {{"--skip", "a", "--skip", "b"},
         [](RunOptions& o) {
             // A repeated --skip adds to the list, in the order given.
             o.skip = {"a", "b"};
         }},
        {{"--", "--exact"}, [](RunOptions& o) { o.filters = {"--exact"}; }},
        {{"-", "", "x"},
         [](RunOptions& o) {
             // A lone dash and an empty argument are filters, not malformed options.
             o.filters = {"-", "", "x"};
         }},
        {{"--test-threads=+4"}, [](RunOptions& o) { o.test_threads = 4; }},
        {{"--test-threads", "1"}, [](RunOptions& o) { o.test_threads = 1; }},
        {{"--test-threads", std::to_string(std::numeric_limits<std::size_t>::max())},
         [](RunOptions& o) { o.test_threads = std::numeric_limits<std::size_t>::max(); }},
        {{"--quiet"}, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
        {{"-q", "--format", "pretty"}, [](RunOptions& o) { o.format = ReportFormat::Pretty; }},
        {{"--format=terse"}, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
        {{"--bench"},
         [](RunOptions& o) {
             o.run_benchmarks = true;
             // --bench alone switches test cases off. With --test beside it they stay on, and
             // --test alone changes nothing because that is the default.
             o.run_test_cases = false;
         }},
        {{"--bench", "--test"}, [](RunOptions& o) { o.run_benchmarks = true; }},
        {{"--test"}, [](RunOptions&) {}},
        {{"--ignored"}, [](RunOptions& o) { o.ignored_mode = IgnoredMode::Only; }},
        {{"--include-ignored"}, [](RunOptions& o) { o.ignored_mode = IgnoredMode::Include; }},
        {{"--nocapture"}, [](RunOptions& o) { o.no_capture = true; }},
        {{"--no-capture"}, [](RunOptions& o) { o.no_capture = true; }},
        {{"--nocapture", "--no-capture"}, [](RunOptions& o) { o.no_capture = true; }},
        {{"--color", "always"}, [](RunOptions& o) { o.color = ColorMode::Always; }},
        {{"--color=never"}, [](RunOptions& o) { o.color = ColorMode::Never; }},
        {{"--color=auto"}, [](RunOptions&) {}},
        {{"--show-output", "--list"},
         [](RunOptions& o) {
             o.show_output = true;
             o.list = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        RunOptions expected;
        c.expect(expected);
        EXPECT_EQ(describe(parse(c.arguments)), describe(expected));
    }
}

// The setting is opened once for the whole test, and each line adds -Z unstable-options, either as
// two arguments or joined as one.
TEST_F(CommandLine, OpenGateAcceptsExperimentalOptions) {
    set(unstable, "1");
    struct Case {
        std::vector<std::string> arguments;
        std::function<void(RunOptions&)> expect;
    };
    // An explicit --format wins over -q here too. The largest seed accepted is
    // 18446744073709551615, the highest value of an unsigned 64-bit integer.
    const Case cases[] = {
        {{"-Z", "unstable-options"}, [](RunOptions&) {}},
        {{"-Zunstable-options", "--format", "json"},
         [](RunOptions& o) { o.format = ReportFormat::Json; }},
        {{"-Z", "unstable-options", "--format=junit", "-q"},
         [](RunOptions& o) { o.format = ReportFormat::Junit; }},
        {{"-Z", "unstable-options", "--force-run-in-process", "--exclude-should-panic",
          "--fail-fast"},
         [](RunOptions& o) {
             o.force_run_in_process = true;
             o.exclude_should_panic = true;
             o.fail_fast = true;
         }},
        {{"-Z", "unstable-options", "--report-time"},
         [](RunOptions& o) { o.time_limits = intake::runner::TimeLimits{}; }},
        {{"-Z", "unstable-options", "--ensure-time"},
         [](RunOptions& o) {
             // --ensure-time takes the same default limits as --report-time and differs only in
             // making an excess an error.
             o.time_limits = intake::runner::TimeLimits{};
             o.time_limits->error_on_excess = true;
         }},
        {{"-Z", "unstable-options", "--shuffle"}, [](RunOptions& o) { o.shuffle = true; }},
        {{"-Z", "unstable-options", "--shuffle-seed", "+42"},
         [](RunOptions& o) { o.shuffle_seed = 42; }},
        {{"-Z", "unstable-options", "--shuffle-seed=18446744073709551615"},
         [](RunOptions& o) { o.shuffle_seed = 18446744073709551615u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        RunOptions expected;
        c.expect(expected);
        EXPECT_EQ(describe(parse(c.arguments)), describe(expected));
    }
}

// Only the presence of the setting counts: "0" and the empty string open the gate just as "1"
// does.
TEST_F(CommandLine, GateSwitchAnyValueOpensIt) {
    const std::vector<std::string> line = {"-Z", "unstable-options", "--format", "json"};
    const std::string refused = "the option `Z` is only accepted on the nightly compiler";
    EXPECT_EQ(error_of(parse(line)), refused);
    set(unstable, "0");
    EXPECT_EQ(options_of(parse(line)).format, ReportFormat::Json);
    set(unstable, "");
    EXPECT_EQ(options_of(parse(line)).format, ReportFormat::Json);
}

// With the gate closed unless `open`, each line is refused with its message; where several
// things are wrong the order of the checks decides.
TEST_F(CommandLine, RefusedLines) {
    // Begins with the quote that closes the flag's name, so a case writes only the start of the
    // message and the name in front of it.
    const std::string gated =
        "\" flag is only accepted on the nightly compiler with -Z "
        "unstable-options";
    const std::string z_refused = "the option `Z` is only accepted on the nightly compiler";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
        // The gate setting is absent unless a case asks for it; cases about the values of gated
        // options need it open to get that far.
        bool open = false;
    };
    // Cases with several mistakes pin the order of the checks: unknown or repeated options, -Z,
    // the gated flags, the seed's value, --ignored with --include-ignored, --test-threads, --color
    // and last --format. So "--test-threads 0 --color x" complains about the threads. Among gated
    // flags the order on the line does not matter: --shuffle before --exclude-should-panic still
    // reports the latter. In a number, a bad character outweighs size: 99999999999999999999x is an
    // invalid digit, not too large.
    const Case cases[] = {
        {{"--bogus"}, "Unrecognized option: 'bogus'"},
        {{"--help", "--bogus"}, "Unrecognized option: 'bogus'"},
        {{"--exact", "--exact"}, "Option 'exact' given more than once"},
        {{"-Z", "unstable-options"}, z_refused},
        {{"-Z", "unstable-options", "--format", "xml", "--ignored", "--include-ignored",
          "--shuffle", "--test-threads=0"},
         z_refused},
        {{"-Z", "other"}, z_refused},
        {{"-Z", "other"}, "Unrecognized option to `Z`", true},
        {{"-Zunstable-option"}, "Unrecognized option to `Z`", true},
        {{"-Z", "", "--format=json"}, "Unrecognized option to `Z`", true},
        {{"--force-run-in-process"}, "The \"force-run-in-process" + gated},
        {{"--exclude-should-panic"}, "The \"exclude-should-panic" + gated},
        {{"--fail-fast"}, "The \"fail-fast" + gated},
        {{"--report-time"}, "The \"report-time" + gated},
        {{"--ensure-time"}, "The \"ensure-time" + gated},
        {{"--shuffle"}, "The \"shuffle" + gated},
        {{"--shuffle-seed", "1"},
         "The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z "
         "unstable-options"},
        {{"--shuffle", "--exclude-should-panic"}, "The \"exclude-should-panic" + gated},
        {{"--ensure-time", "--report-time", "--fail-fast"}, "The \"fail-fast" + gated},
        {{"--ensure-time", "--force-run-in-process"}, "The \"force-run-in-process" + gated},
        {{"--ensure-time", "--report-time"}, "The \"report-time" + gated},
        {{"--shuffle-seed", "x", "--shuffle"}, "The \"shuffle" + gated},
        {{"--format", "json"},
         "The \"json\" format is only accepted on the nightly compiler with -Z unstable-options"},
        {{"--format", "junit"},
         "The \"junit\" format is only accepted on the nightly compiler with -Z "
         "unstable-options"},
        {{"-Z", "unstable-options", "--shuffle-seed", ""},
         "argument for --shuffle-seed must be a number (error: cannot parse integer from empty "
         "string)",
         true},
        {{"-Z", "unstable-options", "--shuffle-seed", "-1"},
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)",
         true},
        {{"-Z", "unstable-options", "--shuffle-seed", "+"},
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)",
         true},
        {{"-Z", "unstable-options", "--shuffle-seed", "18446744073709551616"},
         "argument for --shuffle-seed must be a number (error: number too large to fit in "
         "target type)",
         true},
        {{"-Z", "unstable-options", "--shuffle-seed", "99999999999999999999x"},
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)",
         true},
        {{"-Z", "unstable-options", "--shuffle-seed", "x", "--ignored", "--include-ignored"},
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)",
         true},
        {{"--ignored", "--include-ignored"},
         "the options --include-ignored and --ignored are mutually exclusive"},
        {{"--ignored", "--include-ignored", "--test-threads", "0"},
         "the options --include-ignored and --ignored are mutually exclusive"},
        {{"--test-threads=0"}, "argument for --test-threads must not be 0"},
        {{"--test-threads", "+0"}, "argument for --test-threads must not be 0"},
        {{"--test-threads", "-1"},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in "
         "string)"},
        {{"--test-threads="},
         "argument for --test-threads must be a number > 0 (error: cannot parse integer from "
         "empty string)"},
        {{"--test-threads", " 4"},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in "
         "string)"},
        {{"--test-threads", "++4"},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in "
         "string)"},
        {{"--test-threads", word_too_large},
         "argument for --test-threads must be a number > 0 (error: number too large to fit in "
         "target type)"},
        {{"--test-threads", "0", "--color", "x"}, "argument for --test-threads must not be 0"},
        {{"--color", "Always"}, "argument for --color must be auto, always, or never (was Always)"},
        {{"--color="}, "argument for --color must be auto, always, or never (was )"},
        {{"--color", "x", "--format", "json"},
         "argument for --color must be auto, always, or never (was x)"},
        {{"--format", "xml"},
         "argument for --format must be pretty, terse, json or junit (was xml)"},
        {{"--format", "JSON"},
         "argument for --format must be pretty, terse, json or junit (was JSON)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        set(unstable, c.open ? std::optional<std::string>("1") : std::nullopt);
        EXPECT_EQ(error_of(parse(c.arguments)), c.message);
    }
}

// Help is answered before values, conflicts and the gate are looked at, so the other mistakes on
// these lines go unreported. An unknown option still comes before help, as RefusedLines shows. The
// short forms --h and -qh ask for help as well.
TEST_F(CommandLine, HelpComesFirstAndWritesNothing) {
    const std::vector<std::vector<std::string>> lines = {
        {"--help"},
        {"--help", "--format=xml"},
        {"--h"},
        {"-qh"},
        {"-h", "--ignored", "--include-ignored", "-Z", "x", "--shuffle"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(::testing::PrintToString(line));
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // The parser hands the help text back in its result; the two captures show that it prints
        // nothing itself.
        const ParseResult result = parse(line);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // Has to be an assertion that stops the test, because std::get below throws when the
        // result holds something else.
        ASSERT_TRUE(result && std::holds_alternative<HelpRequest>(*result));
        EXPECT_EQ(std::get<HelpRequest>(*result).text, intake::runner::help_text("intake_suite"));
    }
    // Calls the parser directly because parse() would put a program name in front. With an empty
    // name, two spaces remain after "Usage:".
    const ParseResult unnamed = parse_command_line({"", "--help"}, settings);
    ASSERT_TRUE(unnamed && std::holds_alternative<HelpRequest>(*unnamed));
    EXPECT_THAT(std::get<HelpRequest>(*unnamed).text,
                StartsWith("Usage:  [OPTIONS] [FILTERS...]\n\nOptions:\n"));
}

// The deprecation warning is the entry's to write, after the line was accepted.
TEST_F(CommandLine, LogfileIsParsedWithoutWriting) {
    ::testing::internal::CaptureStderr();
    const ParseResult accepted = parse({"--logfile", "out.txt"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(options_of(accepted).logfile, std::filesystem::path("out.txt"));
    // Accepting --logfile does not cut the later checks short: a bad format on the same line is
    // still refused.
    EXPECT_EQ(error_of(parse({"--logfile", "out.txt", "--format", "xml"})),
              "argument for --format must be pretty, terse, json or junit (was xml)");
}

TEST_F(CommandLine, CaptureSwitch) {
    // With neither flag nor setting, output is captured.
    EXPECT_FALSE(options_of(parse({})).no_capture);
    struct Case {
        const char* value;
        bool no_capture;
    };
    // Of these values only the exact text "0" keeps the capture on. "false", "00" and the empty
    // string switch it off like "1".
    for (const Case c : {Case{"0", false}, Case{"false", true}, Case{"1", true}, Case{"00", true},
                         Case{"", true}}) {
        SCOPED_TRACE(c.value);
        set(capture, c.value);
        EXPECT_EQ(options_of(parse({})).no_capture, c.no_capture);
    }
    // The flags win over the setting.
    set(capture, "0");
    // The setting asks for capture here, so the result can only come from the flag.
    EXPECT_TRUE(options_of(parse({"--no-capture"})).no_capture);
    EXPECT_TRUE(options_of(parse({"--nocapture"})).no_capture);
}

TEST_F(CommandLine, ShuffleSettingsNeedTheGate) {
    set(shuffle, "1");
    set(seed, "not a number");
    // Closed gate: neither setting is read, so the bad seed goes unnoticed.
    const RunOptions closed = options_of(parse({}));
    EXPECT_FALSE(closed.shuffle);
    EXPECT_FALSE(closed.shuffle_seed);

    set(unstable, "1");
    set(seed, "+77");
    // Now both halves of the gate are there, so both settings are read; the seed may carry a
    // leading plus sign, as on the command line.
    const RunOptions open = options_of(parse({"-Z", "unstable-options"}));
    EXPECT_TRUE(open.shuffle);
    EXPECT_EQ(open.shuffle_seed, 77u);

    set(shuffle, "0");
    set(seed, "bad");
    // The options win and the settings are not read.
    const RunOptions options =
        options_of(parse({"-Z", "unstable-options", "--shuffle-seed", "5", "--shuffle"}));
    EXPECT_TRUE(options.shuffle);
    // Had the setting been read, "bad" would have ended the parse in a fatal report.
    EXPECT_EQ(options.shuffle_seed, 5u);

    set(seed, std::nullopt);
    // The bad seed had to go first, because without --shuffle-seed it would now be read. The
    // shuffle setting is still "0", which means off; the empty value set next means on.
    EXPECT_FALSE(options_of(parse({"-Z", "unstable-options"})).shuffle);
    set(shuffle, "");
    EXPECT_TRUE(options_of(parse({"-Z", "unstable-options"})).shuffle);
}

// A bad setting is a fatal report that names the place that found it.
TEST_F(CommandLine, BadSeedSettingIsFatal) {
    set(unstable, "1");
    // Text, nothing, a negative number, and one more than the largest unsigned 64-bit value.
    for (const char* value : {"x", "", "-1", "18446744073709551616"}) {
        SCOPED_TRACE(value);
        set(seed, value);
        const ParseResult result = parse({"-Z", "unstable-options"});
        // The value is quoted exactly as it was set, so an empty one leaves two backquotes side by
        // side.
        EXPECT_EQ(fatal_of(result),
                  "INTAKE_SHUFFLE_SEED is `" + std::string(value) + "`, should be a number.");
        // The expectation above does not stop the test, so this guard keeps std::get from throwing
        // when the result is of another kind.
        if (!result && std::holds_alternative<FatalReport>(result.error())) {
            // Only the end of the path is compared, because the directories in front of it depend
            // on where the sources are built.
            EXPECT_THAT(std::get<FatalReport>(result.error()).location.file_name(),
                        ::testing::EndsWith("runner/src/command_line/command_line.cpp"));
        }
    }
}

TEST_F(CommandLine, TimeSettingsReadOnlyBehindTheGate) {
    // Stays set for both parses: behind the closed gate the flag itself is refused and the value
    // never comes up, while behind the open gate the same value is fatal.
    settings.set(Setting::TimeUnit, "garbage");
    EXPECT_EQ(error_of(parse({"--report-time"})),
              "The \"report-time\" flag is only accepted on the nightly compiler with -Z "
              "unstable-options");
    set(unstable, "1");
    EXPECT_EQ(fatal_of(parse({"-Z", "unstable-options", "--report-time"})),
              "Duration variable INTAKE_TIME_UNIT expected to have 2 numbers separated by comma, "
              "but got garbage");
}

TEST_F(CommandLine, ThreadCount) {
    RunOptions options;
    // The processor count may come back as 0; the thread count is then 1, so there is always a
    // thread to run on.
    const std::size_t processors = intake::platform::processor_count();
    EXPECT_EQ(thread_count(options, settings).value(), processors == 0 ? 1 : processors);
    EXPECT_EQ(thread_count(options), processors == 0 ? 1 : processors);

    for (const auto& [value, count] : {std::pair{"3", 3}, std::pair{"+12", 12}}) {
        set(threads, value);
        EXPECT_EQ(thread_count(options, settings).value(), static_cast<std::size_t>(count));
    }

    // The option wins, and the setting is not even read.
    set(threads, "bad");
    // A bad value is still set, and reading it would give an error where 7 is expected.
    options.test_threads = 7;
    EXPECT_EQ(thread_count(options, settings).value(), 7u);
    EXPECT_EQ(thread_count(options), 7u);
}

TEST_F(CommandLine, BadThreadSettingIsFatal) {
    // Zero is refused in both spellings, since at least one thread is needed. All of these values
    // share one message, while the --test-threads option gives a reason for each kind of mistake.
    for (const std::string& value : {std::string("0"), std::string("+0"), std::string("x"),
                                     std::string("-2"), std::string(""), word_too_large}) {
        SCOPED_TRACE(value);
        set(threads, value);
        // Default options hold no thread count, so the setting has to be consulted.
        const auto count = thread_count(RunOptions{}, settings);
        // The error may be read only when there is no value, so the test has to stop here
        // otherwise.
        ASSERT_FALSE(count);
        EXPECT_EQ(count.error().message,
                  "INTAKE_TEST_THREADS is `" + value + "`, should be a positive integer.");
        EXPECT_THAT(count.error().location.file_name(),
                    ::testing::EndsWith("runner/src/command_line/command_line.cpp"));
    }
}

}  // namespace

// Sharding comes from settings alone and needs no gate: without them there is no shard, and with
// total and index both present there is one.
TEST_F(CommandLine, OutsideRunnerShard) {
    EXPECT_FALSE(options_of(parse({})).shard);
    set(Setting::TotalShards, "3");
    set(Setting::ShardIndex, "+2");
    const RunOptions options = options_of(parse({}));
    ASSERT_TRUE(options.shard);
    // Indexes count from 0, so 2 is the last of three shards.
    EXPECT_EQ(options.shard->index, 2u);
    EXPECT_EQ(options.shard->total, 3u);
    EXPECT_FALSE(options.shard_status_file) << "only touched when the runner names the file";

    set(Setting::ShardStatusFile, "status");
    // The shard settings are still in place; the parser only passes the path on in the options.
    EXPECT_EQ(options_of(parse({})).shard_status_file, std::filesystem::path("status"));
    EXPECT_FALSE(options_of(parse({"--list"})).shard_status_file) << "a listing is no run";
}

// Total and index have to be set together, the total has to be at least 1, and the index has to be
// below it: a total of 3 allows 0, 1 and 2.
TEST_F(CommandLine, BadShardSettingIsFatal) {
    struct BadShard {
        // An empty optional leaves the setting unset, which gets a different message from one set
        // to an empty string.
        std::optional<std::string> total;
        std::optional<std::string> index;
        std::string message;
    };
    // The total is checked before the index: with both "0" the complaint is about the total,
    // although index 0 is not below 0 either.
    const std::vector<BadShard> cases = {
        {"3", "3", "TEST_SHARD_INDEX is `3`, should be below TEST_TOTAL_SHARDS (3)."},
        {"3", "7", "TEST_SHARD_INDEX is `7`, should be below TEST_TOTAL_SHARDS (3)."},
        {"0", "0", "TEST_TOTAL_SHARDS is `0`, should be a positive integer."},
        {"x", "0", "TEST_TOTAL_SHARDS is `x`, should be a positive integer."},
        {"", "0", "TEST_TOTAL_SHARDS is ``, should be a positive integer."},
        {"3", "-1", "TEST_SHARD_INDEX is `-1`, should be a number."},
        {"3", "one", "TEST_SHARD_INDEX is `one`, should be a number."},
        {"3", word_too_large, "TEST_SHARD_INDEX is `" + word_too_large + "`, should be a number."},
        {"3", std::nullopt, "TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not."},
        {std::nullopt, "0", "TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not."},
    };
    for (const BadShard& bad : cases) {
        SCOPED_TRACE(bad.message);
        settings = EnvironmentSettings();
        set(Setting::TotalShards, bad.total);
        set(Setting::ShardIndex, bad.index);
        EXPECT_EQ(fatal_of(parse({})), bad.message);
    }
}

TEST_F(CommandLine, OutsideRunnerFilterFailFastAndJunitFile) {
    set(Setting::TestOnly, "stdin_body accepted");
    // The space does not split the value into two filters.
    EXPECT_EQ(options_of(parse({})).filters, std::vector<std::string>{"stdin_body accepted"})
        << "handed over verbatim, as one filter";
    EXPECT_EQ(options_of(parse({"pass", "fail"})).filters,
              (std::vector<std::string>{"pass", "fail"}))
        << "the command line's filters win";

    EXPECT_FALSE(options_of(parse({})).fail_fast);
    // Here only "1" switches the feature on, unlike the capture and shuffle settings, where
    // anything but "0" counts. The setting also works with the gate closed, while the --fail-fast
    // option does not.
    for (const auto& [value, on] : {std::pair{"1", true}, std::pair{"0", false},
                                    std::pair{"", false}, std::pair{"true", false}}) {
        SCOPED_TRACE(value);
        set(Setting::RunnerFailFast, value);
        EXPECT_EQ(options_of(parse({})).fail_fast, on) << "needs no gate";
    }

    EXPECT_FALSE(options_of(parse({})).junit_file);
    set(Setting::XmlOutputFile, "out/test.xml");
    EXPECT_EQ(options_of(parse({})).junit_file, std::filesystem::path("out/test.xml"));
    // The report file stands beside the chosen format and does not replace it.
    EXPECT_EQ(options_of(parse({"--format", "terse"})).junit_file,
              std::filesystem::path("out/test.xml"));
    // As with the shard status file, a listing runs nothing, so there is no report to write.
    EXPECT_FALSE(options_of(parse({"--list"})).junit_file);
}
