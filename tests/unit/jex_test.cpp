// The stand-in tool's pure parts: command line, body checks, the JSON reader and writer.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "jex/alarm_record.hpp"
#include "jex/body_check.hpp"
#include "jex/command_line.hpp"
#include "jex/host_settings.hpp"
#include "jex/json.hpp"
#include "jex/json_escape.hpp"
#include "jex/new_alarm.hpp"

namespace intake::jex {
namespace {

using Args = std::vector<std::string>;

// Two flags have four combinations and each gets a line. The first flag stands for a message file,
// the second for body words, so (true, true) is the pair that settles the priority between those
// two.
TEST(JexBodySource, FileWinsOverWordsWhichWinOverStandardInput) {
    EXPECT_EQ(choose_body_source(true, true), BodySource::MessageFile);
    EXPECT_EQ(choose_body_source(true, false), BodySource::MessageFile);
    EXPECT_EQ(choose_body_source(false, true), BodySource::Arguments);
    EXPECT_EQ(choose_body_source(false, false), BodySource::StandardInput);
}

TEST(JexCommandLine, AcceptedForms) {
    // An empty file or body means that the row expects none, because the loop turns an absent file
    // into an empty string and compares the body only when words were given.
    struct Row {
        Args arguments;
        BodySource source;
        std::string file;
        std::string body;
    };
    // The bare "--" in the last row still selects Arguments with an empty body: the marker decides
    // the source, not the number of words after it. The third row puts the option before the ID,
    // so options and positional arguments may mix.
    const std::vector<Row> rows = {
        {{"new-alarm", "test-id", "+1h"}, BodySource::StandardInput, "", ""},
        {{"new-alarm", "test-id", "+1h", "--message-file", "/h/msg.txt"},
         BodySource::MessageFile,
         "/h/msg.txt",
         ""},
        {{"new-alarm", "--message-file=/h/m", "id", "+2m"}, BodySource::MessageFile, "/h/m", ""},
        {{"new-alarm", "test-id", "+1h", "--", "C:/Program Files/Git/gsd-plan-phase 19"},
         BodySource::Arguments,
         "",
         "C:/Program Files/Git/gsd-plan-phase 19"},
        // Words after "--" are the body even when they look like options.
        {{"new-alarm", "id", "+1h", "--", "--message-file", "-x", "two  spaces"},
         BodySource::Arguments,
         "",
         "--message-file -x two  spaces"},
        {{"new-alarm", "id", "+1h", "--"}, BodySource::Arguments, "", ""},
    };
    for (const Row& row : rows) {
        const Command command = parse_command_line(row.arguments);
        ASSERT_TRUE(command.has_value()) << row.arguments.back();
        // get_if gives null when the command holds another alternative, so the assertion below
        // must come before the first dereference.
        const auto* request = std::get_if<NewAlarmRequest>(&*command);
        ASSERT_NE(request, nullptr) << row.arguments.back();
        EXPECT_EQ(request->body_source(), row.source) << row.arguments.back();
        EXPECT_EQ(request->message_file.value_or(""), row.file);
        if (request->body_words) {
            // Words are joined with one space, while spaces inside a word are kept:
            // "--message-file", "-x" and "two  spaces" become "--message-file -x two  spaces".
            EXPECT_EQ(join_body_words(*request->body_words), row.body);
        }
    }
    // The loop does not look at the ID or the time, so they are checked here. Its first row
    // asserts that these same arguments parse, which is why the result is dereferenced without
    // another check.
    const Command command = parse_command_line({"new-alarm", "test-id", "+1h"});
    EXPECT_EQ(std::get<NewAlarmRequest>(*command).id, "test-id");
    EXPECT_EQ(std::get<NewAlarmRequest>(*command).when, "+1h");
}

TEST(JexCommandLine, UsageErrorsAndHelp) {
    struct Row {
        Args arguments;
        std::string message_part;
    };
    // Each row holds only a part of the expected message, so the wording around it may change
    // without breaking the test. An empty path after "--message-file=" counts as a missing one.
    const std::vector<Row> rows = {
        {{}, "no subcommand"},
        {{"frobnicate"}, "unknown subcommand 'frobnicate'"},
        {{"--verbose"}, "unknown option '--verbose'"},
        {{"new-alarm"}, "needs an ID and a WHEN"},
        {{"new-alarm", "id"}, "needs a WHEN"},
        {{"new-alarm", "id", "+1h", "extra"}, "unexpected argument 'extra'"},
        {{"new-alarm", "id", "+1h", "--bogus"}, "unknown option '--bogus'"},
        {{"new-alarm", "id", "+1h", "--message-file"}, "--message-file needs a PATH"},
        {{"new-alarm", "id", "+1h", "--message-file="}, "--message-file needs a PATH"},
        {{"new-alarm", "id", "+1h", "--message-file", "a", "--message-file", "b"},
         "more than once"},
    };
    for (const Row& row : rows) {
        const Command command = parse_command_line(row.arguments);
        ASSERT_FALSE(command.has_value()) << row.message_part;
        const std::string& message = command.error().message;
        EXPECT_NE(message.find(row.message_part), std::string::npos) << message;
    }
    // A parse error becomes variant_npos, which equals neither index below, so a refused command
    // line fails the comparison instead of passing for help or a request.
    const auto asks_for = [](const Args& arguments) -> std::size_t {
        const Command command = parse_command_line(arguments);
        return command ? command->index() : std::variant_npos;
    };
    // These indices follow the order of the alternatives in the command variant and must change
    // along with it.
    constexpr std::size_t help = 0;
    constexpr std::size_t request = 1;
    EXPECT_EQ(asks_for({"--help"}), help);
    EXPECT_EQ(asks_for({"new-alarm", "--help"}), help);
    // After "--" a help word is body text.
    EXPECT_EQ(asks_for({"new-alarm", "id", "+1h", "--", "--help"}), request);
}

TEST(JexBodyCheck, MangledGitPaths) {
    struct Row {
        std::string body;
        bool mangled;
    };
    // A match needs a drive letter, a colon and a separator at the start, once surrounding white
    // space is ignored. Letter case is free and both slashes may mix. "Git" must be a whole path
    // component directly below the program directory: "Git" at the very end matches, "GitHub" and
    // "x/Git" do not. The same path later in a sentence is ordinary text.
    const std::vector<Row> rows = {
        {"C:/Program Files/Git/gsd-plan-phase 19", true},
        {"C:/Program Files/Git", true},
        {"C:/Program Files/Git/", true},
        {"c:/program files/git/usr/bin", true},
        {"D:\\Program Files\\Git\\etc", true},
        {"z:/PROGRAM FILES/GIT/x", true},
        {"C:/Program Files (x86)/Git/plan", true},
        {"C:\\Program Files (x86)\\Git", true},
        {"C:/Program Files/Git\\mixed", true},
        {"  C:/Program Files/Git/padded\n", true},
        {"C:/Program Files/GitHub/x", false},
        {"C:/Program Files/Gi", false},
        {"C:/Program Files/x/Git/y", false},
        {"C:/Program Files/Mozilla/x", false},
        {"C:Program Files/Git/x", false},
        {"1:/Program Files/Git/x", false},
        {"/Program Files/Git/x", false},
        {"reminder: C:/Program Files/Git/x", false},
        {"stdin reminder body", false},
        {"", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(is_mangled_git_path(row.body), row.mangled) << row.body;
    }
}

TEST(JexBodyCheck, RefusalsCarryTheirMarkers) {
    // Vertical tab and form feed count as blank too, not just spaces and line breaks.
    for (const std::string body : {"", " ", "\n\t \r\n", "\v\f"}) {
        EXPECT_TRUE(is_blank_body(body));
        const auto refusal = body_refusal(body);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_NE(refusal->find("NEW-ALARM-INVALID"), std::string::npos);
        // A blank body shares the general marker but must lack the mangling one, so that a reader
        // of the message can tell the two causes apart.
        EXPECT_EQ(refusal->find("MSYS-mangled"), std::string::npos);
    }
    const auto mangled = body_refusal("C:/Program Files/Git/gsd-plan-phase 19");
    ASSERT_TRUE(mangled.has_value());
    EXPECT_NE(mangled->find("NEW-ALARM-INVALID"), std::string::npos);
    EXPECT_NE(mangled->find("MSYS-mangled"), std::string::npos);
    // The refusal has to stay on one line.
    EXPECT_EQ(mangled->find('\n'), std::string::npos);
    // An empty optional means the body is accepted. White space around real text is no reason to
    // refuse it.
    EXPECT_FALSE(body_refusal("reminder from file\n").has_value());
    EXPECT_FALSE(body_refusal(" x ").has_value());
}

TEST(JexJson, AcceptsWellFormedDocuments) {
    const auto parsed = parse_json(
        " {\"env\":{\"JEX\":\"C:/x/jex.exe\",\"n\":[0,-1.5e+3,2E-2,true,false,null]},"
        "\"s\":\"q\\\" b\\\\ s\\/ \\b\\f\\n\\r\\t \\u00e9 \\ud83d\\ude00 \xc3\xa9\",\"e\":{},"
        "\"a\":[]}\n");
    ASSERT_TRUE(parsed.has_value());
    const JsonValue& document = *parsed;
    EXPECT_EQ(*document.member("env")->member("JEX")->as_string(), "C:/x/jex.exe");
    const JsonArray& numbers = *document.member("env")->member("n")->as_array();
    // The size is asserted first because the lines below index up to element 5.
    ASSERT_EQ(numbers.size(), 6u);
    // A number keeps its spelling from the document, so "-1.5e+3" does not turn into -1500.
    EXPECT_EQ(numbers[1].as_number()->text, "-1.5e+3");
    EXPECT_EQ(*numbers[3].as_bool(), true);
    EXPECT_TRUE(numbers[5].is_null());
    EXPECT_EQ(*document.member("s")->as_string(),
              "q\" b\\ s/ \b\f\n\r\t \xc3\xa9 \xf0\x9f\x98\x80 \xc3\xa9");
    EXPECT_TRUE(document.member("e")->as_object()->empty());
    EXPECT_TRUE(document.member("a")->as_array()->empty());
    EXPECT_EQ(document.member("missing"), nullptr);

    // Any value may be the whole document, not just an object or array, and a repeated key is
    // accepted.
    for (const std::string text : {"0", "\"\"", "[[[]]]", "-0", "1.0", "{\"a\":1,\"a\":2}"}) {
        EXPECT_TRUE(parse_json(text).has_value()) << text;
    }
}

TEST(JexJson, RefusesMalformedDocuments) {
    // The string with a NUL gets its length, 14, because a plain literal would be cut at the NUL
    // and then refused as unterminated, which tests something else. C0 AF is an overlong form of
    // "/", and ED A0 80 is an encoded surrogate; both are ill-formed UTF-8.
    const std::vector<std::string> bad = {
        "",
        "   ",
        "{",
        "{\"a\":1,}",
        "[1,]",
        "[1 2]",
        "{\"a\" 1}",
        "{a:1}",
        "{'a':1}",
        "01",
        "1.",
        ".5",
        "1e",
        "+1",
        "-",
        "tru",
        "nul",
        "True",
        "\"unterminated",
        "\"bad \\x escape\"",
        "\"\\u12\"",
        "\"\\ud800\"",
        "\"\\udc00\"",
        "\"\\ud800\\u0041\"",
        std::string("\"raw \n line\""),
        std::string("\"nul \0 inside\"", 14),
        "\"\xff\"",
        "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"",
        "{} {}",
        "{}x",
        "// comment\n{}",
        std::string(max_json_depth + 1, '['),
    };
    for (const std::string& text : bad) {
        EXPECT_FALSE(parse_json(text).has_value()) << text;
    }
    const auto refused = parse_json("{\"a\":[1,2,}");
    ASSERT_FALSE(refused.has_value());
    // The offset counts bytes from zero: the last comma is at 9, and the brace found where a value
    // is needed is at 10.
    EXPECT_EQ(refused.error().offset, 10u);
    // The depth limit refuses hostile nesting; one level less is still a document.
    std::string deep = std::string(max_json_depth, '[') + std::string(max_json_depth, ']');
    EXPECT_TRUE(parse_json(deep).has_value());
}

TEST(JexHostSettings, ChecksTheShapeTheToolNeeds) {
    // Members beyond env.JEX are allowed. In the refused texts below, JEX is missing, not a string
    // or outside "env", or the text is no JSON object at all.
    EXPECT_TRUE(check_settings_text(R"({"env":{"JEX":"/b/jex","LIVE":"/b/jex live"},"hooks":{}})"));
    for (const std::string text :
         {"", "[]", "{}", R"({"env":[]})", R"({"env":{}})", R"({"env":{"JEX":1}})",
          R"({"env":{"JEX":"/b/jex",}})", R"({"JEX":"/b/jex"})"}) {
        const SettingsCheck checked = check_settings_text(text);
        ASSERT_FALSE(checked.has_value()) << text;
        EXPECT_FALSE(checked.error().empty()) << text;
    }
    // "ids" must be an array, but it may be empty, as may "last_used".
    EXPECT_TRUE(check_live_agent_ids_text(R"({"ids":[],"last_used":""})"));
    for (const std::string text : {"", "{}", R"({"ids":{}})", R"({"ids":"a"})", "[]"}) {
        const SettingsCheck checked = check_live_agent_ids_text(text);
        ASSERT_FALSE(checked.has_value()) << text;
        EXPECT_FALSE(checked.error().empty()) << text;
    }
}

TEST(JexJsonEscape, RoundTripsThroughTheParser) {
    // The length of 26 carries the text past its NUL to "end"; without it the escape of NUL would
    // go untested.
    const std::string text = std::string("q\" b\\ \n\r\t \x01\x1f\x7f \xc3\xa9 nul \0 end", 26);
    EXPECT_EQ(json_escape(text),
              "q\\\" b\\\\ \\n\\r\\t \\u0001\\u001f\\u007f \xc3\xa9 nul \\u0000 end");
    const auto parsed = parse_json("\"" + json_escape(text) + "\"");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed->as_string(), text);
    // Ill-formed UTF-8 cannot go into a document; each bad byte becomes U+FFFD.
    EXPECT_EQ(json_escape("a\xff\xc3z"), "a\xef\xbf\xbd\xef\xbf\xbdz");
}

TEST(JexAlarmRecord, IdsThatStayInsideTheAlarmsDirectory) {
    // The longest accepted ID has 128 characters; the refused list below has one of 129.
    for (const std::string& id :
         std::vector<std::string>{"test-id", "a", "A.b_c-9", std::string(128, 'x')}) {
        EXPECT_TRUE(is_valid_alarm_id(id)) << id;
    }
    // Separators, a colon and a leading dot are refused, so an ID used as a file name cannot name
    // a parent, another directory or a drive. The explicit length 5 keeps the character after the
    // NUL.
    for (const std::string& id :
         std::vector<std::string>{"", ".", "..", "../x", "a/b", "a\\b", ".hidden", "a b", "C:x",
                                  std::string(129, 'x'), std::string("nul\0x", 5)}) {
        EXPECT_FALSE(is_valid_alarm_id(id)) << id;
    }
}

TEST(JexAlarmRecord, IsOneDocumentHoldingTheFields) {
    // The line break, quotes and backslash each need escaping, so the body comes back equal only
    // if writer and parser agree.
    const std::string body = "line one\n\"two\" \\ three";
    const std::string text = alarm_record_text("test-id", "+1h", body, BodySource::MessageFile);
    ASSERT_FALSE(text.empty());
    // The record ends with a newline, which the parser accepts as white space after the document.
    EXPECT_EQ(text.back(), '\n');
    const auto parsed = parse_json(text);
    ASSERT_TRUE(parsed.has_value());
    const JsonValue& record = *parsed;
    EXPECT_EQ(*record.member("id")->as_string(), "test-id");
    EXPECT_EQ(*record.member("when")->as_string(), "+1h");
    EXPECT_EQ(*record.member("body")->as_string(), body);
    EXPECT_EQ(*record.member("body_source")->as_string(), "message-file");
}

}  // namespace
}  // namespace intake::jex
