// The stand-in tool run as a program, in a home laid out the way the suite lays it out.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "jex/json.hpp"
#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace intake::test {
namespace {

namespace fs = std::filesystem;

// Runs jex as a child process in a temporary home and judges it by its exit code, its two output
// streams and the alarm file it leaves on disk. The fixture lays out a valid home, so a test
// breaks just the part it is about, and jex() starts the program with its variables pointed there.
// alarm_file() and alarm() then look at what was recorded. The exit codes are kept apart: 0 for
// success, 1 for a bad environment or an existing alarm, 2 for a refused id or body, 64 for wrong
// usage.
constexpr std::string_view settings_text =
    R"({"env":{"JEX":"/b/jex","LIVE":"/b/jex live"},"hooks":{}})";
// The array may be empty but has to be an array: the environment test puts an object in its place
// and expects a refusal.
constexpr std::string_view live_ids_text = R"({"ids":[],"last_used":""})";

class JexProgram : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so no alarm carries over between tests. The
    // alarms directory is deliberately absent here, because the usage test checks that it has not
    // appeared.
    JexProgram() {
        fs::create_directories(home_ / ".claude");
        fs::create_directories(home_ / "spt");
        write_file(home_ / ".claude" / "settings.json", settings_text);
        write_file(home_ / ".claude" / "LIVE_AGENT_IDS.json", live_ids_text);
    }

    // HOME is the usual variable on POSIX systems and USERPROFILE on Windows; setting both keeps
    // the real user's home out of the run on either.
    EnvList environment() const {
        return {{"HOME", path_to_utf8(home_.path())},
                {"USERPROFILE", path_to_utf8(home_.path())},
                {"SPT_HOME", path_to_utf8(home_ / "spt")}};
    }

    RunResult jex(const std::vector<std::string>& arguments, const std::string& input = {},
                  const std::vector<std::string>& removals = {}) {
        EnvList overrides;
        for (const auto& entry : environment()) {
            // A name to be removed must not also be set, or the result would hang on which list is
            // applied last. With removals {"SPT_HOME"}, HOME and USERPROFILE are still passed.
            if (std::find(removals.begin(), removals.end(), entry.first) == removals.end()) {
                overrides.push_back(entry);
            }
        }
        return run_program(jex_exe(), arguments, overrides, input, removals);
    }

    // Builds the path without touching the disk: "same" gives spt/alarms/same.json under the home.
    // The refusal test uses it to ask for a file that must not exist.
    fs::path alarm_file(std::string_view id) const {
        return home_.path() / "spt" / "alarms" / path_from_utf8(std::string(id) + ".json");
    }

    // The recorded alarm's fields, or nothing when no alarm was recorded.
    std::optional<jex::JsonValue> alarm(std::string_view id) const {
        if (!fs::exists(alarm_file(id))) {
            return std::nullopt;
        }
        auto parsed = jex::parse_json(read_file(alarm_file(id)));
        // EXPECT_ rather than ASSERT_, because gtest's fatal macros work only in functions that
        // return void.
        EXPECT_TRUE(parsed.has_value());
        return std::move(parsed).value();
    }

    TempDir home_;
};

