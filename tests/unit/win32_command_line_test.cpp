// Process creation on Windows: arguments, environment block and exit codes, checked
// against a real child (tests/fixtures/echo_args.cpp) and the system's own parser.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/process_info.hpp"
#include "platform/testing/system_info.hpp"
#include "platform/windows_quoting.hpp"
#include "tests/support/run_program.hpp"
#include "tests/unit/windows_argument_table.hpp"

namespace intake::platform {
namespace {

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave only the helper and the test would go on.
#define SKIP_UNLESS_WINDOWS()                                                               \
    if (!running_on_windows()) {                                                            \
        GTEST_SKIP() << "the Windows command line, environment block and exit codes exist " \
                        "only on Windows";                                                  \
    }

struct Finished {
    ExitStatus status;
    std::string out;
    std::string err;
};

// Starts the echo program, collects both outputs and the exit status. The mode travels in the
// environment variable ECHO_ARGS_MODE, so the argument list stays exactly what the test gave.
// Failures are recorded with EXPECT and ADD_FAILURE, as the ASSERT macros cannot be used in a
// function that returns a value.
Finished run_echo(std::vector<std::string> arguments, std::string mode,
                  std::vector<std::pair<std::string, std::string>> overrides = {}) {
    ChildSpec request;
    request.program = path_from_utf8(INTAKE_ECHO_ARGS_EXE);
    request.arguments = std::move(arguments);
    request.environment_overrides = std::move(overrides);
    request.environment_overrides.emplace_back("ECHO_ARGS_MODE", std::move(mode));
    auto child = ChildProcess::spawn(request);
    if (!child) {
        ADD_FAILURE() << "spawn: " << child.error().debug();
        return {};
    }
    Finished result;
    // Both pipes are drained at the same time: a child that fills one pipe while the parent reads
    // only the other would block, and neither would finish. The two readers write to different
    // members of the result, so they need no lock.
    std::thread err_reader([&] { (void)test::read_to_end(child->stderr_pipe(), result.err); });
    EXPECT_TRUE(test::read_to_end(child->stdout_pipe(), result.out).has_value());
    // The thread holds a reference to the local result, so it must end before the function
    // returns.
    err_reader.join();
    auto status = child->wait();
    EXPECT_TRUE(status.has_value()) << status.error().debug();
    if (status) {
        result.status = *status;
    }
    return result;
}

// Takes the NUL as a terminator, not a separator, which keeps empty arguments visible: "a", NUL,
// NUL gives {"a", ""}, with start ending at 3, the size. Bytes after the last NUL would leave
// start short of the size and are reported as a failure.
std::vector<std::string> split_at_nul(const std::string& bytes) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
        parts.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << "output does not end with a NUL";
    return parts;
}

TEST(Win32CommandLine, AwkwardArgumentsReachTheChildExactly) {
    SKIP_UNLESS_WINDOWS();
    const auto& table = awkward_arguments();
    const Finished run = run_echo(table, "");
    ASSERT_EQ(run.status.code, 0u) << run.out << run.err;
    EXPECT_EQ(split_at_nul(run.out), table);
}

TEST(Win32CommandLine, QuotedLineMatchesWhatTheSystemParserMakesOfIt) {
    SKIP_UNLESS_WINDOWS();
    const auto& table = awkward_arguments();
    const std::string program = R"(C:\Program Files\tool\jex.exe)";
    const auto parsed = split_command_line_natively(join_windows_command_line(program, table));
    ASSERT_TRUE(parsed);
    // The native parser returns the program as the first entry, so it leads the expected list too.
    std::vector<std::string> expected{program};
    expected.insert(expected.end(), table.begin(), table.end());
    EXPECT_EQ(*parsed, expected);
}

TEST(Win32CommandLine, LoneSurrogateMakesThatArgumentInvalid) {
    SKIP_UNLESS_WINDOWS();
    // The line splits into prog, ok, the quoted text with its space, and the tail, so the indexes
    // run from 0 to 3 with the program counted. Arguments 2 and 3 both hold half a surrogate pair,
    // one a high half and one a low half; the index reported is that of the first.
    const auto lone = arguments_of_command_line(u"prog ok \"bad\xD800 one\" \xDC00tail");
    ASSERT_TRUE(lone);
    ASSERT_EQ(lone->arguments.size(), 4u);
    EXPECT_EQ(lone->arguments[1], "ok");
    EXPECT_EQ(lone->invalid_index, 2u);
    // A proper pair is a single character beyond the basic plane.
    const auto pair = arguments_of_command_line(u"prog \xD83D\xDE00");
    ASSERT_TRUE(pair);
    EXPECT_FALSE(pair->invalid_index);
    // 0xD83D and 0xDE00 combine to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which takes four
    // bytes in UTF-8.
    EXPECT_EQ(pair->arguments[1], "\xF0\x9F\x98\x80");
}

TEST(Win32Environment, OverrideReplacesAnInheritedNameOfOtherCaseAndBlockIsSortedIgnoringCase) {
    SKIP_UNLESS_WINDOWS();
    const auto names = env_names();
    // The name needs a lower-case letter so that its upper-case form is a different spelling.
    // Names starting with "=" are passed over: Windows keeps entries such as "=C:" for the current
    // directory of a drive.
    const auto mixed = std::find_if(names.begin(), names.end(), [](const std::string& name) {
        return !name.starts_with("=") &&
               std::any_of(name.begin(), name.end(), [](char c) { return std::islower(c); });
    });
    if (mixed == names.end()) {
        GTEST_SKIP() << "no inherited variable has a lower-case letter in its name";
    }
    std::string upper = *mixed;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    // Given out of order, and with one name in lower case, which a byte order would put last.
    const Finished run = run_echo({}, "env",
                                  {{upper, "overridden"},
                                   {"INTAKE_SORT_C", "3"},
                                   {"intake_sort_a", "1"},
                                   {"INTAKE_SORT_B", "2"}});
    ASSERT_EQ(run.status.code, 0u);
    std::vector<std::string> same_name;
    std::vector<std::string> sort_probes;
    for (const std::string& entry : split_at_nul(run.out)) {
        // The search for the equals sign starts at position 1, so an entry such as "=C:=C:\dir"
        // gives the name "=C:" and not an empty one.
        std::string name = entry.substr(0, entry.find('=', 1));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return static_cast<char>(std::toupper(c)); });
        if (name == upper) {
            same_name.push_back(entry);
        }
        if (name.starts_with("INTAKE_SORT_")) {
            sort_probes.push_back(entry);
        }
    }
    // Names were compared in upper case, so an inherited entry left beside the override would show
    // up here as a second element.
    EXPECT_EQ(same_name, (std::vector<std::string>{upper + "=overridden"})) << *mixed;
    // The entries are kept in the order the child printed them and are not sorted here, so this
    // comparison checks the order itself.
    EXPECT_EQ(sort_probes,
              (std::vector<std::string>{"intake_sort_a=1", "INTAKE_SORT_B=2", "INTAKE_SORT_C=3"}));
}

