/*
 * Checks which environment variables count as settings and how their values are held. A program
 * can add its own list of exact names and name prefixes to those of the runner.
 * EnvironmentSettings takes listed variables from the process environment, or is filled by hand
 * through set, and is then asked by setting, by name or by prefix. Variables have to be set before
 * from_environment is called for its result to show them.
 */
#include "intake/runner/settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "platform/testing/system_info.hpp"

namespace intake::runner {
namespace {

using ::testing::ElementsAre;

// A program's own list, of names no other test uses.
constexpr std::array program_names{SettingEntry{"INTAKE_PROGRAM_TEST_LIMIT", SettingRole::Program}};
// An entry here is a prefix: any longer name that starts with it belongs to the program, whereas
// an entry in the list above has to match as a whole.
constexpr std::array program_families{
    SettingEntry{"INTAKE_PROGRAM_TEST_TOOL_", SettingRole::Program}};
constexpr ProgramSettings program{program_names, program_families};

// Gives a value with no Unicode reading on either platform: a lone surrogate in UTF-16 on Windows,
// and elsewhere the byte 0xff, which never occurs in UTF-8.
std::filesystem::path not_unicode() {
    return platform::running_on_windows() ? std::filesystem::path(std::wstring(L"a\xD800"))
                                          : std::filesystem::path(std::string("a\xff"));
}

TEST(Settings, TheProgramsListIsReadWithTheRunnersOwn) {
    ASSERT_TRUE(platform::set_environment_native("INTAKE_SHUFFLE_SEED", "9"));
    ASSERT_TRUE(platform::set_environment_native("INTAKE_PROGRAM_TEST_LIMIT", "5"));
    ASSERT_TRUE(platform::set_environment_native("INTAKE_PROGRAM_TEST_TOOL_a", "x"));
    ASSERT_TRUE(platform::set_environment_native("INTAKE_PROGRAM_TEST_TOOL_b", not_unicode()));

    const EnvironmentSettings settings = EnvironmentSettings::from_environment(program);
    EXPECT_EQ(settings.text(Setting::ShuffleSeed), "9");
    ASSERT_NE(settings.value("INTAKE_PROGRAM_TEST_LIMIT"), nullptr);
    EXPECT_EQ(settings.value("INTAKE_PROGRAM_TEST_LIMIT")->text, "5");
    ASSERT_NE(settings.value("INTAKE_PROGRAM_TEST_TOOL_a"), nullptr);
    EXPECT_EQ(settings.value("INTAKE_PROGRAM_TEST_TOOL_a")->text, "x");
    // A value that is not text is kept as the system holds it, for the program to judge.
    const platform::EnvValue* odd = settings.value("INTAKE_PROGRAM_TEST_TOOL_b");
    // A null pointer means that the variable is not there. A present value without text is a
    // separate state, and the native form has to be used for it.
    ASSERT_NE(odd, nullptr);
    EXPECT_FALSE(odd->text);
    EXPECT_EQ(odd->native, not_unicode());
    // The name belongs to the listed family, but no such variable was set, so there is no value.
    EXPECT_EQ(settings.value("INTAKE_PROGRAM_TEST_TOOL_c"), nullptr);
    EXPECT_THAT(settings.names_with_prefix("INTAKE_PROGRAM_TEST_TOOL_"),
                ElementsAre("INTAKE_PROGRAM_TEST_TOOL_a", "INTAKE_PROGRAM_TEST_TOOL_b"));
    // Names are matched as the system matches them.
    EXPECT_EQ(settings.value("intake_program_test_limit") != nullptr,
              platform::running_on_windows());

    // Without the program's list, its names are nobody's settings.
    const EnvironmentSettings runner_only = EnvironmentSettings::from_environment();
    // Read from the same environment as before, so only the missing program list can explain the
    // difference.
    EXPECT_EQ(runner_only.text(Setting::ShuffleSeed), "9");
    EXPECT_EQ(runner_only.value("INTAKE_PROGRAM_TEST_LIMIT"), nullptr);
    EXPECT_TRUE(runner_only.names_with_prefix("INTAKE_PROGRAM_TEST_TOOL_").empty());
}

TEST(Settings, SettingNamesAreTheRunnersAndTheProgramsLists) {
    struct Row {
        const char* name;
        bool runner_only;
        bool with_program;
    };
    // The last three rows are near misses or strangers: TOOL lacks the prefix's final underscore,
    // LIMITS is longer than the exact name, and PATH is in no list.
    const Row rows[] = {
        {"INTAKE_TEST_THREADS", true, true},
        {"TEST_TMPDIR", true, true},
        {"INTAKE_PROGRAM_TEST_LIMIT", false, true},
        {"INTAKE_PROGRAM_TEST_TOOL_anything", false, true},
        {"INTAKE_PROGRAM_TEST_TOOL", false, false},
        {"INTAKE_PROGRAM_TEST_LIMITS", false, false},
        {"PATH", false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(is_setting_name(row.name), row.runner_only) << row.name;
        EXPECT_EQ(is_setting_name(row.name, program), row.with_program) << row.name;
    }
}

TEST(Settings, ATestGivesAProgramVariableOneValue) {
    EnvironmentSettings settings;
    // Setting a name again replaces its value, and the name is still listed once. No program list
    // is needed for values given by hand.
    settings.set("INTAKE_PROGRAM_TEST_LIMIT", {"1", "1"})
        .set("INTAKE_PROGRAM_TEST_LIMIT", {"2", "2"});
    ASSERT_NE(settings.value("INTAKE_PROGRAM_TEST_LIMIT"), nullptr);
    EXPECT_EQ(settings.value("INTAKE_PROGRAM_TEST_LIMIT")->text, "2");
    EXPECT_THAT(settings.names_with_prefix("INTAKE_PROGRAM_TEST_"),
                ElementsAre("INTAKE_PROGRAM_TEST_LIMIT"));
}

}  // namespace
}  // namespace intake::runner
