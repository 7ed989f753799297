// Homes kept for a person to look into: which ones the setting keeps, what a kept case's
// output tells of its home, and that the line it prints starts the tool again as the case
// started it (same exit code, same standard error, same arguments, variables and input).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/shell_run.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tool_record.hpp"

namespace intake::test {
namespace {

namespace fs = std::filesystem;

// Each test runs the suite program as a child process with a fake tool and with its temporary
// directory set to one the test owns, then checks that three views of the kept homes agree: the
// account in a case's section of standard output, the listing on standard error, and the
// directories really left behind. The accounts are parsed out of the report by one regular
// expression, which also serves to cut them out again when a report is compared with that of a
// plain run. The replay test goes further and feeds the printed line to a shell, comparing the
// record the fake tool writes then with the one from the suite's run.
const std::vector<std::string> case_names = {
    "message_file_body_accepted", "positional_mangled_body_rejected", "stdin_body_accepted"};

// Sorted because directory iteration has no defined order. Only the direct entries are listed, so
// one kept home counts as one name whatever it holds.
std::vector<std::string> entries_of(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(path_to_utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// What a kept case printed of its home.
struct Account {
    std::string home;
    std::vector<std::string> variables;
    std::string shell;
    std::string line;
};

// Groups: 1 the home, 2 the whole block of variable lines, 3 the shell, 4 the line to run. The
// repeated inner group does not capture, since a repeated capture would keep only its last line;
// account_of splits the block instead.
const std::regex& account_form() {
    static const std::regex form(
        "kept home: ([^\n]*)\n((?:  [A-Z_]+=[^\n]*\n)*)to run the tool again as this case ran it "
        "\\((sh|cmd)\\):\n  ([^\n]*)\n");
    return form;
}

// Replaces every account in the report, its last newline included, so the text around each one
// closes up as if it had not been printed.
std::string without_accounts(const std::string& report) {
    return std::regex_replace(report, account_form(), "");
}

// The account at the start of the case's section of the report, when there is one.
std::optional<Account> account_of(const std::string& report, const std::string& name) {
    const std::regex& form = account_form();
    const std::string head = "---- " + name + " stdout ----\n";
    const std::size_t at = report.find(head);
    if (at == std::string::npos)
        return std::nullopt;
    std::smatch match;
    // The section needs a named string: the match holds iterators into it and is read after the
    // search.
    const std::string section = report.substr(at + head.size());
    // match_continuous lets the match begin only at the section's first character. Without it, a
    // case that has no account would be given that of a later case.
    if (!std::regex_search(section, match, form, std::regex_constants::match_continuous))
        return std::nullopt;
    Account account{match[1], {}, match[3], match[4]};
    const std::string variables = match[2];
    // Each line is two spaces, the variable and a newline. For "  HOME=/a\n" the newline is at 9,
    // so substr(2, 7) gives "HOME=/a" and the next line starts at 10. The form guarantees the
    // closing newline, so find always succeeds here.
    for (std::size_t start = 0; start < variables.size();) {
        const std::size_t end = variables.find('\n', start);
        account.variables.push_back(variables.substr(start + 2, end - start - 2));
        start = end + 1;
    }
    return account;
}

// The report with what differs from run to run made the same: durations and thread ids.
std::string steady(const std::string& report) {
    static const std::regex duration("finished in [0-9.]+s");
    static const std::regex thread("' \\([0-9]+\\) panicked");
    return std::regex_replace(std::regex_replace(report, duration, "finished in Ts"), thread,
                              "' (N) panicked");
}

// The records have a directory apart from the homes, so that counting the entries of temp_ counts
// homes alone.
class KeptHomes : public ::testing::Test {
protected:
    // The suite with the fake tool as jex and homes in a directory of the test's own.
    RunResult suite(const EnvList& settings, std::vector<std::string> arguments = {}) {
        EnvList environment = {{"INTAKE_BIN_jex", path_to_utf8(fake_tool_exe())}};
        // POSIX systems look at TMPDIR, Windows at TMP and TEMP; setting all three moves the homes
        // on either.
        for (const char* name : {"TMPDIR", "TMP", "TEMP"})
            environment.emplace_back(name, path_to_utf8(temp_.path()));
        // The test's settings come last: AHomeWhoseToolNeverStartedSaysSo names INTAKE_BIN_jex a
        // second time and relies on the later entry taking effect.
        environment.insert(environment.end(), settings.begin(), settings.end());
        // One thread keeps the cases in a fixed order, without which the reports of two runs could
        // not be compared as text.
        arguments.insert(arguments.begin(), {"--test-threads", "1"});
        return run_program(suite_exe(), arguments, environment);
    }

    // The listing after the run, for the cases whose homes were kept.
    std::string listing(const RunResult& run, const std::vector<std::string>& names) {
        std::string text = "kept homes:\n";
        for (const std::string& name : names) {
            const auto account = account_of(run.out, name);
            text += "    " + name + ": " + (account ? account->home : "<no account>") + "\n";
        }
        return text;
    }

    TempDir temp_;
    TempDir records_;
};

// Exit code 3 makes all three cases fail, so the value "failed" keeps every home and each case has
// a line to replay.
TEST_F(KeptHomes, ThePrintedLineRunsTheToolAgainAsTheCaseDid) {
    // Kept apart from the settings because the replay needs the same variables. The "\\n" reaches
    // the fake tool as a backslash and an n; the tool writes it as a newline, as the expectation
    // on again.err shows.
    const EnvList tool = {{"FAKE_TOOL_EXIT", "3"},
                          {"FAKE_TOOL_STDERR", "refused: it's a \"test\" & more\\n"},
                          {"FAKE_TOOL_RECORD", path_to_utf8(records_.path())}};
    EnvList settings = tool;
    settings.emplace_back("INTAKE_KEEP_HOMES", "failed");
    const RunResult run = suite(settings);
    ASSERT_EQ(run.exit_code(), 101u) << run.both();
    EXPECT_EQ(entries_of(temp_.path()).size(), 3u);
    EXPECT_TRUE(run.err.ends_with(listing(run, case_names))) << run.err;

    for (const std::string& name : case_names) {
        SCOPED_TRACE(name);
        const auto account = account_of(run.out, name);
        ASSERT_TRUE(account.has_value()) << run.out;
        const fs::path home = path_from_utf8(account->home);
        ASSERT_TRUE(fs::is_directory(home / "spt")) << account->home;
        EXPECT_EQ(account->variables,
                  (std::vector<std::string>{"HOME=" + account->home, "USERPROFILE=" + account->home,
                                            "SPT_HOME=" + path_to_utf8(home / "spt")}));
        EXPECT_EQ(read_file(home / "tool-stdin"),
                  name == "stdin_body_accepted" ? "stdin reminder body" : "");

        const fs::path record_file = records_ / (path_to_utf8(home.filename()) + ".record");
        const ToolRecord first = ToolRecord::parse(read_file(record_file));
        // The replay writes its record under the same name, that of the home. Were the first left
        // in place, the check that the file exists would pass even if the line had started
        // nothing.
        fs::remove(record_file);
        // The account lists only the three home variables, so those steering the fake tool must be
        // given again.
        const RunResult again = run_shell_line(account->line, tool);
        EXPECT_EQ(again.exit_code(), 3u) << account->line << "\n" << again.both();
        EXPECT_EQ(again.err, "refused: it's a \"test\" & more\n") << account->line;
        EXPECT_NE(run.out.find("stderr=" + again.err), std::string::npos) << run.out;
        ASSERT_TRUE(fs::exists(record_file)) << account->line << "\n" << again.both();
        const ToolRecord second = ToolRecord::parse(read_file(record_file));
        for (const char* key : {"program", "env HOME", "env USERPROFILE", "env SPT_HOME", "stdin"})
            EXPECT_EQ(second.value(key), first.value(key)) << key;
        EXPECT_EQ(second.arguments(), first.arguments());
    }
}

TEST_F(KeptHomes, OnlyTheTwoWordsKeepHomesAndOtherwiseTheReportIsUnchanged) {
    // Two cases pass (exit 0 and the marker), the rejecting one fails.
    const EnvList tool = {{"FAKE_TOOL_STDERR", "NEW-ALARM-SCHEDULED"}};
    const RunResult plain = suite(tool);
    ASSERT_EQ(plain.exit_code(), 101u) << plain.both();
    ASSERT_EQ(entries_of(temp_.path()), std::vector<std::string>{});

    // The value is matched exactly: other capitals or a leading space count as no setting at all.
    for (const char* value : {"", "none", "FAILED", "All", "1", " failed"}) {
        SCOPED_TRACE(std::string("INTAKE_KEEP_HOMES=") + value);
        EnvList settings = tool;
        settings.emplace_back("INTAKE_KEEP_HOMES", value);
        const RunResult run = suite(settings);
        EXPECT_EQ(steady(run.out), steady(plain.out));
        EXPECT_EQ(run.err, plain.err);
        EXPECT_EQ(entries_of(temp_.path()), std::vector<std::string>{});
    }

    struct Row {
        std::string value;
        std::vector<std::string> arguments;
        std::vector<std::string> kept;
        // Cases whose account the report shows.
        std::vector<std::string> shown;
    };
    const std::string failing = "positional_mangled_body_rejected";
    const std::vector<Row> rows = {
        {"failed", {}, {failing}, {failing}},
        // A passing case's output stays in its capture unless it is asked for.
        {"all", {}, case_names, {failing}},
        {"all", {"--show-output"}, case_names, case_names},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value + (row.arguments.empty() ? "" : " " + row.arguments.front()));
        EnvList settings = tool;
        settings.emplace_back("INTAKE_KEEP_HOMES", row.value);
        const RunResult run = suite(settings, row.arguments);
        EXPECT_EQ(run.exit_code(), 101u) << run.both();
        // Holds only because the end of the loop empties temp_ after each row.
        EXPECT_EQ(entries_of(temp_.path()).size(), row.kept.size());
        for (const std::string& name : case_names) {
            const bool shown =
                std::find(row.shown.begin(), row.shown.end(), name) != row.shown.end();
            EXPECT_EQ(account_of(run.out, name).has_value(), shown) << name << "\n" << run.out;
        }
        // The listing names every kept home, by case, and nothing else.
        std::string expected = "kept homes:\n";
        for (const std::string& name : row.kept) {
            // The home is taken from the listing, not from the account, since a passing case may
            // be kept without its account being shown.
            const std::size_t at = run.err.find("    " + name + ": ");
            ASSERT_NE(at, std::string::npos) << name << "\n" << run.err;
            // Six is the four leading spaces plus the colon and space: for the 19 letters of
            // "stdin_body_accepted" the path starts 25 after the match.
            const std::size_t start = at + 6 + name.size();
            const std::string home = run.err.substr(start, run.err.find('\n', start) - start);
            EXPECT_TRUE(fs::is_directory(path_from_utf8(home))) << home;
            if (const auto account = account_of(run.out, name)) {
                EXPECT_EQ(account->home, home);
            }
            expected += "    " + name + ": " + home + "\n";
        }
        // Equality also fixes the order of the listing, which the separate searches above would
        // not notice.
        EXPECT_EQ(run.err, expected);
        // Apart from the accounts, the report says what it says without the setting.
        if (row.arguments.empty()) {
            // Left out with --show-output, which adds sections for the passing cases that the
            // plain report lacks.
            EXPECT_EQ(steady(without_accounts(run.out)), steady(plain.out));
        }
        for (const std::string& entry : entries_of(temp_.path()))
            fs::remove_all(temp_ / entry);
    }
}

// The tool's path is a directory, which no system can start as a program. The account then has one
// plain sentence in place of the variables and the line to run.
TEST_F(KeptHomes, AHomeWhoseToolNeverStartedSaysSo) {
    const RunResult run =
        suite({{"INTAKE_BIN_jex", path_to_utf8(records_.path())}, {"INTAKE_KEEP_HOMES", "failed"}},
              {"--exact", "stdin_body_accepted"});
    EXPECT_EQ(run.exit_code(), 101u) << run.both();
    const std::vector<std::string> homes = entries_of(temp_.path());
    ASSERT_EQ(homes.size(), 1u);
    const std::string home = path_to_utf8(temp_ / homes.front());
    EXPECT_NE(run.out.find("---- stdin_body_accepted stdout ----\nkept home: " + home +
                           "\nthe tool was not started\n\nthread 'stdin_body_accepted'"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "kept homes:\n    stdin_body_accepted: " + home + "\n");
}

}  // namespace
}  // namespace intake::test
