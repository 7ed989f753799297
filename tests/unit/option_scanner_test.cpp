/*
 * Checks the command-line scanner and the help text rendered from option tables. The helpers put a
 * program name in front of the arguments and pass them to scan. It returns either a ScanResult,
 * which is asked for occurrences, values and free arguments, or an error whose message is compared
 * word for word. The layout tests render small tables and the visible options and compare columns,
 * wrapping and line breaks to the last space. At the end the complete help text is held against a
 * stored copy.
 */
#include "command_line/option_scanner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line/help_text.hpp"

namespace {

using intake::runner::OptionArgument;
using intake::runner::OptionEntry;
using intake::runner::OptionId;
using intake::runner::OptionOccurrence;
using intake::runner::render_usage;
using intake::runner::scan;
using intake::runner::scanned_options;
using intake::runner::ScanOutcome;
using intake::runner::ScanResult;
using intake::runner::visible_options;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The description column: wrapped rows, and descriptions that get a line of their own, start after
// 24 spaces.
const std::string continuation(24, ' ');

std::vector<std::string> command(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "prog");
    return arguments;
}

// An unexpected error is recorded as a failure, and the result of an empty command line is
// returned so that the caller can go on. That second scan is not checked, so it relies on a
// command line without arguments being accepted.
ScanResult scan_ok(const std::vector<std::string>& arguments) {
    ScanOutcome outcome = scan(scanned_options(), command(arguments));
    if (!outcome) {
        ADD_FAILURE() << "unexpected scan error: " << outcome.error().message;
        return *scan(scanned_options(), command({}));
    }
    return *std::move(outcome);
}

std::string scan_error(const std::vector<std::string>& arguments) {
    ScanOutcome outcome = scan(scanned_options(), command(arguments));
    return outcome ? "<no error>" : outcome.error().message;
}

// A repeated option is named by its long name if it has one, so "-qq" reports 'quiet' while Z
// stays 'Z'. Errors met while scanning use the name as typed, without its value: "--h=1" reports
// 'h', not 'help', and "--bogus=1" reports 'bogus'. A short group is read character by character,
// so "-qx" gets past q and stops at x.
TEST(OptionScanner, ErrorTexts) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--exact", "--exact"}, "Option 'exact' given more than once"},
        {{"--test-threads"}, "Argument to option 'test-threads' missing"},
        {{"--skip", "a", "--skip"}, "Argument to option 'skip' missing"},
        {{"--list=yes"}, "Option 'list' does not take an argument"},
        {{"--list="}, "Option 'list' does not take an argument"},
        {{"--h=1"}, "Option 'h' does not take an argument"},
        {{"-x"}, "Unrecognized option: 'x'"},
        {{"-qx"}, "Unrecognized option: 'x'"},
        {{"--bogus"}, "Unrecognized option: 'bogus'"},
        {{"--bogus=1"}, "Unrecognized option: 'bogus'"},
        {{"--x"}, "Unrecognized option: 'x'"},
        // An empty long name is no name at all, not the entry that has no long name (-Z).
        {{"--=unstable-options"}, "Unrecognized option: ''"},
        {{"--="}, "Unrecognized option: ''"},
        // Exact, case-sensitive names; no abbreviations.
        {{"--Exact"}, "Unrecognized option: 'Exact'"},
        {{"--exac"}, "Unrecognized option: 'exac'"},
        // A short group never cuts a multi-byte character in half.
        {{"-q\xc3\xa9"}, "Unrecognized option: '\xc3\xa9'"},
        {{"-q", "-q"}, "Option 'quiet' given more than once"},
        {{"--quiet", "-q"}, "Option 'quiet' given more than once"},
        {{"-qq"}, "Option 'quiet' given more than once"},
        {{"-h", "--help"}, "Option 'help' given more than once"},
        {{"-Z", "x", "-Z", "y"}, "Option 'Z' given more than once"},
        {{"-Zx", "--Z=y"}, "Option 'Z' given more than once"},
        {{"-qZ"}, "Argument to option 'Z' missing"},
        {{"--nocapture", "--nocapture"}, "Option 'nocapture' given more than once"},
        // Errors met while scanning win over repeated options.
        {{"--exact", "--exact", "--bogus"}, "Unrecognized option: 'bogus'"},
        // Repeats are reported in table order, not in command-line order.
        {{"--exact", "--exact", "-q", "-q"}, "Option 'quiet' given more than once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(scan_error(c.arguments), c.message);
    }
}