// An empty part is found in any text, so a row with an empty message would check nothing.
bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST_F(JexProgram, AcceptsABodyFromEachSource) {
    // The line end is part of the expected body too, which shows that a file's text is recorded
    // untrimmed.
    write_file(home_ / "msg.txt", "reminder from file\n");
    const std::string message_file = path_to_utf8(home_ / "msg.txt");
    struct Row {
        std::string id;
        std::vector<std::string> extra;
        std::string input;
        std::string body;
        std::string source;
    };
    // The rows share one home and the id names the alarm file, so each id must be unique; a
    // repeated one would be refused as existing. In "from-words" the two words are joined by one
    // space, while the double space inside the second word stays.
    const std::vector<Row> rows = {
        {"from-stdin", {}, "stdin reminder body", "stdin reminder body", "stdin"},
        {"from-file", {"--message-file", message_file}, "", "reminder from file\n", "message-file"},
        // The file wins, and standard input is then left unread.
        {"file-over-stdin",
         {"--message-file", message_file},
         "ignored",
         "reminder from file\n",
         "message-file"},
        {"from-words", {"--", "call", "the  plumber"}, "", "call the  plumber", "arguments"},
        {"odd-bytes", {}, "quote \" back \\ tab\t nl\n", "quote \" back \\ tab\t nl\n", "stdin"},
        // Raw bytes: no line ends translated, and 0x1A does not end the input.
        {"raw-bytes", {}, "crlf\r\nctrl-z \x1a after", "crlf\r\nctrl-z \x1a after", "stdin"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments = {"new-alarm", row.id, "+1h"};
        // The extra arguments go after ID and WHEN, so "--" and the words behind it come last.
        arguments.insert(arguments.end(), row.extra.begin(), row.extra.end());
        const RunResult result = jex(arguments, row.input);
        EXPECT_EQ(result.exit_code(), 0u) << row.id << ": " << result.err;
        EXPECT_TRUE(has(result.err, "NEW-ALARM-SCHEDULED")) << row.id << ": " << result.err;
        EXPECT_FALSE(has(result.err, "NEW-ALARM-INVALID")) << row.id;
        EXPECT_TRUE(has(result.out, row.id)) << row.id << ": " << result.out;
        const auto recorded = alarm(row.id);
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(recorded.has_value()) << row.id;
        EXPECT_EQ(*recorded->member("id")->as_string(), row.id);
        // WHEN is recorded as the text that was given, not as a computed time.
        EXPECT_EQ(*recorded->member("when")->as_string(), "+1h");
        EXPECT_EQ(*recorded->member("body")->as_string(), row.body) << row.id;
        EXPECT_EQ(*recorded->member("body_source")->as_string(), row.source) << row.id;
    }
}

TEST_F(JexProgram, RefusesBlankAndMangledBodies) {
    write_file(home_ / "blank.txt", " \n\t\n");
    struct Row {
        std::string id;
        std::vector<std::string> extra;
        std::string input;
        bool mangled;
    };
    // Blank covers more than empty: spaces, tabs and line ends alone are refused too. In
    // "no-words" the bare "--" already chooses the arguments as source, so the text on standard
    // input does not rescue it. The mangled rows cover both slash styles.
    const std::vector<Row> rows = {
        {"empty-stdin", {}, "", false},
        {"blank-stdin", {}, "  \r\n\t ", false},
        {"no-words", {"--"}, "stdin is not read", false},
        {"empty-word", {"--", ""}, "", false},
        {"blank-file", {"--message-file", path_to_utf8(home_ / "blank.txt")}, "", false},
        {"mangled-word", {"--", "C:/Program Files/Git/gsd-plan-phase 19"}, "", true},
        {"mangled-stdin", {}, "D:\\Program Files (x86)\\Git\\usr\\bin\n", true},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments = {"new-alarm", row.id, "+1h"};
        arguments.insert(arguments.end(), row.extra.begin(), row.extra.end());
        const RunResult result = jex(arguments, row.input);
        EXPECT_EQ(result.exit_code(), 2u) << row.id;
        EXPECT_TRUE(has(result.err, "NEW-ALARM-INVALID")) << row.id << ": " << result.err;
        // Comparing the two bools checks both directions: a blank body must not be reported as
        // mangled.
        EXPECT_EQ(has(result.err, "MSYS-mangled"), row.mangled) << row.id << ": " << result.err;
        EXPECT_FALSE(has(result.err, "NEW-ALARM-SCHEDULED")) << row.id;
        EXPECT_FALSE(fs::exists(alarm_file(row.id))) << row.id;
    }
}

TEST_F(JexProgram, RefusesAnIdThatWouldLeaveTheAlarmsDirectory) {
    const RunResult result = jex({"new-alarm", "../../escaped", "+1h", "--", "body"});
    EXPECT_EQ(result.exit_code(), 2u);
    EXPECT_TRUE(has(result.err, "NEW-ALARM-INVALID")) << result.err;
    // Two steps up from spt/alarms is the home itself, so this is where the file would land if the
    // id were joined to the alarms directory.
    EXPECT_FALSE(fs::exists(home_ / "escaped.json"));
    // The same id resolved from spt would land one level higher, beside the home.
    EXPECT_FALSE(fs::exists(home_.path().parent_path() / "escaped.json"));
}

TEST_F(JexProgram, KeepsAnExistingAlarm) {
    // Fatal, because the second call proves nothing unless the first alarm exists.
    ASSERT_EQ(jex({"new-alarm", "same", "+1h", "--", "first"}).exit_code(), 0u);
    // Both WHEN and body differ from the first call, so an overwrite would show in the recorded
    // body.
    const RunResult second = jex({"new-alarm", "same", "+2h", "--", "second"});
    EXPECT_EQ(second.exit_code(), 1u);
    EXPECT_TRUE(has(second.err, "already exists")) << second.err;
    EXPECT_EQ(*alarm("same")->member("body")->as_string(), "first");
}

TEST_F(JexProgram, UsageErrorsExitWith64) {
    struct Row {
        std::vector<std::string> arguments;
        std::string message_part;
    };
    const std::vector<Row> rows = {
        {{}, "no subcommand"},
        {{"frobnicate"}, "unknown subcommand 'frobnicate'"},
        {{"new-alarm"}, "needs an ID and a WHEN"},
        {{"new-alarm", "test-id"}, "needs a WHEN"},
        {{"new-alarm", "test-id", "+1h", "--loud"}, "unknown option '--loud'"},
        {{"new-alarm", "test-id", "+1h", "--message-file"}, "needs a PATH"},
        {{"new-alarm", "test-id", "+1h", "--message-file", path_to_utf8(home_ / "absent.txt")},
         "does not exist"},
        {{"new-alarm", "test-id", "+1h", "--message-file", path_to_utf8(home_ / "spt")},
         "is not a file"},
    };
    for (const Row& row : rows) {
        const RunResult result = jex(row.arguments);
        EXPECT_EQ(result.exit_code(), 64u) << row.message_part;
        EXPECT_TRUE(has(result.err, row.message_part)) << result.err;
        EXPECT_TRUE(has(result.err, "usage: jex new-alarm ID WHEN")) << result.err;
        // The NEW-ALARM- notices belong to scheduling and refusal; a usage error prints its
        // message and the usage text instead.
        EXPECT_FALSE(has(result.err, "NEW-ALARM-")) << result.err;
        EXPECT_TRUE(result.out.empty());
    }
    // Checked once after all rows: none of them got as far as creating the directory.
    EXPECT_FALSE(fs::exists(home_ / "spt" / "alarms"));

    // Usage that was asked for goes to standard output with exit 0, while after an error it goes
    // to standard error with 64.
    const RunResult help = jex({"--help"});
    EXPECT_EQ(help.exit_code(), 0u);
    EXPECT_TRUE(help.out.starts_with("usage: jex new-alarm ID WHEN")) << help.out;
    EXPECT_TRUE(help.err.empty());
}

TEST_F(JexProgram, ChecksItsEnvironmentBeforeScheduling) {
    struct Row {
        std::string name;
        std::string settings;
        std::string live_ids;
        std::string message_part;
    };
    // Each row spoils one file and keeps the other valid, so the expected message can come only
    // from the spoiled one. The first row's trailing comma is what makes it invalid JSON.
    const std::vector<Row> rows = {
        {"settings not JSON", "{\"env\":{\"JEX\":\"/b/jex\",}}", std::string(live_ids_text),
         "settings.json not valid JSON"},
        {"settings without JEX", R"({"env":{"LIVE":"x"}})", std::string(live_ids_text),
         "settings.json has no string \"JEX\""},
        {"settings an array", "[]", std::string(live_ids_text), "settings.json not a JSON object"},
        {"ids not an array", std::string(settings_text), R"({"ids":{}})",
         "LIVE_AGENT_IDS.json has no \"ids\" array"},
        {"ids truncated", std::string(settings_text), R"({"ids":[)",
         "LIVE_AGENT_IDS.json not valid JSON"},
    };
    for (const Row& row : rows) {
        // Both files are written for every row, so damage from the row before does not linger.
        write_file(home_ / ".claude" / "settings.json", row.settings);
        write_file(home_ / ".claude" / "LIVE_AGENT_IDS.json", row.live_ids);
        const RunResult result = jex({"new-alarm", "test-id", "+1h"}, "body");
        EXPECT_EQ(result.exit_code(), 1u) << row.name;
        EXPECT_TRUE(has(result.err, row.message_part)) << row.name << ": " << result.err;
        EXPECT_FALSE(has(result.err, "NEW-ALARM-")) << row.name;
    }
    // The last row leaves a truncated ids file behind; the checks below each need a home with a
    // single fault.
    write_file(home_ / ".claude" / "settings.json", settings_text);
    write_file(home_ / ".claude" / "LIVE_AGENT_IDS.json", live_ids_text);

    fs::remove(home_ / ".claude" / "LIVE_AGENT_IDS.json");
    RunResult result = jex({"new-alarm", "test-id", "+1h"}, "body");
    EXPECT_EQ(result.exit_code(), 1u);
    EXPECT_TRUE(has(result.err, "LIVE_AGENT_IDS.json does not exist")) << result.err;
    write_file(home_ / ".claude" / "LIVE_AGENT_IDS.json", live_ids_text);

    result = jex({"new-alarm", "test-id", "+1h"}, "body", {"SPT_HOME"});
    EXPECT_EQ(result.exit_code(), 1u);
    EXPECT_TRUE(has(result.err, "SPT_HOME is not set")) << result.err;

    // Comes last because it takes away the directory that the other checks need.
    fs::remove_all(home_ / "spt");
    result = jex({"new-alarm", "test-id", "+1h"}, "body");
    EXPECT_EQ(result.exit_code(), 1u);
    EXPECT_TRUE(has(result.err, "is not an existing directory")) << result.err;
    // The program must report the missing directory, not create it.
    EXPECT_FALSE(fs::exists(home_ / "spt"));
}

}  // namespace
}  // namespace intake::test
