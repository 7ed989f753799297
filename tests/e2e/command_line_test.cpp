// The suite's command line as a user meets it: help, refused lines and their exit status,
// the experimental gate, and the settings that end the program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace intake::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

RunResult run_suite(const std::vector<std::string>& arguments, EnvList env = {}) {
    // Each run gets the path of the built tool, so its cases do not depend on where the suite
    // lies. env is taken by value, which leaves the caller's list unchanged.
    env.emplace_back("INTAKE_BIN_jex", path_to_utf8(jex_exe()));
    return run_program(suite_exe(), arguments, env);
}

RunResult run_with_gate(const std::vector<std::string>& arguments, const std::string& gate) {
    // The gate is the environment half of the switch; the -Z argument still has to be in the
    // arguments.
    return run_suite(arguments, {{"INTAKE_ENABLE_UNSTABLE", gate}});
}

std::string describe(const RunResult& r) {
    return "status " + std::to_string(r.exit_code()) + "\nstdout: " + r.out + "\nstderr: " + r.err;
}

void expect_refused(const RunResult& r, const std::string& message) {
    EXPECT_EQ(r.exit_code(), 101u) << describe(r);
    EXPECT_EQ(r.out, "");
    // The whole of standard error is compared, so a second message or a warning before the error
    // fails the check too.
    EXPECT_EQ(r.err, "error: " + message + "\n");
}

// The help as written by hand, the usage line aside: that one names the program as the
// system handed its name over.
std::string expected_help_after_usage_line() {
    const std::string help = read_file(source_dir() / "tests" / "fixtures" / "help.txt");
    // The line break itself is kept, so the expected text starts with "\n". expect_help cuts the
    // real output at the same place. A fixture without a line break would make substr throw.
    return help.substr(help.find('\n'));
}

void expect_help(const RunResult& r) {
    EXPECT_EQ(r.exit_code(), 0u) << describe(r);
    EXPECT_EQ(r.err, "");
    const std::string usage_line = r.out.substr(0, r.out.find('\n'));
    EXPECT_THAT(usage_line, StartsWith("Usage: "));
    // Only a part of the line is compared here, since the name may come with a directory or an
    // executable suffix.
    EXPECT_THAT(usage_line, HasSubstr("intake_suite"));
    EXPECT_THAT(usage_line, EndsWith(" [OPTIONS] [FILTERS...]"));
    EXPECT_EQ(r.out.substr(usage_line.size()), expected_help_after_usage_line());
}

TEST(SuiteCommandLine, HelpIsTheHandWrittenText) {
    // Help outranks a bad --format value and a pair of options that exclude each other. "-qh"
    // checks that it is also seen inside a group of short flags.
    const std::vector<std::vector<std::string>> lines = {
        {"--help"},
        {"--help", "--format=xml"},
        {"-h"},
        {"--h"},
        {"-qh"},
        // Help is asked before the gate is looked at.
        {"-Z", "unstable-options", "--help", "--ignored", "--include-ignored"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(::testing::PrintToString(line));
        expect_help(run_suite(line));
    }
}

TEST(SuiteCommandLine, RefusedLines) {
    // The text begins with the quote that closes the option's name: "The \"shuffle" plus this
    // reads: The "shuffle" flag is only accepted and so on. The rows for --shuffle-seed and the
    // formats are written out because they say "option" and "format" instead of "flag".
    const std::string gated =
        "\" flag is only accepted on the nightly compiler with -Z unstable-options";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
        // Empty means the case sets no gate variable; a value sets it to exactly that text.
        std::optional<std::string> gate;
    };
    // Only two rows open the gate. Both pass -Z and expect a message from a later check, which a
    // closed gate would hide behind its own refusal. The three bad thread counts differ on
    // purpose: 0 is a number but not allowed, "-1" is not accepted as digits, and an empty
    // argument has nothing to parse.
    const std::vector<Case> cases = {
        {{"--help", "--bogus"}, "Unrecognized option: 'bogus'", {}},
        {{"--exact", "--exact"}, "Option 'exact' given more than once", {}},
        {{"--test-threads"}, "Argument to option 'test-threads' missing", {}},
        {{"--list=yes"}, "Option 'list' does not take an argument", {}},
        {{"-Z", "unstable-options"}, "the option `Z` is only accepted on the nightly compiler", {}},
        {{"-Z", "other"}, "Unrecognized option to `Z`", "1"},
        {{"--force-run-in-process"}, "The \"force-run-in-process" + gated, {}},
        {{"--exclude-should-panic"}, "The \"exclude-should-panic" + gated, {}},
        {{"--fail-fast"}, "The \"fail-fast" + gated, {}},
        {{"--report-time"}, "The \"report-time" + gated, {}},
        {{"--ensure-time"}, "The \"ensure-time" + gated, {}},
        {{"--shuffle"}, "The \"shuffle" + gated, {}},
        {{"--shuffle-seed", "1"},
         "The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z "
         "unstable-options",
         {}},
        {{"--format", "json"},
         "The \"json\" format is only accepted on the nightly compiler with -Z unstable-options",
         {}},
        {{"--format", "junit"},
         "The \"junit\" format is only accepted on the nightly compiler with -Z unstable-options",
         {}},
        {{"-Z", "unstable-options", "--shuffle-seed", "x"},
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)",
         "1"},
        {{"--ignored", "--include-ignored"},
         "the options --include-ignored and --ignored are mutually exclusive",
         {}},
        {{"--test-threads=0"}, "argument for --test-threads must not be 0", {}},
        {{"--test-threads", "-1"},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in "
         "string)",
         {}},
        {{"--test-threads="},
         "argument for --test-threads must be a number > 0 (error: cannot parse integer from "
         "empty string)",
         {}},
        {{"--color", "sometimes"},
         "argument for --color must be auto, always, or never (was sometimes)",
         {}},
        {{"--format", "xml"},
         "argument for --format must be pretty, terse, json or junit (was xml)",
         {}},
        // The log-file warning is never written for a refused line.
        {{"--logfile", "unused.log", "--color", "x"},
         "argument for --color must be auto, always, or never (was x)",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // The test is whether the optional holds a value, not what the value is, so an empty
        // string would also go through run_with_gate.
        expect_refused(c.gate ? run_with_gate(c.arguments, *c.gate) : run_suite(c.arguments),
                       c.message);
    }
}

