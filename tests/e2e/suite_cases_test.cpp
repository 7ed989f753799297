// The suite's three intake cases run against a fake tool whose behaviour each test chooses,
// and against the stand-in tool.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/testing/system_info.hpp"
#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tool_record.hpp"

namespace intake::test {
namespace {

namespace fs = std::filesystem;

// The three names are spelled as the suite prints them. They serve to find a case in its report
// and also as the keys of records(), so a renamed case needs its constant changed here.
constexpr std::string_view stdin_case = "stdin_body_accepted";
constexpr std::string_view file_case = "message_file_body_accepted";
constexpr std::string_view positional_case = "positional_mangled_body_rejected";
const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD

bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The word after "test NAME ... " in the report ("ok", "FAILED"), if the case was reported.
std::optional<std::string> outcome_of(const std::string& report, std::string_view name) {
    // The trailing " ... " belongs to the search text, so a case whose name merely begins with
    // this one does not match.
    const std::string head = "test " + std::string(name) + " ... ";
    std::size_t at = report.find(head);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    at += head.size();
    // With no line feed after the outcome, npos - at is still larger than what remains, and substr
    // stops at the end of the report.
    return report.substr(at, report.find('\n', at) - at);
}

// Everything after the first line of the case's failure notice: the failure's message and
// whatever the output holds after it.
std::optional<std::string> after_notice(const std::string& output, std::string_view name) {
    // The notice has the form "thread 'NAME' (...) panicked at PLACE:" and the message starts on
    // the next line. What stands in the parentheses and the place are skipped unread, so the tests
    // do not depend on either.
    const std::size_t notice = output.find("thread '" + std::string(name) + "' (");
    if (notice == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t at = output.find(") panicked at ", notice);
    // A failed search is passed on as npos instead of being used as a start position, so one check
    // below covers both searches.
    const std::size_t line_end = at == std::string::npos ? at : output.find(":\n", at);
    if (line_end == std::string::npos) {
        return std::nullopt;
    }
    // Adding 2 steps over the colon and the line feed that end the notice's first line.
    return output.substr(line_end + 2);
}

// Checks that the case failed with exactly this message.
void expect_failed_with(const RunResult& run, std::string_view name, const std::string& message) {
    EXPECT_EQ(outcome_of(run.out, name), "FAILED") << name << "\n" << run.out;
    const auto rest = after_notice(run.both(), name);
    // ASSERT leaves just this helper. The calling test goes on with its next case, and the
    // dereference below is not reached without a value.
    ASSERT_TRUE(rest.has_value()) << name << " has no failure notice:\n" << run.both();
    // The added line feed pins the end of the message: a longer one on the same line fails. A
    // message that itself ends in a line feed, such as "expected scheduled status;
    // stderr=progress\n", must therefore be followed by a second one. The found text is cut to
    // 2000 bytes to keep a failure readable.
    EXPECT_TRUE(rest->starts_with(message + "\n"))
        << name << "\nexpected message: " << message << "\nfound: " << rest->substr(0, 2000);
}

// The line stops before the elapsed time, which differs from run to run, so callers look for it as
// a part of the output. For 1 passed and 2 failed it begins "test result: FAILED. 1 passed; 2
// failed;".
std::string summary_line(int passed, int failed) {
    return std::string("test result: ") + (failed == 0 ? "ok" : "FAILED") + ". " +
           std::to_string(passed) + " passed; " + std::to_string(failed) +
           " failed; 0 ignored; 0 measured; 0 filtered out; finished in ";
}

// The entries of a directory, by name.
std::vector<std::string> entries_of(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(path_to_utf8(entry.path().filename()));
    }
    // A directory iterator gives its entries in no fixed order; sorting makes the result
    // comparable with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Fixture that runs the suite as a child process. A test describes the tool's behaviour as
// environment settings, suite() passes them on with a default tool and temporary directory, and
// the test then judges the returned output. A test that also wants to see what the tool received
// points FAKE_TOOL_RECORD at records_ and calls records() afterwards. GoogleTest builds a new
// fixture for each test, so both directories start out fresh.
class SuiteCases : public ::testing::Test {
protected:
    // The suite with the fake tool as jex and its own temporary directory, one case at a time.
    RunResult suite(const EnvList& tool_settings, std::vector<std::string> arguments = {},
                    const std::vector<std::string>& removals = {},
                    const fs::path& program = suite_exe()) {
        EnvList environment;
        // A caller that lists the variable in removals wants it absent, so the default must not
        // put it back.
        if (std::find(removals.begin(), removals.end(), "INTAKE_BIN_jex") == removals.end()) {
            environment.emplace_back("INTAKE_BIN_jex", path_to_utf8(fake_tool_exe()));
        }
        // Which of these names is consulted depends on the platform: TMPDIR on POSIX systems, TMP
        // and TEMP on Windows. Setting all three leads to temp_ on either.
        for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
            environment.emplace_back(name, path_to_utf8(temp_.path()));
        }
        // The test's settings come after the defaults. Tests that pass their own INTAKE_BIN_jex
        // rely on the later entry for a name taking effect.
        environment.insert(environment.end(), tool_settings.begin(), tool_settings.end());
        // An empty list stands for the default arguments. A caller with arguments of its own has
        // to include the thread count itself, as the run through /bin/sh does.
        if (arguments.empty()) {
            arguments = {"--test-threads", "1"};
        }
        RunResult run = run_program(program, arguments, environment, {}, removals);
        // Whatever the cases did, their homes are gone.
        EXPECT_EQ(entries_of(temp_.path()), std::vector<std::string>{}) << run.both();
        return run;
    }

    // Records of the fake tool, keyed by the case that made them, which the arguments after
    // the subcommand tell.
    std::map<std::string, ToolRecord> records() const {
        // The record files are told apart by their content, not by their names, so the order in
        // which the directory yields them does not matter.
        std::map<std::string, ToolRecord> by_case;
        for (const auto& entry : fs::directory_iterator(records_.path())) {
            ToolRecord record = ToolRecord::parse(read_file(entry.path()));
            const auto arguments = record.arguments();
            const auto subcommand = std::find(arguments.begin(), arguments.end(), "new-alarm");
            // The subcommand is followed by the id and the time, so the case's own arguments begin
            // three places after it. Searching for the subcommand first allows for words put in
            // front by a command prefix: in {"extra-word", tool, "new-alarm", "test-id", "+1h",
            // "--"} it is at 2 and body_at is 5. If it is missing, body_at lies past the end and
            // both bounds checks below fail.
            const std::size_t body_at =
                static_cast<std::size_t>(subcommand - arguments.begin()) + 3;
            // The case that feeds standard input adds no arguments, so it is what remains when
            // neither of the other forms matches.
            std::string name(stdin_case);
            if (body_at < arguments.size() && arguments[body_at] == "--message-file") {
                name = file_case;
            } else if (body_at < arguments.size() && arguments[body_at] == "--") {
                name = positional_case;
            }
            // A case that started the tool twice is reported here, because emplace would silently
            // keep the first record and the map's size would not show the second.
            EXPECT_EQ(by_case.count(name), 0u) << "two records of " << name;
            by_case.emplace(name, std::move(record));
        }
        return by_case;
    }

    TempDir temp_;
    // Kept apart from temp_, since suite() requires temp_ to be empty after the run and records
    // lying there would break that check.
    TempDir records_;
};

// One behaviour of the fake tool and the verdict expected from each case. All three cases see the
// same behaviour, because the settings apply to the whole run of the suite.
struct VerdictRow {
    std::string name;
    EnvList tool;
    // Nothing: the case passes; otherwise the exact message it fails with.
    std::optional<std::string> stdin_message;
    std::optional<std::string> file_message;
    std::optional<std::string> positional_message;
};

TEST_F(SuiteCases, VerdictsFollowExitCodeAndStandardError) {
    // Long enough to show that a case's message carries the tool's output in full; the last row
    // compares all 5000 characters.
    const std::string long_line(5000, 'x');
    // The stdin and file cases want a zero exit and then NEW-ALARM-SCHEDULED on standard error;
    // the positional case wants a non-zero exit and then NEW-ALARM-INVALID or MSYS-mangled. The
    // exit code is judged first, so it decides the message when both are wrong. Doubled
    // backslashes are escapes that the fake tool turns into bytes. Ill-formed UTF-8 becomes one
    // U+FFFD per broken piece: e2 82 is the start of a valid sequence and gives one, while f0 80
    // and c0 af give two each.
    const std::vector<VerdictRow> rows = {
        {"scheduled on stderr",
         {{"FAKE_TOOL_STDERR", "NEW-ALARM-SCHEDULED\\n"}},
         std::nullopt,
         std::nullopt,
         "expected non-zero exit; stderr=NEW-ALARM-SCHEDULED\n"},
        {"marker amid other text",
         {{"FAKE_TOOL_STDERR", "info: xNEW-ALARM-SCHEDULEDx (id=1) done"}},
         std::nullopt,
         std::nullopt,
         "expected non-zero exit; stderr=info: xNEW-ALARM-SCHEDULEDx (id=1) done"},
        {"marker only on stdout",
         {{"FAKE_TOOL_STDOUT", "NEW-ALARM-SCHEDULED\\n"}, {"FAKE_TOOL_STDERR", "progress\\n"}},
         "expected scheduled status; stderr=progress\n",
         "expected scheduled status; stderr=progress\n",
         "expected non-zero exit; stderr=progress\n"},
        {"nothing on stderr",
         {},
         "expected scheduled status; stderr=",
         "expected scheduled status; stderr=",
         "expected non-zero exit; stderr="},
        {"marker in lower case",
         {{"FAKE_TOOL_STDERR", "new-alarm-scheduled"}},
         "expected scheduled status; stderr=new-alarm-scheduled",
         "expected scheduled status; stderr=new-alarm-scheduled",
         "expected non-zero exit; stderr=new-alarm-scheduled"},
        {"exit 0 with both rejection markers",
         {{"FAKE_TOOL_STDERR", "NEW-ALARM-INVALID MSYS-mangled"}},
         "expected scheduled status; stderr=NEW-ALARM-INVALID MSYS-mangled",
         "expected scheduled status; stderr=NEW-ALARM-INVALID MSYS-mangled",
         "expected non-zero exit; stderr=NEW-ALARM-INVALID MSYS-mangled"},
        {"exit 2 with MSYS-mangled",
         {{"FAKE_TOOL_EXIT", "2"}, {"FAKE_TOOL_STDERR", "error: MSYS-mangled path"}},
         "expected success; status=ExitStatus(ExitStatus(2)) stdout= stderr=error: MSYS-mangled "
         "path",
         "expected success; status=ExitStatus(ExitStatus(2)) stderr=error: MSYS-mangled path",
         std::nullopt},
        {"exit 2 with NEW-ALARM-INVALID",
         {{"FAKE_TOOL_EXIT", "2"}, {"FAKE_TOOL_STDERR", "NEW-ALARM-INVALID"}},
         "expected success; status=ExitStatus(ExitStatus(2)) stdout= stderr=NEW-ALARM-INVALID",
         "expected success; status=ExitStatus(ExitStatus(2)) stderr=NEW-ALARM-INVALID",
         std::nullopt},
        {"exit 2 with neither marker",
         {{"FAKE_TOOL_EXIT", "2"},
          {"FAKE_TOOL_STDERR", "msys-mangled new-alarm-invalid NEW-ALARM-SCHEDULED"}},
         "expected success; status=ExitStatus(ExitStatus(2)) stdout= stderr=msys-mangled "
         "new-alarm-invalid NEW-ALARM-SCHEDULED",
         "expected success; status=ExitStatus(ExitStatus(2)) stderr=msys-mangled "
         "new-alarm-invalid NEW-ALARM-SCHEDULED",
         "expected rejection diagnostic; stderr=msys-mangled new-alarm-invalid "
         "NEW-ALARM-SCHEDULED"},
        {"exit 3",
         {{"FAKE_TOOL_EXIT", "3"},
          {"FAKE_TOOL_STDOUT", "out line\\n"},
          {"FAKE_TOOL_STDERR", "err line\\n"}},
         "expected success; status=ExitStatus(ExitStatus(3)) stdout=out line\n stderr=err line\n",
         "expected success; status=ExitStatus(ExitStatus(3)) stderr=err line\n",
         "expected rejection diagnostic; stderr=err line\n"},
        {"ill-formed UTF-8, exit 0",
         {{"FAKE_TOOL_STDOUT", "\\xff out"},
          {"FAKE_TOOL_STDERR",
           "NEW-ALARM-\\xffSCHEDULED \\xe2\\x82|\\xf0\\x80|\\xc0\\xaf|caf\\xc3\\xa9"}},
         "expected scheduled status; stderr=NEW-ALARM-" + replacement + "SCHEDULED " + replacement +
             "|" + replacement + replacement + "|" + replacement + replacement + "|caf\xc3\xa9",
         "expected scheduled status; stderr=NEW-ALARM-" + replacement + "SCHEDULED " + replacement +
             "|" + replacement + replacement + "|" + replacement + replacement + "|caf\xc3\xa9",
         "expected non-zero exit; stderr=NEW-ALARM-" + replacement + "SCHEDULED " + replacement +
             "|" + replacement + replacement + "|" + replacement + replacement + "|caf\xc3\xa9"},
        {"ill-formed UTF-8, exit 2",
         {{"FAKE_TOOL_EXIT", "2"},
          {"FAKE_TOOL_STDOUT", "\\xfe"},
          {"FAKE_TOOL_STDERR", "NEW-ALARM-\\x80INVALID MSYS-\\xedmangled"}},
         "expected success; status=ExitStatus(ExitStatus(2)) stdout=" + replacement +
             " stderr=NEW-ALARM-" + replacement + "INVALID MSYS-" + replacement + "mangled",
         "expected success; status=ExitStatus(ExitStatus(2)) stderr=NEW-ALARM-" + replacement +
             "INVALID MSYS-" + replacement + "mangled",
         "expected rejection diagnostic; stderr=NEW-ALARM-" + replacement + "INVALID MSYS-" +
             replacement + "mangled"},
        {"several lines, exit 2",
         {{"FAKE_TOOL_EXIT", "2"},
          {"FAKE_TOOL_STDERR", "first line\\nsecond line\\n\\n\\tfourth\\r\\n" + long_line}},
         "expected success; status=ExitStatus(ExitStatus(2)) stdout= stderr=first line\nsecond "
         "line\n\n\tfourth\r\n" +
             long_line,
         "expected success; status=ExitStatus(ExitStatus(2)) stderr=first line\nsecond "
         "line\n\n\tfourth\r\n" +
             long_line,
         "expected rejection diagnostic; stderr=first line\nsecond line\n\n\tfourth\r\n" +
             long_line},
    };
    for (const VerdictRow& row : rows) {
        SCOPED_TRACE(row.name);
        const RunResult run = suite(row.tool);
        int failed = 0;
        // One exit code cannot satisfy all three cases, so each row has between one and three
        // failures. "scheduled on stderr" fails the positional case alone, giving 2 passed and 1
        // failed; "nothing on stderr" fails all three.
        for (const auto& [name, message] : {std::pair{file_case, row.file_message},
                                            std::pair{positional_case, row.positional_message},
                                            std::pair{stdin_case, row.stdin_message}}) {
            if (message) {
                ++failed;
                expect_failed_with(run, name, *message);
            } else {
                EXPECT_EQ(outcome_of(run.out, name), "ok") << name << "\n" << run.both();
                // A passing case must not leave a failure notice either, which the word in the
                // report alone would not reveal.
                EXPECT_FALSE(after_notice(run.both(), name).has_value()) << name;
            }
        }
        EXPECT_TRUE(has(run.out, summary_line(3 - failed, failed))) << run.out;
        // The suite's exit code is 101 as soon as one case fails, however many do.
        EXPECT_EQ(run.exit_code(), failed == 0 ? 0u : 101u);
    }
}

// Exit 3 with a rejection marker satisfies the positional case and fails the other two. The
// expected text runs unbroken from the heading to the summary, so an extra name or a different
// order breaks the match.
TEST_F(SuiteCases, FailuresAreListedInNameOrder) {
    const RunResult run =
        suite({{"FAKE_TOOL_EXIT", "3"}, {"FAKE_TOOL_STDERR", "NEW-ALARM-INVALID"}});
    EXPECT_EQ(run.exit_code(), 101u);
    EXPECT_TRUE(has(run.out,
                    "\nfailures:\n    message_file_body_accepted\n    "
                    "stdin_body_accepted\n\ntest result: FAILED. 1 passed; 2 failed;"))
        << run.out;
}

TEST_F(SuiteCases, AToolKilledByASignalNeverPasses) {
    // Running the fake tool directly first shows whether a signal really ends it on this platform.
    // Where it does not, the run would describe an ordinary exit and the test is skipped.
    const RunResult probe = run_program(fake_tool_exe(), {}, {{"FAKE_TOOL_SIGNAL", "9"}});
    if (!probe.status.signal) {
        GTEST_SKIP() << "this platform does not end programs by signals";
    }
    // Standard error carries both kinds of marker, so the verdicts depend on the status alone.
    // Death by a signal is no success, which fails the two accepting cases; for the rejecting case
    // it counts as a non-zero exit, and with the marker present that case passes.
    const RunResult run = suite(
        {{"FAKE_TOOL_SIGNAL", "9"}, {"FAKE_TOOL_STDERR", "NEW-ALARM-SCHEDULED NEW-ALARM-INVALID"}});
    for (const std::string_view name : {stdin_case, file_case}) {
        EXPECT_EQ(outcome_of(run.out, name), "FAILED") << name;
        const auto rest = after_notice(run.both(), name);
        ASSERT_TRUE(rest.has_value()) << run.both();
        EXPECT_TRUE(rest->starts_with("expected success; status=")) << *rest;
        // The search is limited to the message's first line, so the signal's name cannot be picked
        // up from later output.
        EXPECT_TRUE(has(rest->substr(0, rest->find('\n')), "SIGKILL")) << *rest;
    }
    EXPECT_EQ(outcome_of(run.out, positional_case), "ok");
    EXPECT_EQ(run.exit_code(), 101u);
}

TEST_F(SuiteCases, HomesGoToTheOutsideRunnersTemporaryDirectory) {
    TempDir given;
    // suite() still sets the usual temporary directory variables to temp_, so homes found under
    // the other directory show that TEST_TMPDIR takes precedence. No marker is set here: the
    // cases' verdicts are of no interest, just the recorded homes.
    const RunResult run = suite({{"FAKE_TOOL_RECORD", path_to_utf8(records_.path())},
                                 {"TEST_TMPDIR", path_to_utf8(given.path())}});
    const auto by_case = records();
    ASSERT_EQ(by_case.size(), 3u) << run.both();
    for (const auto& [name, record] : by_case) {
        SCOPED_TRACE(name);
        const fs::path home = path_from_utf8(record.value("env HOME").value_or(""));
        // Both sides are resolved, so a directory reached through a link or spelled differently
        // still compares equal.
        EXPECT_EQ(fs::weakly_canonical(home.parent_path()), fs::weakly_canonical(given.path()));
    }
    // suite() checks temp_ alone, so the removal of the homes has to be checked here for this
    // directory.
    EXPECT_EQ(entries_of(given.path()), std::vector<std::string>{});
}

TEST_F(SuiteCases, SandboxHoldsExactlyWhatTheToolIsPromised) {
    const RunResult run = suite({{"FAKE_TOOL_RECORD", path_to_utf8(records_.path())},
                                 {"FAKE_TOOL_STDERR", "NEW-ALARM-SCHEDULED"}});
    EXPECT_EQ(outcome_of(run.out, stdin_case), "ok") << run.both();
    const auto by_case = records();
    ASSERT_EQ(by_case.size(), 3u) << "each case runs the tool once, in a home of its own";

    // Forward slashes on each platform: the path goes into JSON text, where a backslash would need
    // escaping. The check for backslashes further down relies on the same rule.
    const std::string built = fs::path(jex_exe()).generic_string();
    const std::string live_ids = R"({"ids":[],"last_used":""})";  // 25 bytes, no line feed
    const std::vector<std::string> base_listing = {
        "dir .claude", "file .claude/LIVE_AGENT_IDS.json", "file .claude/settings.json", "dir spt"};
    // These are the arguments after the common three. The message file's path lies inside the home
    // and is known only per record, so it is appended in the loop. The positional text is a single
    // argument, spaces included, in the shape an MSYS shell gives to one that began with a slash.
    const std::map<std::string, std::vector<std::string>> case_arguments = {
        {std::string(stdin_case), {}},
        {std::string(file_case), {"--message-file"}},
        {std::string(positional_case), {"--", "C:/Program Files/Git/gsd-plan-phase 19"}},
    };
    std::vector<std::string> homes;
    for (const auto& [name, record] : by_case) {
        SCOPED_TRACE(name);
        const std::string home = record.value("env HOME").value_or("");
        homes.push_back(home);
        EXPECT_EQ(record.value("env USERPROFILE"), home);
        // Compared as paths and not as strings, so the kind of separator does not matter on
        // Windows.
        EXPECT_EQ(path_from_utf8(record.value("env SPT_HOME").value_or("")),
                  path_from_utf8(home) / "spt");
        // The home itself is already gone, and canonical needs an existing path, so it is its
        // parent that is resolved.
        EXPECT_EQ(fs::canonical(path_from_utf8(home).parent_path()), temp_.path());
        EXPECT_TRUE(std::regex_match(path_to_utf8(path_from_utf8(home).filename()),
                                     std::regex(R"(\.tmp[A-Za-z0-9]{6})")))
            << home;

        std::vector<std::string> arguments = {"new-alarm", "test-id", "+1h"};
        const auto& extra = case_arguments.at(name);
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        if (name == file_case) {
            arguments.push_back(path_to_utf8(path_from_utf8(home) / "msg.txt"));
        }
        EXPECT_EQ(record.arguments(), arguments);
        // The record must hold an entry for standard input in each case, empty for the two that
        // send nothing; a missing entry is not equal to "" and fails too. The text sent has no
        // line feed at its end, unlike the message file.
        EXPECT_EQ(record.value("stdin"), name == stdin_case ? "stdin reminder body" : "");

        std::vector<std::string> listing = base_listing;
        if (name == file_case) {
            // The listing is ordered by name, and index 3 puts msg.txt after the two files in
            // .claude and before spt.
            listing.insert(listing.begin() + 3, "file msg.txt");
            EXPECT_EQ(record.value("file msg.txt"), "reminder from file\n");
        }
        EXPECT_EQ(record.listing(), listing);
        EXPECT_EQ(record.value("file .claude/LIVE_AGENT_IDS.json"), live_ids);

        // The path is the one fixed at build time; a cross build run under wine sees the
        // build's root as drive Z:.
        const std::string settings = record.value("file .claude/settings.json").value_or("");
        // Builds the exact settings text for one tool path: JEX is the path itself and LIVE is the
        // path followed by " live". Any change in spacing or key order fails the comparison.
        auto settings_for = [](const std::string& p) {
            return R"({"env":{"JEX":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})";
        };
        EXPECT_TRUE(settings == settings_for(built) || settings == settings_for("Z:" + built))
            << settings;
        EXPECT_EQ(settings.find('\\'), std::string::npos);
    }
    // unique sees just neighbouring duplicates, so the homes are sorted first. Reaching the end
    // means that no two cases shared a home.
    std::sort(homes.begin(), homes.end());
    EXPECT_EQ(std::unique(homes.begin(), homes.end()), homes.end());
}

TEST_F(SuiteCases, HomesGoAlsoWhenTheToolLeftThingsBehind) {
    // The link's target lies outside the home. A removal that went through the link would delete
    // keep.txt, which is what the last check in the loop looks for.
    TempDir outside;
    write_file(outside / "keep.txt", "still here\n");
    const EnvList leave = {{"FAKE_TOOL_LEAVE", "files,dirs,readonly,symlink"},
                           {"FAKE_TOOL_LINK_TARGET", path_to_utf8(outside.path())}};

    // The fake tool really leaves what it is asked to (the link only where links can be made).
    TempDir probe_home;
    fs::create_directories(probe_home / "spt");
    EnvList probe_env = leave;
    probe_env.emplace_back("HOME", path_to_utf8(probe_home.path()));
    const RunResult probe = run_program(fake_tool_exe(), {}, probe_env);
    ASSERT_EQ(probe.exit_code(), 0u) << probe.err;
    EXPECT_TRUE(fs::exists(probe_home / "deep/er/est/leaf.txt"));
    EXPECT_TRUE(fs::exists(probe_home / "locked/read-only.txt"));
    // Not an assertion, since making links may be refused on some systems. The value goes into the
    // failure text below, to tell whether the link existed at all.
    const bool linked = fs::is_symlink(probe_home / "outside-link");

    // Homes must go after a passing case as well as after a failing one. With exit 0 the stdin
    // case passes; with 3 it fails on the exit code in spite of the marker.
    for (const std::string exit_code : {"0", "3"}) {
        SCOPED_TRACE("tool exit " + exit_code);
        EnvList tool = leave;
        tool.emplace_back("FAKE_TOOL_EXIT", exit_code);
        tool.emplace_back("FAKE_TOOL_STDERR", "NEW-ALARM-SCHEDULED");
        const RunResult run = suite(tool);  // checks that the temporary directory is empty
        EXPECT_EQ(outcome_of(run.out, stdin_case), exit_code == "0" ? "ok" : "FAILED");
        EXPECT_EQ(read_file(outside / "keep.txt"), "still here\n")
            << "the link was followed (links made: " << linked << ")";
    }
}

// A chain far deeper than the descriptor limit and than any path the system takes at once
// goes with its home, on a small case stack, and the cases are judged as without it. Under
// wine every call on a path walks the whole path on the host, so the chain there is only
// as deep as keeps the run short, still far past MAX_PATH.
TEST_F(SuiteCases, AHomeHoldingAVeryDeepChainIsRemoved) {
    const bool windows = platform::running_on_windows();
    const std::string depth = windows ? "300" : "10000";
    // 131072 bytes of stack for 10000 levels is about 13 bytes per level, so a removal that calls
    // itself once per directory would run out of stack.
    const EnvList tool = {{"FAKE_TOOL_LEAVE", "chain"},
                          {"FAKE_TOOL_CHAIN_DEPTH", depth},
                          {"FAKE_TOOL_STDERR", "NEW-ALARM-SCHEDULED"},
                          {"INTAKE_MIN_STACK", "131072"}};

    TempDir probe_home;
    EnvList probe_env = tool;
    probe_env.emplace_back("HOME", path_to_utf8(probe_home.path()));
    const RunResult probe = run_program(fake_tool_exe(), {}, probe_env);
    // Anything besides the marker on standard error means the chain was not completed, and the run
    // of the suite would then prove nothing about deep homes.
    ASSERT_EQ(probe.err, "NEW-ALARM-SCHEDULED") << "the fake tool made no full chain";

    // Under sh -c the word after the script becomes $0 and the rest becomes "$@", the suite and
    // its arguments. exec replaces the shell, so the limit of 256 descriptors is inherited and the
    // status seen here is the suite's own. Holding one directory open per level would need far
    // more than 256.
    RunResult run;
    if (windows) {
        run = suite(tool);
    } else {
        // Few descriptors, as a tight limit gives them; the suite itself needs some too.
        run = suite(tool,
                    {"-c", R"(ulimit -n 256 && exec "$@")", "sh", path_to_utf8(suite_exe()),
                     "--test-threads", "1"},
                    {}, "/bin/sh");
    }
    // Running out of stack would end the suite by a signal, so this is checked before the
    // verdicts.
    EXPECT_FALSE(run.status.signal.has_value()) << run.both();
    EXPECT_EQ(outcome_of(run.out, stdin_case), "ok");
    EXPECT_EQ(outcome_of(run.out, file_case), "ok");
    expect_failed_with(run, positional_case, "expected non-zero exit; stderr=NEW-ALARM-SCHEDULED");
    EXPECT_TRUE(has(run.out, summary_line(2, 1))) << run.out;
}

TEST_F(SuiteCases, SixtyFourMebibytesOnStandardErrorAreAllCaptured) {
    // 67108864 bytes, far more than a pipe holds at once, so the suite has to keep reading while
    // the tool is still writing.
    const std::size_t size = std::size_t{64} << 20;
    const RunResult run = suite({{"FAKE_TOOL_STDERR_BYTES", std::to_string(size)},
                                 {"FAKE_TOOL_STDERR", "\\nNEW-ALARM-SCHEDULED NEW-ALARM-INVALID"},
                                 {"FAKE_TOOL_READ_STDIN", "0"}});
    EXPECT_EQ(outcome_of(run.out, stdin_case), "ok");
    EXPECT_EQ(outcome_of(run.out, file_case), "ok");
    // The rejecting case shows every byte in its message.
    const auto rest = after_notice(run.both(), positional_case);
    ASSERT_TRUE(rest.has_value());
    const std::string head = "expected non-zero exit; stderr=";
    ASSERT_TRUE(rest->starts_with(head));
    // The filler consists of dots, so the first other character must stand exactly size bytes
    // after the head: earlier means lost bytes, later means extra ones. Comparing positions also
    // keeps 64 MiB out of a failure's text.
    EXPECT_EQ(rest->find_first_not_of('.', head.size()), head.size() + size);
    // 39 is the length of the compared text: a line feed, 19 characters, a space, 17 characters
    // and the line feed that ends the message.
    EXPECT_EQ(rest->compare(head.size() + size, 39, "\nNEW-ALARM-SCHEDULED NEW-ALARM-INVALID\n"),
              0);
}

TEST_F(SuiteCases, ToolPathVariableNamingADirectoryIsASetupFailure) {
    TempDir not_a_tool;
    // The variable is set but leads to no program. The cases must report what failed to start,
    // which is a different failure from having no path at all, hence the check that "is unset"
    // does not appear.
    const RunResult run = suite({{"INTAKE_BIN_jex", path_to_utf8(not_a_tool.path())}});
    // The last part of the path is enough to recognise it, and leaves open how the message writes
    // the separators before it.
    const std::string dir_name = path_to_utf8(not_a_tool.path().filename());
    for (const std::string_view name : {file_case, positional_case, stdin_case}) {
        EXPECT_EQ(outcome_of(run.out, name), "FAILED") << name;
        const auto rest = after_notice(run.both(), name);
        ASSERT_TRUE(rest.has_value()) << run.both();
        const std::string message = rest->substr(0, rest->find('\n'));
        EXPECT_TRUE(has(message, "NotFound")) << message;
        EXPECT_TRUE(has(message, dir_name)) << message;
        EXPECT_FALSE(has(message, "is unset")) << message;
    }
    EXPECT_EQ(run.exit_code(), 101u);
}

// Copies the suite into a directory of its own, so that no tool sits beside it.
class SuiteElsewhere : public SuiteCases {
protected:
    fs::path place_suite(const fs::path& dir) {
        fs::create_directories(dir);
        const fs::path copy = dir / suite_exe().filename();
        // copy_file without options fails when the target exists, so a directory can take the
        // suite once. The rows that use this each name a directory of their own.
        fs::copy_file(suite_exe(), copy);
        return copy;
    }
    void place_tool(const fs::path& dir) {
        // The fake tool is placed under the real tool's file name, because that is the name looked
        // for. The directory must exist already.
        fs::copy_file(fake_tool_exe(), dir / jex_exe().filename());
    }
    // Every tool path variable the suite could inherit.
    static std::vector<std::string> path_variables() {
        // The variable is listed even when it is not set, because its presence in the removals is
        // also what stops suite() from adding the default. The others have to go too: their names
        // would show up in the help text that the tests compare exactly.
        std::vector<std::string> names = {"INTAKE_BIN_jex"};
        for (const std::string& name : platform::env_names()) {
            if (name.starts_with("INTAKE_BIN_")) {
                names.push_back(name);
            }
        }
        return names;
    }