// Skip may be repeated. Each value is kept, duplicates too, and the count covers both ways of
// writing one, attached with "=" or as the next argument.
TEST(OptionScanner, ValuesKeepCommandLineOrder) {
    const ScanResult found = scan_ok({"--skip", "a", "--skip=b", "--skip", "a"});
    EXPECT_THAT(found.values(OptionId::Skip), ElementsAre("a", "b", "a"));
    EXPECT_EQ(found.first_value(OptionId::Skip), "a");
    EXPECT_EQ(found.count(OptionId::Skip), 3u);
}

// Only the first "=" separates, so "--format=a=b" has the value "a=b", and nothing after it means
// an empty value, not a missing one. In a short group the first option that takes a value ends the
// group: it gets the rest of the argument or, if nothing is left as in "-qZ", the next argument.
TEST(OptionScanner, AttachedValues) {
    EXPECT_EQ(scan_ok({"--test-threads="}).first_value(OptionId::TestThreads), "");
    EXPECT_EQ(scan_ok({"--format=a=b"}).first_value(OptionId::Format), "a=b");
    EXPECT_EQ(scan_ok({"-Zunstable-options"}).first_value(OptionId::Unstable), "unstable-options");
    EXPECT_EQ(scan_ok({"--Z=x"}).first_value(OptionId::Unstable), "x");

    const ScanResult group = scan_ok({"-qZ", "unstable-options", "rest"});
    EXPECT_TRUE(group.occurred(OptionId::Quiet));
    EXPECT_EQ(group.first_value(OptionId::Unstable), "unstable-options");
    EXPECT_THAT(group.free_arguments(), ElementsAre("rest"));
}

TEST(OptionScanner, NextArgumentIsTheValueWhateverItLooksLike) {
    const ScanResult skip_option = scan_ok({"--skip", "--exact"});
    EXPECT_THAT(skip_option.values(OptionId::Skip), ElementsAre("--exact"));
    EXPECT_FALSE(skip_option.occurred(OptionId::Exact));

    // "--" taken as a value does not end the options.
    const ScanResult skip_dashes = scan_ok({"--skip", "--", "--exact"});
    EXPECT_THAT(skip_dashes.values(OptionId::Skip), ElementsAre("--"));
    EXPECT_TRUE(skip_dashes.occurred(OptionId::Exact));
    EXPECT_THAT(skip_dashes.free_arguments(), IsEmpty());

    // An empty argument is a value as well; only the end of the command line makes a value
    // missing.
    EXPECT_EQ(scan_ok({"--logfile", ""}).first_value(OptionId::Logfile), "");
}

// A lone dash and an empty string are free arguments, and options may stand between free ones. The
// first "--" ends the options and is dropped itself, while a second one is kept like any other
// text.
TEST(OptionScanner, FreeArguments) {
    const ScanResult found = scan_ok({"stdin", "-", "", "--exact", "b"});
    EXPECT_THAT(found.free_arguments(), ElementsAre("stdin", "-", "", "b"));
    EXPECT_TRUE(found.occurred(OptionId::Exact));

    const ScanResult ended = scan_ok({"a", "--", "--exact", "--", "-q", "--bogus"});
    EXPECT_THAT(ended.free_arguments(), ElementsAre("a", "--exact", "--", "-q", "--bogus"));
    EXPECT_FALSE(ended.occurred(OptionId::Exact));
    EXPECT_FALSE(ended.occurred(OptionId::Quiet));
}