TEST(Win32Environment, NonUnicodeValueIsThereAsPathOnly) {
    SKIP_UNLESS_WINDOWS();
    const std::filesystem::path value(std::wstring(L"x\xD800y"));
    ASSERT_TRUE(set_environment_native("INTAKE_WIN32_TEST_LONE", value));
    // Looked up in lower case although it was set in upper case, since Windows ignores case in
    // variable names.
    const auto found = env_lookup("intake_win32_test_lone");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->native, value);
    EXPECT_FALSE(found->text);
    EXPECT_FALSE(env_text("INTAKE_WIN32_TEST_LONE"));
    // Setting the same name again to valid Unicode makes the text available, so the missing text
    // above came from the value and not from the name.
    ASSERT_TRUE(set_environment_native("INTAKE_WIN32_TEST_LONE", path_from_utf8("caf\xC3\xA9")));
    EXPECT_EQ(env_text("INTAKE_WIN32_TEST_LONE"), "caf\xC3\xA9");
}

TEST(Win32Process, ExitCodeIsTheUnsignedExceptionCode) {
    SKIP_UNLESS_WINDOWS();
    const Finished run = run_echo({"before"}, "crash");
    // The code has its top bit set; read as a signed 32-bit number it would be -1073741819.
    EXPECT_EQ(run.status.code, 3221225477u);  // 0xC0000005, access violation
    EXPECT_FALSE(run.status.success());
    // The length is given because a string built from the literal alone would stop at the NUL.
    // What the child wrote before it crashed must still arrive.
    EXPECT_EQ(run.out, std::string("before\0", 7));
}

TEST(Win32Process, MissingProgramIsNotFoundWithItsPath) {
    SKIP_UNLESS_WINDOWS();
    ChildSpec request;
    // The directory exists and only the file is missing, so NotFound can refer to nothing but the
    // program.
    request.program = path_from_utf8(INTAKE_ECHO_ARGS_EXE).parent_path() / "no such program.exe";
    auto child = ChildProcess::spawn(request);
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().kind, ErrorKind::NotFound) << child.error().debug();
    EXPECT_EQ(child.error().path, request.program);

    // A path that is not valid Unicode is still a path to try, and its error renders.
    request.program = request.program.parent_path() / std::wstring(L"no such \xD800 program.exe");
    auto lone = ChildProcess::spawn(request);
    ASSERT_FALSE(lone);
    EXPECT_EQ(lone.error().kind, ErrorKind::NotFound);
    EXPECT_EQ(lone.error().path, request.program);
    std::string rendering;
    EXPECT_NO_THROW(rendering = lone.error().debug());
    // The three bytes are U+FFFD in UTF-8, which stands in the message where the surrogate was.
    EXPECT_NE(rendering.find("no such \xEF\xBF\xBD program.exe"), std::string::npos) << rendering;
}

}  // namespace
}  // namespace intake::platform
