/*
 * Checks how environment values become the suite's settings. read_suite_settings judges the values
 * and returns either the settings or an error that carries a message and a source location.
 * take_settings also installs the result, and suite_settings reads it back. The installed settings
 * outlive a test, so the test that changes them puts the defaults back as its last step.
 */
#include "suite/suite_settings.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/testing/system_info.hpp"

namespace intake::suite {
namespace {

// Holds the value twice, in the system's own form and as decoded text, because a variable that
// cannot be decoded has only the first.
runner::EnvironmentSettings with(std::string name, std::string value) {
    runner::EnvironmentSettings settings;
    settings.set(std::move(name), platform::EnvValue{value, value});
    return settings;
}

TEST(SuiteSettings, ToolTimeoutIsJudgedBeforeTheRun) {
    const auto unset = read_suite_settings(runner::EnvironmentSettings());
    ASSERT_TRUE(unset);
    EXPECT_FALSE(unset->tool_timeout);

    const auto half = read_suite_settings(with("INTAKE_TOOL_TIMEOUT", "0.5"));
    ASSERT_TRUE(half);
    ASSERT_TRUE(half->tool_timeout);
    EXPECT_EQ(half->tool_timeout->text, "0.5");
    EXPECT_EQ(half->tool_timeout->length, std::chrono::milliseconds(500));

    struct Row {
        runner::EnvironmentSettings settings;
        std::string message;
    };
    // A lone surrogate on Windows and the byte 0xff elsewhere are not valid Unicode, so the text
    // half is left empty.
    runner::EnvironmentSettings not_text;
    not_text.set("INTAKE_TOOL_TIMEOUT",
                 platform::EnvValue{platform::running_on_windows()
                                        ? std::filesystem::path(std::wstring(L"\xD800"))
                                        : std::filesystem::path(std::string("\xff")),
                                    std::nullopt});
    const Row rows[] = {
        {with("INTAKE_TOOL_TIMEOUT", "abc"),
         "INTAKE_TOOL_TIMEOUT is `abc`, should be a positive number of seconds."},
        {with("INTAKE_TOOL_TIMEOUT", "0"),
         "INTAKE_TOOL_TIMEOUT is `0`, should be a positive number of seconds."},
        {not_text,
         "INTAKE_TOOL_TIMEOUT is not valid Unicode, should be a positive number of seconds."},
    };
    for (const Row& row : rows) {
        const auto read = read_suite_settings(row.settings);
        ASSERT_FALSE(read) << row.message;
        EXPECT_EQ(read.error().message, row.message);
        // The notice shows the place that judged the value.
        EXPECT_TRUE(std::string(read.error().location.file_name()).ends_with("tool_timeout.cpp"))
            << read.error().location.file_name();
    }
}

TEST(SuiteSettings, KeptHomesAndTheOutsideRunnersTemporaryDirectory) {
    EXPECT_EQ(read_suite_settings(with("INTAKE_KEEP_HOMES", "failed"))->keep_homes,
              KeepHomes::Failed);
    EXPECT_EQ(read_suite_settings(with("INTAKE_KEEP_HOMES", "all"))->keep_homes, KeepHomes::All);
    // Case matters: ALL reads like an unset variable and is not refused the way a bad timeout is.
    EXPECT_EQ(read_suite_settings(with("INTAKE_KEEP_HOMES", "ALL"))->keep_homes, KeepHomes::None);
    EXPECT_EQ(read_suite_settings(runner::EnvironmentSettings())->keep_homes, KeepHomes::None);

    runner::EnvironmentSettings given;
    given.set(runner::Setting::TestTmpdir, "/tmp/outside");
    EXPECT_EQ(read_suite_settings(given)->temp_directory, std::filesystem::path("/tmp/outside"));
    // An empty value counts as not given, so temp_directory stays unset and does not become an
    // empty path.
    given.set(runner::Setting::TestTmpdir, "");
    EXPECT_FALSE(read_suite_settings(given)->temp_directory);
}

TEST(SuiteSettings, TakingThemReplacesWhatTheCasesUseOnlyWhenAllCanBeUsed) {
    ASSERT_TRUE(take_settings(with("INTAKE_KEEP_HOMES", "all")));
    EXPECT_EQ(suite_settings().keep_homes, KeepHomes::All);

    // One usable value beside a bad one: if they were applied one at a time, keep_homes would turn
    // to Failed before -1 was refused.
    runner::EnvironmentSettings bad = with("INTAKE_KEEP_HOMES", "failed");
    bad.set("INTAKE_TOOL_TIMEOUT", platform::EnvValue{"-1", "-1"});
    EXPECT_FALSE(take_settings(bad));
    EXPECT_EQ(suite_settings().keep_homes, KeepHomes::All);
    use_suite_settings({});
}

}  // namespace
}  // namespace intake::suite