// The first element is passed over even where it looks like an unknown option. A list without a
// program name is accepted too and gives an empty result.
TEST(OptionScanner, ProgramNameIsNotScanned) {
    ScanOutcome outcome = scan(scanned_options(), {"--bogus", "x"});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_THAT(outcome->free_arguments(), ElementsAre("x"));

    ScanOutcome empty = scan(scanned_options(), {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_THAT(empty->free_arguments(), IsEmpty());
}

// Two dashes before a single character find the option by its short name, so "--h" means the same
// as "-h".
TEST(OptionScanner, ShortFormsAndOneCharacterLongNames) {
    const ScanResult long_h = scan_ok({"--h"});
    EXPECT_TRUE(long_h.occurred(OptionId::Help));

    const ScanResult group = scan_ok({"-qh"});
    EXPECT_TRUE(group.occurred(OptionId::Quiet));
    EXPECT_TRUE(group.occurred(OptionId::Help));
    EXPECT_FALSE(group.occurred(OptionId::Exact));
}

// The two spellings have separate ids, so using both is not a repeat. A caller that cares about
// either has to ask for both.
TEST(OptionScanner, HiddenAliasIsItsOwnEntry) {
    const ScanResult both = scan_ok({"--nocapture", "--no-capture"});
    EXPECT_TRUE(both.occurred(OptionId::NoCaptureAlias));
    EXPECT_TRUE(both.occurred(OptionId::NoCapture));
}

// Each table breaks one rule: a short name of two characters, a long name of only one, and an
// entry without any name. They throw instead of giving a scan error because no command line causes
// them, and they do so even when no option is used.
TEST(OptionScanner, MalformedTablesAreProgrammingErrors) {
    const std::vector<std::vector<OptionEntry>> tables = {
        {{"ab", "", "", "", OptionArgument::None, OptionOccurrence::Once}},
        {{"", "a", "", "", OptionArgument::None, OptionOccurrence::Once}},
        {{"", "", "", "", OptionArgument::None, OptionOccurrence::Once}},
    };
    for (const auto& table : tables) {
        EXPECT_THROW((void)scan(table, {"prog"}), std::logic_error);
        EXPECT_THROW((void)render_usage("x", table), std::logic_error);
    }
}

// The rendered usage block cut into entries, keyed by the first line of each.
std::map<std::string, std::string> entries_of(const std::string& block) {
    std::map<std::string, std::string> entries;
    std::istringstream lines(block);
    std::string line;
    std::string key;
    while (std::getline(lines, line)) {
        // Has to be tested before the four spaces, since a line with 24 leading spaces begins with
        // four as well. The usage line and the heading match neither test and are left out.
        if (line.starts_with(continuation)) {
            entries[key] += "\n" + line;
        } else if (line.starts_with("    ")) {
            key = line;
            entries[key] = line;
        }
    }
    return entries;
}

TEST(HelpLayout, RunnerEntriesAsDocumented) {
    const std::string block = render_usage("Usage: prog [OPTIONS] [FILTERS...]", visible_options());
    ASSERT_TRUE(block.starts_with("Usage: prog [OPTIONS] [FILTERS...]\n\nOptions:\n"));
    ASSERT_TRUE(block.ends_with("generator with SEED\n"));
    EXPECT_FALSE(block.ends_with("\n\n"));

    const auto entries = entries_of(block);
    EXPECT_EQ(entries.size(), 23u);
    // The hidden alias is not among the visible options. The spelling with a dash, "no-capture",
    // does not contain this text and stays visible.
    EXPECT_EQ(block.find("nocapture"), std::string::npos);

    const std::string c = continuation;
    // A selection of the 23 entries, each compared whole. The first line serves as the key and
    // includes the trailing space that stays behind when the description moves to the next line.
    const std::vector<std::string> documented = {
        "        --include-ignored \n" + c + "Run ignored and not ignored tests",
        "        --ignored       Run only ignored tests",
        "    -h, --help          Display this message",
        "        --logfile PATH  Write logs to the specified file (deprecated)",
        "        --no-capture    don't capture stdout/stderr of each task, allow\n" + c +
            "printing directly",
        "        --test-threads n_threads\n" + c +
            "Number of threads used for running tests in parallel",
        "        --skip FILTER   Skip tests whose names contain FILTER (this flag can\n" + c +
            "be used multiple times)",
        "    -q, --quiet         Display one character per test instead of one line.\n" + c +
            "Alias to --format=terse",
        "        --color auto|always|never\n" + c + "Configure coloring of output:\n" + c +
            "auto = colorize if stdout is a tty and tests are run\n" + c +
            "on serially (default);\n" + c + "always = always colorize output;\n" + c +
            "never = never colorize output;",
        "    -Z unstable-options Enable nightly-only flags:\n" + c +
            "unstable-options = Allow use of experimental features",
        "        --shuffle-seed SEED\n" + c +
            "Run tests in random order; seed the random number\n" + c + "generator with SEED",
    };
    for (const std::string& entry : documented) {
        const std::string key = entry.substr(0, entry.find('\n'));
        ASSERT_TRUE(entries.contains(key)) << key;
        EXPECT_EQ(entries.at(key), entry);
    }
}

// The entry views its texts: the caller keeps them alive while the entry is used.
OptionEntry flag(std::string_view long_name, std::string_view description) {
    return {"", long_name, "", description, OptionArgument::None, OptionOccurrence::Once};
}

// The entry as rendered in a table that also has a short option, as the runner's has.
std::string render_one(const OptionEntry& entry) {
    // Its short name makes the layout keep a column free for short names, so an entry without one
    // is indented by eight spaces. It stands last so that its line forms a fixed tail that can be
    // cut off.
    const OptionEntry sibling{"z", "", "", "z", OptionArgument::None, OptionOccurrence::Once};
    const std::string block = render_usage("first", std::vector<OptionEntry>{entry, sibling});
    const std::string head = "first\n\nOptions:\n";
    const std::string tail = "\n    -z                  z\n";
    EXPECT_TRUE(block.starts_with(head));
    EXPECT_TRUE(block.ends_with(tail));
    return block.substr(head.size(), block.size() - head.size() - tail.size());
}

// One space always follows the names. Eight spaces, two dashes, twelve letters and that space make
// 23, and one more pads to the description column. A thirteenth letter makes 24, so the
// description goes to the next line.
TEST(HelpLayout, DescriptionColumn) {
    // 23 characters before the description: one space of padding; 24: a line of its own.
    EXPECT_EQ(render_one(flag("abcdefghijkl", "d")), "        --abcdefghijkl  d");
    EXPECT_EQ(render_one(flag("abcdefghijklm", "d")),
              "        --abcdefghijklm \n" + continuation + "d");
    EXPECT_EQ(render_one({"x", "", "", "d", OptionArgument::None, OptionOccurrence::Once}),
              "    -x                  d");
    EXPECT_EQ(render_one({"x", "", "V", "d", OptionArgument::Required, OptionOccurrence::Once}),
              "    -x V                d");
    // The hint shows only for options that take a value.
    EXPECT_EQ(render_one({"x", "xx", "V", "d", OptionArgument::None, OptionOccurrence::Once}),
              "    -x, --xx            d");
}

// Fifty letters, a space and three letters fill a row of 54 exactly; with a fourth letter the last
// word moves down. A word longer than a row is not cut but gets a row to itself. Runs of spaces
// and tabs shrink to one space, and line breaks in the text are kept, but blank lines disappear,
// also at the end.
TEST(HelpLayout, RowsWrapAtFiftyFourColumns) {
    const std::string fits(54, 'a');
    const std::string too_long(60, 'b');
    const std::string c = "\n" + continuation;
    struct Case {
        std::string description;
        std::string rows;
    };
    const Case cases[] = {
        {fits, fits},
        {std::string(50, 'a') + " bbb", std::string(50, 'a') + " bbb"},
        {std::string(50, 'a') + " bbbb", std::string(50, 'a') + c + "bbbb"},
        {"x " + too_long + " y", "x" + c + too_long + c + "y"},
        {"  lead\n\n\n  and   runs   of\tspace  \r\nkept\r\n\n",
         "lead" + c + "and runs of space" + c + "kept"},
        {"", ""},
    };
    // An empty description still leaves the name padded with spaces up to the description column.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.description);
        EXPECT_EQ(render_one(flag("opt", k.description)), "        --opt           " + k.rows);
    }
}

// Names are indented by four spaces instead of eight here, but the descriptions keep their column.
// Entries follow each other without blank lines, and the block ends with one line break.
TEST(HelpLayout, EntriesJoinedByLineBreaks) {
    const std::vector<OptionEntry> table = {flag("aa", "one"), flag("bb", "two")};
    // No option has a short name, so no column is kept free for one.
    EXPECT_EQ(render_usage("Usage: p", table),
              "Usage: p\n\nOptions:\n"
              "    --aa                one\n"
              "    --bb                two\n");
}

// A file that cannot be opened gives an empty string, so the caller has to rule that out before
// comparing.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The stored copy does not come from the code, so a change to an option text or to the layout has
// to be repeated in help.txt.
TEST(HelpText, MatchesTheHandWrittenCopy) {
    // The path is joined from adjacent literals, so INTAKE_SOURCE_DIR must expand to a string
    // literal.
    const std::string expected = read_file(INTAKE_SOURCE_DIR "/tests/fixtures/help.txt");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(intake::runner::help_text("..."), expected);
}

}  // namespace
