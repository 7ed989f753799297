#include "suite/tool_invocation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>

#include "intake/runner/failure.hpp"
#include "platform/environment.hpp"
#include "platform/filesystem.hpp"
#include "platform/testing/system_info.hpp"
#include "suite/host_files.hpp"
#include "suite/sandbox_home.hpp"
#include "suite/suite_settings.hpp"
#include "suite/tool_location.hpp"
#include "tests/support/files.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/temp_dir.hpp"

namespace intake::suite {
namespace {

TEST(HostSettings, NamesTheToolTwiceWithForwardSlashes) {
    EXPECT_EQ(host_settings_text("C:\\build\\jex.exe"),
              R"({"env":{"JEX":"C:/build/jex.exe","LIVE":"C:/build/jex.exe live"},"hooks":{}})");
    EXPECT_EQ(host_settings_text("/work/build/bin/jex"),
              R"({"env":{"JEX":"/work/build/bin/jex","LIVE":"/work/build/bin/jex live"},)"
              R"("hooks":{}})");
}

TEST(HostSettings, EscapesWhatWouldBreakTheDocument) {
    // A POSIX path may hold a quote or a control character; the file must stay JSON.
    EXPECT_EQ(host_settings_text("/odd\"dir/\x01jex"),
              R"({"env":{"JEX":"/odd\"dir/\u0001jex","LIVE":"/odd\"dir/\u0001jex live"},)"
              R"("hooks":{}})");
    EXPECT_EQ(live_agent_ids_text.size(), 25u);
}

TEST(ExitStatus, RendersTheUnsignedCodeOrTheSignal) {
    ToolRun run;
    run.exit_code = 3;
    EXPECT_EQ(render_exit_status(run), "ExitStatus(ExitStatus(3))");
    run.exit_code = 0xC0000005u;
    EXPECT_EQ(render_exit_status(run), "ExitStatus(ExitStatus(3221225477))");
    EXPECT_FALSE(run.success());
    ToolRun killed;
    killed.signal = 9;
    EXPECT_FALSE(killed.success());
    EXPECT_NE(render_exit_status(killed).find("SIGKILL"), std::string::npos);
}

TEST(ToolVariables, NamesFollowTheBuildTarget) {
    EXPECT_EQ(tool_path_variable("jex"), "INTAKE_BIN_jex");
    std::string prefix = command_prefix_variable();
    EXPECT_EQ(prefix.rfind("INTAKE_TARGET_X86_64_", 0), 0u) << prefix;
    EXPECT_EQ(prefix.find('-'), std::string::npos);
    EXPECT_EQ(prefix.substr(prefix.size() - 9), "_LAUNCHER");
}

}  // namespace
}  // namespace intake::suite

namespace intake::suite {
namespace {

// A tool path that is not valid Unicode is shown with U+FFFD and never converted lossily to
// name the file: where the system can hold such a name (NTFS; wine cannot), the tool cannot
// become an argument of a command prefix, and the case fails as a setup failure; where it
// cannot, the tool is not a regular file. Nothing throws a conversion error either way.
TEST(ToolLocation, NonUnicodeToolPathIsShownNotPassedOn) {
    if (!platform::running_on_windows()) {
        GTEST_SKIP() << "only Windows paths can fail to be Unicode";
    }
    test::TempDir dir;
    const std::filesystem::path tool = dir.path() / std::wstring(L"jex\xD800.exe");
    // The library's copy converts the name to narrow text; the system's own calls do not.
    const std::string bytes = test::read_file(test::jex_exe());
    const bool held =
        platform::write_file(tool, std::as_bytes(std::span(bytes.data(), bytes.size())))
            .has_value();
    SuiteSettings settings;
    settings.settings.set(tool_path_variable("jex"), {tool, std::nullopt})
        .set(command_prefix_variable(), {"prefix.exe", "prefix.exe"});
    use_suite_settings(std::move(settings));
    auto home = SandboxHome::create();
    ASSERT_TRUE(home) << home.error().debug();
    try {
        (void)prepare_tool_invocation(*home);
        ADD_FAILURE() << "the tool's path was passed on";
    } catch (const runner::TestFailure& failure) {
        EXPECT_TRUE(failure.message().starts_with("a step that had to succeed returned an error"))
            << failure.message();
        EXPECT_NE(failure.message().find(held ? "not valid Unicode" : "not a regular file"),
                  std::string::npos)
            << failure.message();
        EXPECT_NE(failure.message().find("jex\xEF\xBF\xBD.exe"), std::string::npos)
            << failure.message();
    }
    use_suite_settings({});
}

}  // namespace
}  // namespace intake::suite
