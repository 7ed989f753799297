#include "runner/command_line/command_line.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/thread.hpp"
#include "runner/command_line/help_text.hpp"
#include "runner/execution/capture.hpp"

namespace {

using intake::runner::ColorMode;
using intake::runner::CommandLineError;
using intake::runner::HelpShown;
using intake::runner::IgnoredMode;
using intake::runner::parse_command_line;
using intake::runner::ParseResult;
using intake::runner::ReportFormat;
using intake::runner::RunOptions;
using intake::runner::thread_count;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* unstable = "INTAKE_ENABLE_UNSTABLE";
constexpr const char* capture = "INTAKE_NO_CAPTURE";
constexpr const char* shuffle = "INTAKE_SHUFFLE";
constexpr const char* seed = "INTAKE_SHUFFLE_SEED";
constexpr const char* threads = "INTAKE_TEST_THREADS";

// putenv is the one call both C libraries we build with share. It keeps the pointer it is
// given, so every text lives to the end of the process (a list never moves its strings).
void put_variable(const std::string& name, const std::optional<std::string>& value) {
    static std::list<std::string> texts;
    if (value) {
        putenv(texts.emplace_back(name + "=" + *value).data());
        return;
    }
    // "NAME=" removes the variable on Windows; "NAME" removes it on POSIX (and is refused
    // on Windows), so the pair removes it on both.
    putenv(texts.emplace_back(name + "=").data());
    putenv(texts.emplace_back(name).data());
}

// Sets or removes one variable for the life of the object, then puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            old_ = old;
        }
        put_variable(name_, value);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() { put_variable(name_, old_); }

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Every test starts with none of the runner's settings, whatever the caller's environment
// holds.
class CommandLine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::testing::FLAGS_gtest_death_test_style = "threadsafe"; }

    void set(const std::string& name, const std::optional<std::string>& value) {
        variables_.emplace_back(name, value);
    }

    // Some C libraries cannot hold an empty value (setting one removes the variable).
    bool set_empty(const std::string& name) {
        set(name, "");
        return intake::platform::env_text(name).has_value();
    }

private:
    std::list<ScopedVariable> variables_;
    std::list<ScopedVariable> cleared_ = [] {
        std::list<ScopedVariable> list;
        for (const char* name : {unstable, capture, shuffle, seed, threads, "INTAKE_TIME_UNIT",
                                 "INTAKE_TIME_INTEGRATION", "INTAKE_TIME_DOC"}) {
            list.emplace_back(name, std::nullopt);
        }
        return list;
    }();
};

ParseResult parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "intake_suite");
    return parse_command_line(arguments);
}

std::string error_of(const ParseResult& result) {
    if (const auto* error = std::get_if<CommandLineError>(&result)) {
        return error->message;
    }
    return std::holds_alternative<HelpShown>(result) ? "<help>" : "<accepted>";
}