TEST(SuiteCommandLine, GateOpensWithAnyValueOfTheSwitch) {
    const std::vector<std::string> line = {"-Z", "unstable-options", "--format", "json", "--list"};
    // The same line is refused first without the switch, so the successes below can only come from
    // the variable.
    expect_refused(run_suite(line), "the option `Z` is only accepted on the nightly compiler");
    // The empty text and "0" are here because they might be read as "off"; being set is what
    // counts.
    for (const std::string value : {"", "0", "yes"}) {
        SCOPED_TRACE("switch set to '" + value + "'");
        const RunResult r = run_with_gate(line, value);
        EXPECT_EQ(r.exit_code(), 0u) << describe(r);
        EXPECT_EQ(r.err, "");
        // An opening brace is enough to show that the JSON format was really used for the listing.
        EXPECT_THAT(r.out, StartsWith("{"));
    }
}

TEST(SuiteCommandLine, ClosedGateReportsZWhateverElseIsWrong) {
    const std::string z_refused = "the option `Z` is only accepted on the nightly compiler";
    // Several parts of this line would be refused on their own: the format, the excluding pair,
    // the thread count and the gated flags. The closed gate must be the one reported, so its check
    // has to come before those.
    expect_refused(run_suite({"--format", "xml", "-Z", "unstable-options", "--ignored",
                              "--include-ignored", "--test-threads=0", "--shuffle", "--fail-fast"}),
                   z_refused);
    expect_refused(run_suite({"-Z", "nonsense", "--color", "x"}), z_refused);
    // Scanning errors and help come first.
    expect_refused(run_suite({"-Z", "unstable-options", "--bogus"}),
                   "Unrecognized option: 'bogus'");
    expect_help(run_suite({"-Z", "unstable-options", "--help"}));
}

TEST(SuiteCommandLine, LogfileWarningHasNoLineBreakAndTheRunGoesOn) {
    TempDir dir;
    // The log goes into a temporary directory, so the run leaves nothing in the working directory.
    const RunResult r = run_suite({"--logfile", path_to_utf8(dir / "run.log")});
    EXPECT_EQ(r.exit_code(), 0u) << describe(r);
    // An exact comparison: a line break after the warning would fail it.
    EXPECT_EQ(r.err, "warning: `--logfile` is deprecated");
    EXPECT_THAT(r.out, HasSubstr("test result: ok. 3 passed;"));
}

TEST(SuiteCommandLine, HiddenAliasIsSilent) {
    // The two spellings together are accepted, although an option such as --exact is refused when
    // given twice.
    const RunResult r = run_suite({"--nocapture", "--no-capture", "--list"});
    EXPECT_EQ(r.exit_code(), 0u) << describe(r);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("nocapture"), std::string::npos);
}

// A bad setting ends with the same status as a refused line, 101, but its report looks different:
// a heading that names the thread, then the message on a line of its own, without the "error: "
// prefix. What stands between the opening parenthesis and the colon is not compared.
void expect_fatal_report(const RunResult& r, const std::string& message) {
    EXPECT_EQ(r.exit_code(), 101u) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith("\nthread 'main' ("));
    EXPECT_THAT(r.err, HasSubstr(":\n" + message + "\n"));
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("error: ")));
}

TEST(SuiteCommandLine, BadSettingsEndTheProgram) {
    // Both halves of the gate are needed here, because the seed is read only when it is open.
    expect_fatal_report(run_suite({"-Z", "unstable-options"}, {{"INTAKE_ENABLE_UNSTABLE", "1"},
                                                               {"INTAKE_SHUFFLE_SEED", "12x"}}),
                        "INTAKE_SHUFFLE_SEED is `12x`, should be a number.");
    // The same 0 given as --test-threads=0 is a refused line; from the environment it becomes a
    // fatal report with another wording.
    expect_fatal_report(run_suite({}, {{"INTAKE_TEST_THREADS", "0"}}),
                        "INTAKE_TEST_THREADS is `0`, should be a positive integer.");

    // A listing never reads the thread count, and a closed gate never reads the seed.
    const RunResult listed = run_suite({"--list"}, {{"INTAKE_TEST_THREADS", "0"}});
    // The values are the ones refused above, so success here shows that they were not looked at.
    EXPECT_EQ(listed.exit_code(), 0u) << describe(listed);
    const RunResult ungated = run_suite({"--list"}, {{"INTAKE_SHUFFLE_SEED", "12x"}});
    EXPECT_EQ(ungated.exit_code(), 0u) << describe(ungated);
}

}  // namespace
}  // namespace intake::test