    // The copies live here and not in temp_, which suite() expects to find empty.
    TempDir place_;
};

TEST_F(SuiteElsewhere, WithoutAToolTheCasesSayWhereToLook) {
    const fs::path copy = place_suite(place_.path());
    // The message has two lines: this one and the help that depends on which other variables are
    // set.
    const std::string unset = "`INTAKE_BIN_jex` is unset\n";
    struct Row {
        EnvList extra;
        std::string help;
    };
    // With another variable of the same kind present, the help names what follows the prefix:
    // INTAKE_BIN_other_tool is listed as "other_tool".
    const std::vector<Row> rows = {
        {{},
         "help: if this is running within a unit test, move it to an integration test to gain "
         "access to `INTAKE_BIN_jex`"},
        {{{"INTAKE_BIN_other_tool", "/nowhere/other"}},
         "help: available binary names are \"other_tool\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.help);
        EnvList environment = row.extra;
        // If a tool were found after all, this marker would let the two accepting cases pass, so
        // their failure shows that none was started.
        environment.emplace_back("FAKE_TOOL_STDERR", "NEW-ALARM-SCHEDULED");
        const RunResult run = suite(environment, {}, path_variables(), copy);
        for (const std::string_view name : {file_case, positional_case, stdin_case}) {
            expect_failed_with(run, name, unset + row.help);
        }
        EXPECT_EQ(run.exit_code(), 101u);
    }

    // A link that leads nowhere is followed, so nothing is there either.
    std::error_code error;
    // The link bears the tool's file name and sits beside the copied suite, where a real tool
    // would be found. Its target is not created, so the expected message is the same as with
    // nothing there.
    fs::create_symlink(place_ / "gone", place_.path() / jex_exe().filename(), error);
    if (error) {
        return;  // no links here
    }
    const RunResult run = suite({}, {}, path_variables(), copy);
    for (const std::string_view name : {file_case, positional_case, stdin_case}) {
        expect_failed_with(run, name, unset + rows.front().help);
    }
}

TEST_F(SuiteElsewhere, AToolBesideTheSuiteIsFound) {
    struct Row {
        std::string layout;
        fs::path suite_dir;
        fs::path tool_dir;
        bool found;
    };
    // A tool is found in the suite's own directory, except that a directory called deps stands for
    // the one above it. The third row shows that deps itself is then not searched, the fourth that
    // another name does not lead upwards. Separate directories a to d keep one row's tool out of
    // the next row's reach.
    const std::vector<Row> rows = {
        {"beside", place_ / "a", place_ / "a", true},
        {"one level up from deps", place_ / "b" / "deps", place_ / "b", true},
        {"inside deps only", place_ / "c" / "deps", place_ / "c" / "deps", false},
        {"one level up, not deps", place_ / "d" / "sub", place_ / "d", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.layout);
        const fs::path copy = place_suite(row.suite_dir);
        fs::create_directories(row.tool_dir);
        place_tool(row.tool_dir);
        const RunResult run =
            suite({{"FAKE_TOOL_STDERR", "NEW-ALARM-SCHEDULED"}}, {}, path_variables(), copy);
        EXPECT_EQ(outcome_of(run.out, stdin_case), row.found ? "ok" : "FAILED") << run.both();
        // The complaint must appear exactly when the tool is not found, so a failure for some
        // other reason does not count as "not found".
        EXPECT_EQ(has(run.both(), "`INTAKE_BIN_jex` is unset"), !row.found);
    }
}

TEST_F(SuiteCases, ACommandPrefixStartsItsFirstWordWithTheRest) {
    const std::string fake = path_to_utf8(fake_tool_exe());
    ASSERT_EQ(fake.find(' '), std::string::npos) << "a prefix is split at spaces";
    const std::string tool = path_to_utf8(jex_exe());
    struct Row {
        std::string prefix;
        // What the started program receives before the subcommand: the prefix's remaining words
        // and then the tool's path. The fake tool is the program started here, and the path of the
        // tool it stands in front of is merely an argument to it.
        std::vector<std::string> leading;
    };
    // A bare first word is searched for on the search path (on Windows also beside the suite).
    const std::string bare = path_to_utf8(fake_tool_exe().stem());
    // The prefix is split at each single space, so two spaces in a row leave an empty word between
    // them: the second row becomes the program, "", "word" and the tool. A prefix of one word adds
    // nothing before the tool.
    const std::vector<Row> rows = {
        {fake + " extra-word", {"extra-word", tool}},
        {fake + "  word", {"", "word", tool}},
        {fake, {tool}},
        {bare + " extra-word", {"extra-word", tool}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prefix);
        // The rows share records_. Without clearing it, records() would meet the previous row's
        // files and report two records for a case.
        for (const auto& entry : fs::directory_iterator(records_.path())) {
            fs::remove(entry.path());
        }
        // The variable's name holds the build's target; setting it for both targets this
        // project builds keeps the test the same on each.
        const RunResult run = suite({{"INTAKE_BIN_jex", tool},
                                     {"INTAKE_TARGET_X86_64_LINUX_GNU_LAUNCHER", row.prefix},
                                     {"INTAKE_TARGET_X86_64_W64_MINGW32_LAUNCHER", row.prefix},
                                     {"FAKE_TOOL_RECORD", path_to_utf8(records_.path())},
                                     {"FAKE_TOOL_STDERR", "NEW-ALARM-SCHEDULED"},
                                     {"PATH", path_to_utf8(fake_tool_exe().parent_path())}});
        EXPECT_EQ(outcome_of(run.out, stdin_case), "ok") << run.both();
        const auto by_case = records();
        ASSERT_EQ(by_case.size(), 3u) << "every case starts the prefix's program";
        for (const auto& [name, record] : by_case) {
            std::vector<std::string> expected = row.leading;
            expected.insert(expected.end(), {"new-alarm", "test-id", "+1h"});
            const std::vector<std::string> arguments = record.arguments();
            // Checked before the range below is formed, which would otherwise reach past the end
            // of a shorter list.
            ASSERT_GE(arguments.size(), expected.size()) << name;
            // Just the front is compared, because what follows "+1h" differs between the cases.
            EXPECT_EQ(std::vector<std::string>(
                          arguments.begin(),
                          arguments.begin() + static_cast<std::ptrdiff_t>(expected.size())),
                      expected)
                << name;
        }
    }
}

// The README's prefixes of a program of the platform, searched for by their bare names: the
// command interpreter on Windows, env elsewhere; also for a tool whose path has a space, which
// the command line then quotes (a bare `cmd /c` would take the quotes away).
TEST_F(SuiteCases, AProgramOfThePlatformWrapsTheTool) {
    // The prefix is split at spaces like any other, so cmd gets /d, /c and call as words of their
    // own. /d keeps cmd from running AutoRun commands, whose output or effects could otherwise
    // reach the case.
    const std::string prefix = platform::running_on_windows() ? "cmd /d /c call" : "env";
    const TempDir place;
    const fs::path spaced = place / "a folder with spaces";
    fs::create_directories(spaced);
    const fs::path spaced_tool = spaced / jex_exe().filename();
    fs::copy_file(jex_exe(), spaced_tool);
    for (const fs::path& tool : {jex_exe(), spaced_tool}) {
        SCOPED_TRACE(path_to_utf8(tool));
        const RunResult run = suite({{"INTAKE_BIN_jex", path_to_utf8(tool)},
                                     {"INTAKE_TARGET_X86_64_LINUX_GNU_LAUNCHER", prefix},
                                     {"INTAKE_TARGET_X86_64_W64_MINGW32_LAUNCHER", prefix}});
        EXPECT_EQ(run.exit_code(), 0u) << run.both();
        EXPECT_NE(run.out.find(summary_line(3, 0)), std::string::npos) << run.both();
    }
}

// A temporary directory of 300 characters: the call that tells it cannot return it, and every
// home file is past MAX_PATH.
TEST_F(SuiteCases, TemporaryDirectoryPastMaxPath) {
    fs::path long_temp = temp_.path();
    // Each step adds a separator and 40 characters, so no single name comes near the usual limit
    // of 255. From a start of 20 characters, seven steps give 307.
    while (path_to_utf8(long_temp).size() < 300) {
        long_temp /= std::string(40, 'd');
    }
    fs::create_directories(long_temp);
    // Built by hand instead of through suite(), whose check for an empty temp_ would fail on the
    // long directories that this test makes there.
    EnvList environment = {{"INTAKE_BIN_jex", path_to_utf8(jex_exe())}};
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
        environment.emplace_back(name, path_to_utf8(long_temp));
    }
    const RunResult run = run_program(suite_exe(), {"--test-threads", "1"}, environment);
    EXPECT_EQ(run.exit_code(), 0u) << run.both();
    EXPECT_NE(run.out.find(summary_line(3, 0)), std::string::npos) << run.both();
}

TEST_F(SuiteCases, TheStandInToolPassesAllThree) {
    const RunResult run = suite({{"INTAKE_BIN_jex", path_to_utf8(jex_exe())}});
    // regex_match has to cover the whole of standard output, so an additional line anywhere fails
    // the test. The elapsed time is the one part left open, and it must have two decimals.
    EXPECT_TRUE(std::regex_match(
        run.out, std::regex("\nrunning 3 tests\n"
                            "test message_file_body_accepted \\.\\.\\. ok\n"
                            "test positional_mangled_body_rejected \\.\\.\\. ok\n"
                            "test stdin_body_accepted \\.\\.\\. ok\n"
                            "\ntest result: ok\\. 3 passed; 0 failed; 0 ignored; 0 measured; 0 "
                            "filtered out; finished in [0-9]+\\.[0-9]{2}s\n\n")))
        << run.out << run.err;
    EXPECT_EQ(run.exit_code(), 0u);
}

}  // namespace
}  // namespace intake::test
