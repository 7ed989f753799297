/*
 * Holds the one option table that serves both the argument scanner and the help text, so that what
 * is accepted and what is described come from the same entries. The entries are written with their
 * ids, checked for order while compiling, then copied without the ids into option_table.
 * scanned_options hands out that whole table and visible_options the part shown to users;
 * help_text joins a usage line, the rendered visible options and a fixed trailer. A new option
 * needs its enum member and its entry at the same position, ahead of the hidden alias at the end.
 */
#include "command_line/help_text.hpp"

#include <array>
#include <initializer_list>
#include <iterator>

namespace intake::runner {

namespace {

using enum OptionArgument;
using enum OptionOccurrence;

// The id is here for the compile-time check alone; scanner and help see just the entry.
struct IdentifiedEntry {
    OptionId id;
    OptionEntry entry;
};

// Every entry names its id, and the table is checked when the program is compiled to hold them
// in enum order, so that an id always reads the entry it names.
using enum OptionId;
// An entry gives the short name, the long name, the hint for its value, the description, whether
// it takes an argument and how often it may occur. An empty string stands for a part the option
// lacks: -Z has no long name, and plain flags have no hint. Line breaks inside a description are
// part of the text.
constexpr IdentifiedEntry identified_options[] = {
    {IncludeIgnored, {"", "include-ignored", "", "Run ignored and not ignored tests", None, Once}},
    {Ignored, {"", "ignored", "", "Run only ignored tests", None, Once}},
    {ForceRunInProcess,
     {"", "force-run-in-process", "",
      "Run tests inside the runner's own process when the build aborts on failure "
      "instead of unwinding",
      None, Once}},
    {ExcludeShouldPanic,
     {"", "exclude-should-panic", "", "Leave out tests that are marked as expected to fail", None,
      Once}},
    {Test, {"", "test", "", "Run tests and not benchmarks", None, Once}},
    {Bench, {"", "bench", "", "Run benchmarks instead of tests", None, Once}},
    {List, {"", "list", "", "List all tests and benchmarks", None, Once}},
    {FailFast, {"", "fail-fast", "", "Don't start new tests after the first failure", None, Once}},
    {Help, {"h", "help", "", "Display this message", None, Once}},
    {Logfile,
     {"", "logfile", "PATH", "Write logs to the specified file (deprecated)", Required, Once}},
    {NoCapture,
     {"", "no-capture", "", "don't capture stdout/stderr of each task, allow printing directly",
      None, Once}},
    {TestThreads,
     {"", "test-threads", "n_threads", "Number of threads used for running tests in parallel",
      Required, Once}},
    {Skip,
     {"", "skip", "FILTER",
      "Skip tests whose names contain FILTER (this flag can be used multiple times)", Required,
      Repeatable}},
    {Quiet,
     {"q", "quiet", "",
      "Display one character per test instead of one line. Alias to --format=terse", None, Once}},
    {Exact, {"", "exact", "", "Exactly match filters rather than by substring", None, Once}},
    {Color,
     {"", "color", "auto|always|never",
      "Configure coloring of output:\n"
      "    auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
      "    always = always colorize output;\n"
      "    never  = never colorize output;\n",
      Required, Once}},
    {Format,
     {"", "format", "pretty|terse|json|junit",
      "Configure formatting of output:\n"
      "    pretty = Print verbose output;\n"
      "    terse  = Display one character per test;\n"
      "    json   = Output a json document;\n"
      "    junit  = Output a JUnit document\n",
      Required, Once}},
    {ShowOutput, {"", "show-output", "", "Show captured stdout of successful tests", None, Once}},
    {Unstable,
     {"Z", "", "unstable-options",
      "Enable nightly-only flags:\n"
      "    unstable-options = Allow use of experimental features",
      Required, Once}},
    {ReportTime,
     {"", "report-time", "",
      "Show execution time of each test.\n"
      "\n"
      "Threshold values for colorized output can be configured via\n"
      "`INTAKE_TIME_UNIT`, `INTAKE_TIME_INTEGRATION` and `INTAKE_TIME_DOC`\n"
      "environment variables.\n"
      "\n"
      "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
      "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn "
      "time\n"
      "is 0.5 seconds, and the critical time is 2 seconds.\n"
      "\n"
      "Not available for --format=terse",
      None, Once}},
    {EnsureTime,
     {"", "ensure-time", "",
      "Treat excess of the test execution time limit as error.\n"
      "\n"
      "Threshold values for this option can be configured via\n"
      "`INTAKE_TIME_UNIT`, `INTAKE_TIME_INTEGRATION` and `INTAKE_TIME_DOC`\n"
      "environment variables.\n"
      "\n"
      "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
      "\n"
      "`CRITICAL_TIME` here means the limit that should not be exceeded by test.",
      None, Once}},
    {Shuffle, {"", "shuffle", "", "Run tests in random order", None, Once}},
    {ShuffleSeed,
     {"", "shuffle-seed", "SEED",
      "Run tests in random order; seed the random number generator with SEED", Required, Once}},
    // Accepted for old scripts; kept out of the help so that nobody starts using it.
    {NoCaptureAlias, {"", "nocapture", "", "Deprecated, use `--no-capture`", None, Once}},
};

// Holds when each id equals its position. If the entries with ids 4 and 5 changed places, the loop
// would find 5 at position 4 and return false, which stops the build at the assertion below.
constexpr bool in_id_order(std::span<const IdentifiedEntry> entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (static_cast<std::size_t>(entries[i].id) != i)
            return false;
    }
    return true;
}
static_assert(in_id_order(identified_options), "option table out of id order");

// Built while compiling and kept for the whole program, so spans into it do not expire. Copying in
// order keeps position and id equal, which lookups by OptionId depend on.
constexpr auto option_table = [] {
    std::array<OptionEntry, std::size(identified_options)> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = identified_options[i].entry;
    return table;
}();

// How many entries at the end of the table the help leaves out. They are cut off by count and not
// by name, so a hidden entry has to stay last, in the enum as well, and this number has to grow
// with each one added.
constexpr std::size_t hidden_aliases = 1;

// One "Test Attributes:" entry: the marker in backquotes, " - ", then the explanation
// lines, every line after the first aligned under the first.
std::string attribute_entry(std::string_view marker,
                            std::initializer_list<std::string_view> lines) {
    // The length of this head is also the indent of the later lines. For the marker `ignore =
    // true` it is 4 spaces, 13 characters in 2 backquotes and 3 for the dash with its spaces, 22
    // in all. The length counts bytes, so the lines align for plain ASCII markers.
    const std::string head = "    `" + std::string(marker) + "` - ";
    std::string text;
    for (std::string_view line : lines) {
        // `text` is empty only before the first line, because each pass adds at least a line
        // break.
        text += text.empty() ? head : std::string(head.size(), ' ');
        text += line;
        text += '\n';
    }
    return text;
}

// The flags named in this text are plain words, not taken from the option table, so renaming an
// option means changing them here by hand. The line breaks at the start set the text off from the
// option list that help_text puts before it.
std::string trailer() {
    std::string text =
        "\n"
        "\n"
        "The FILTER string is tested against the name of all tests, and only those\n"
        "tests whose names contain the filter are run. Multiple filter strings may\n"
        "be passed, which will run all tests matching any of the filters.\n"
        "\n"
        "By default, all tests are run in parallel. This can be altered with the\n"
        "--test-threads flag when running tests (set it to 1).\n"
        "\n"
        "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
        "the tests in random order. Pass the generated \"shuffle seed\" to\n"
        "--shuffle-seed to run the tests in the same order again. Note that\n"
        "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
        "parallel.\n"
        "\n"
        "All tests have their standard output and standard error captured by default.\n"
        "This can be overridden with the --no-capture flag to a value other than \"0\".\n"
        "Logging is not captured by default.\n"
        "\n"
        "Test Attributes:\n"
        "\n";
    // Each string in the braces becomes one line of output; the wrapping is done by hand, and
    // attribute_entry adds only the indent.
    text += attribute_entry("body = TestBody{...}",
                            {"Makes the record a test to be run. The body takes",
                             "no arguments and passes by returning 0."});
    text += attribute_entry("body = BenchBody{...}",
                            {"Makes the record a benchmark to be run. The body",
                             "takes one argument, the benchmark handle (Bencher&)."});
    text += attribute_entry("failure_expectation = FailureExpectation::expected()",
                            {"The test passes only if its body", "fails. An expected text may be",
                             "given, which the failure message",
                             "must contain:", "FailureExpectation::expected_with_text(\"foo\")."});
    text += attribute_entry(
        "ignore = true", {"The runner skips the test during normal runs.",
                          "Running with --ignored or --include-ignored will run", "these tests."});
    return text;
}

}  // namespace

// The position in this span is the numeric value of the OptionId, so callers may index it with an
// id.
std::span<const OptionEntry> scanned_options() {
    return option_table;
}

// A prefix of the same table: 23 of the 24 entries, at unchanged positions. The one left out is
// still accepted by the scanner, which gets the full table.
std::span<const OptionEntry> visible_options() {
    return scanned_options().first(option_table.size() - hidden_aliases);
}

// The program name goes in as it is given: `demo` yields `Usage: demo [OPTIONS] [FILTERS...]`.
// Returns the text and writes nothing.
std::string help_text(std::string_view program_name) {
    const std::string first_line =
        "Usage: " + std::string(program_name) + " [OPTIONS] [FILTERS...]";
    return render_usage(first_line, visible_options()) + trailer();
}

}  // namespace intake::runner