// Every field in one text, so a comparison shows exactly which one differs.
std::string describe(const RunOptions& o) {
    std::ostringstream out;
    auto list = [&](const std::vector<std::string>& items) {
        out << "[";
        for (const auto& item : items) {
            out << "'" << item << "' ";
        }
        out << "]";
    };
    out << "list=" << o.list << " filters=";
    list(o.filters);
    out << " exact=" << o.exact << " skip=";
    list(o.skip);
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

std::string describe(const ParseResult& result) {
    if (const auto* options = std::get_if<RunOptions>(&result)) {
        return describe(*options);
    }
    return error_of(result);
}

RunOptions options_of(const ParseResult& result) {
    if (const auto* options = std::get_if<RunOptions>(&result)) {
        return *options;
    }
    ADD_FAILURE() << "not accepted: " << error_of(result);
    return {};
}

const std::string word_too_large = std::to_string(std::numeric_limits<std::size_t>::max()) + "0";

TEST_F(CommandLine, AcceptedLines) {
    struct Case {
        std::vector<std::string> arguments;
        std::function<void(RunOptions&)> expect;
    };
    const Case cases[] = {
        {{}, [](RunOptions&) {}},
        {{"stdin", "--exact"},
         [](RunOptions& o) {
             o.filters = {"stdin"};
             o.exact = true;
         }},
        {{"--skip", "a", "--skip", "b"},
         [](RunOptions& o) {
             o.skip = {"a", "b"};
         }},
        {{"--", "--exact"}, [](RunOptions& o) { o.filters = {"--exact"}; }},
        {{"-", "", "x"},
         [](RunOptions& o) {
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

TEST_F(CommandLine, OpenGateAcceptsExperimentalOptions) {
    set(unstable, "1");
    struct Case {
        std::vector<std::string> arguments;
        std::function<void(RunOptions&)> expect;
    };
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

TEST_F(CommandLine, GateSwitchAnyValueOpensIt) {
    const std::vector<std::string> line = {"-Z", "unstable-options", "--format", "json"};
    const std::string refused = "the option `Z` is only accepted on the nightly compiler";
    EXPECT_EQ(error_of(parse(line)), refused);
    set(unstable, "0");
    EXPECT_EQ(options_of(parse(line)).format, ReportFormat::Json);
    if (set_empty(unstable)) {
        EXPECT_EQ(options_of(parse(line)).format, ReportFormat::Json);
    }
    // A value that is not valid Unicode counts as absent, where the system can hold one.
    set(unstable, "\xff\xfe");
    const auto value = intake::platform::env_lookup(unstable);
    if (value && !value->text) {
        EXPECT_EQ(error_of(parse(line)), refused);
    }
}

// With the gate closed unless `open`, each line is refused with its message; where several
// things are wrong the order of the checks decides.
TEST_F(CommandLine, RefusedLines) {
    const std::string gated =
        "\" flag is only accepted on the nightly compiler with -Z "
        "unstable-options";
    const std::string z_refused = "the option `Z` is only accepted on the nightly compiler";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
        bool open = false;
    };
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
        ScopedVariable gate(unstable, c.open ? std::optional<std::string>("1") : std::nullopt);
        EXPECT_EQ(error_of(parse(c.arguments)), c.message);
    }
}

TEST_F(CommandLine, HelpComesFirstAndIsWrittenWhole) {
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
        const ParseResult result = parse(line);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(std::holds_alternative<HelpShown>(result));
        EXPECT_EQ(out, intake::runner::help_text("intake_suite"));
        EXPECT_EQ(err, "");
    }
    ::testing::internal::CaptureStdout();
    (void)parse_command_line({"", "--help"});
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                StartsWith("Usage:  [OPTIONS] [FILTERS...]\n\nOptions:\n"));
}

TEST_F(CommandLine, LogfileWarningOnlyForAcceptedLines) {
    ::testing::internal::CaptureStderr();
    const ParseResult accepted = parse({"--logfile", "out.txt"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "warning: `--logfile` is deprecated");
    EXPECT_EQ(options_of(accepted).logfile, std::filesystem::path("out.txt"));

    ::testing::internal::CaptureStderr();
    const ParseResult refused = parse({"--logfile", "out.txt", "--format", "xml"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error_of(refused),
              "argument for --format must be pretty, terse, json or junit (was xml)");
}

TEST_F(CommandLine, CaptureSwitch) {
    EXPECT_FALSE(options_of(parse({})).no_capture);
    struct Case {
        const char* value;
        bool no_capture;
    };
    for (const Case c :
         {Case{"0", false}, Case{"false", true}, Case{"1", true}, Case{"00", true}}) {
        SCOPED_TRACE(c.value);
        ScopedVariable setting(capture, c.value);
        EXPECT_EQ(options_of(parse({})).no_capture, c.no_capture);
    }
    if (set_empty(capture)) {
        EXPECT_TRUE(options_of(parse({})).no_capture);
    }
    // The flags win over the setting.
    set(capture, "0");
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
    const RunOptions open = options_of(parse({"-Z", "unstable-options"}));
    EXPECT_TRUE(open.shuffle);
    EXPECT_EQ(open.shuffle_seed, 77u);

    set(shuffle, "0");
    set(seed, "bad");
    // The options win and the settings are not read.
    const RunOptions options =
        options_of(parse({"-Z", "unstable-options", "--shuffle-seed", "5", "--shuffle"}));
    EXPECT_TRUE(options.shuffle);
    EXPECT_EQ(options.shuffle_seed, 5u);

    set(seed, std::nullopt);
    EXPECT_FALSE(options_of(parse({"-Z", "unstable-options"})).shuffle);
    if (set_empty(shuffle)) {
        EXPECT_TRUE(options_of(parse({"-Z", "unstable-options"})).shuffle);
    }
}

// The run names the main thread before it parses; these tests call the parts directly, in a
// child that ends inside the call, so the name is left in force.
void name_main_thread() {
    static const intake::runner::ThreadNameScope named("main");
}

::testing::Matcher<const std::string&> fatal_report(const std::string& message) {
    return AllOf(HasSubstr("thread 'main' ("),
                 HasSubstr("panicked at runner/src/command_line/command_line.cpp:"),
                 HasSubstr(":\n" + message + "\n"));
}

TEST_F(CommandLine, BadSeedSettingIsFatal) {
    set(unstable, "1");
    for (const char* value : {"x", "", "-1", "18446744073709551616"}) {
        SCOPED_TRACE(value);
        ScopedVariable setting(seed, value);
        if (!intake::platform::env_text(seed)) {
            continue;  // an empty value the system cannot hold
        }
        EXPECT_EXIT((name_main_thread(), (void)parse({"-Z", "unstable-options"})),
                    ::testing::ExitedWithCode(101),
                    fatal_report("INTAKE_SHUFFLE_SEED is `" + std::string(value) +
                                 "`, should be a number."));
    }
}

TEST_F(CommandLine, TimeSettingsReadOnlyBehindTheGate) {
    set("INTAKE_TIME_UNIT", "garbage");
    EXPECT_EQ(error_of(parse({"--report-time"})),
              "The \"report-time\" flag is only accepted on the nightly compiler with -Z "
              "unstable-options");
}

TEST_F(CommandLine, ThreadCount) {
    RunOptions options;
    const std::size_t processors = intake::platform::processor_count();
    EXPECT_EQ(thread_count(options), processors == 0 ? 1 : processors);

    for (const auto& [value, count] : {std::pair{"3", 3}, std::pair{"+12", 12}}) {
        ScopedVariable setting(threads, value);
        EXPECT_EQ(thread_count(options), static_cast<std::size_t>(count));
    }

    // The option wins, and the setting is not even read.
    set(threads, "bad");
    options.test_threads = 7;
    EXPECT_EQ(thread_count(options), 7u);

    set(threads, "\xff");
    const auto raw = intake::platform::env_lookup(threads);
    if (raw && !raw->text) {
        EXPECT_EQ(thread_count(RunOptions{}), processors == 0 ? 1 : processors);
    }
}

TEST_F(CommandLine, BadThreadSettingIsFatal) {
    for (const std::string& value : {std::string("0"), std::string("+0"), std::string("x"),
                                     std::string("-2"), std::string(""), word_too_large}) {
        SCOPED_TRACE(value);
        ScopedVariable setting(threads, value);
        if (!intake::platform::env_text(threads)) {
            continue;  // an empty value the system cannot hold
        }
        EXPECT_EXIT(
            (name_main_thread(), (void)thread_count(RunOptions{})), ::testing::ExitedWithCode(101),
            fatal_report("INTAKE_TEST_THREADS is `" + value + "`, should be a positive integer."));
    }
}

}  // namespace
