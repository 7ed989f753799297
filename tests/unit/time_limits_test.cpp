#include "runner/timing/time_limits.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runner/model/outcome.hpp"

namespace {

using intake::runner::Duration;
using intake::runner::TestKind;
using intake::runner::TestOutcome;
using intake::runner::TimeLimits;
using namespace std::chrono_literals;

class TimeLimitsEnvironment : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::testing::FLAGS_gtest_death_test_style = "threadsafe"; }
};

// Every test that changes the environment does so in a child process, so the settings of one
// never leak into another and the unset case needs no removal. An empty value cannot be set
// this way everywhere (it removes the variable on Windows); the end-to-end tests cover it.
void set_variable(const std::string& name, const std::string& value) {
    // putenv keeps the pointer, so the text must outlive the process's use of it.
    static std::vector<std::string> keep;
    keep.push_back(name + "=" + value);
    putenv(keep.back().data());
}

// A message as a pattern that matches it literally, under either regular-expression syntax the
// death tests use.
std::string literally(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        if (std::string_view(".+*?^$()[]{}|\\").find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

// In the child: reads the settings and reports the integration and unit thresholds in
// milliseconds on standard error, then ends with status 0.
[[noreturn]] void report_thresholds(const std::string& integration_value) {
    set_variable("INTAKE_TIME_INTEGRATION", integration_value);
    TimeLimits limits = TimeLimits::from_environment(true);
    auto ms = [](Duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d); };
    std::fprintf(stderr, "integration=%lld,%lld unit=%lld,%lld excess=%d\n",
                 static_cast<long long>(ms(limits.integration.warn).count()),
                 static_cast<long long>(ms(limits.integration.critical).count()),
                 static_cast<long long>(ms(limits.unit.warn).count()),
                 static_cast<long long>(ms(limits.unit.critical).count()),
                 limits.error_on_excess ? 1 : 0);
    std::exit(0);
}

TEST_F(TimeLimitsEnvironment, AcceptedValues) {
    struct Case {
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"500,2000", "integration=500,2000 unit=50,100 excess=1"},
        {"+500,+2000", "integration=500,2000 unit=50,100 excess=1"},
        {"500,500", "integration=500,500 unit=50,100 excess=1"},
        {"0,0", "integration=0,0 unit=50,100 excess=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EXIT(report_thresholds(c.value), ::testing::ExitedWithCode(0), c.expected);
    }
}

TEST_F(TimeLimitsEnvironment, RefusedValues) {
    struct Case {
        const char* value;
        std::string message;
    };
    const std::string not_two =
        "Duration variable INTAKE_TIME_INTEGRATION expected to have 2 numbers separated by "
        "comma, but got ";
    const std::string not_number =
        "Duration value in variable INTAKE_TIME_INTEGRATION is expected to be a number, but got ";
    const std::string order =
        "Test execution warn time should be less or equal to the critical time";
    const Case cases[] = {
        {"500", not_two + "500\n"},
        {"500, 2000", not_number + " 2000\n"},
        {"1,2,3", not_number + "2,3\n"},
        {"2000,500", order + "\n"},
        {"x,500", not_number + "x\n"},
        {"-5,500", not_number + "-5\n"},
        {",500", not_number + "\n"},
        {"++5,500", not_number + "++5\n"},
        {"+,500", not_number + "+\n"},
        // The warning part is tried first.
        {"a,b", not_number + "a\n"},
        // One past the largest 64-bit number.
        {"18446744073709551616,1", not_number + "18446744073709551616\n"},
        {"1,99999999999999999999", not_number + "99999999999999999999\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EXIT(report_thresholds(c.value), ::testing::ExitedWithCode(101),
                    literally(c.message));
    }
}

TEST_F(TimeLimitsEnvironment, FirstFaultySettingInOrderIsReported) {
    auto all_faulty = [] {
        set_variable("INTAKE_TIME_DOC", "1");
        set_variable("INTAKE_TIME_INTEGRATION", "2");
        set_variable("INTAKE_TIME_UNIT", "3");
        TimeLimits::from_environment(false);
        std::exit(0);
    };
    EXPECT_EXIT(all_faulty(), ::testing::ExitedWithCode(101), "INTAKE_TIME_UNIT .*got 3\n");

    auto later_faulty = [] {
        set_variable("INTAKE_TIME_UNIT", "1,2");
        set_variable("INTAKE_TIME_DOC", "9");
        TimeLimits::from_environment(false);
        std::exit(0);
    };
    EXPECT_EXIT(later_faulty(), ::testing::ExitedWithCode(101), "INTAKE_TIME_DOC .*got 9\n");
}

TEST_F(TimeLimitsEnvironment, EachSettingReachesItsOwnKind) {
    auto report = [] {
        set_variable("INTAKE_TIME_UNIT", "1,2");
        set_variable("INTAKE_TIME_INTEGRATION", "3,4");
        set_variable("INTAKE_TIME_DOC", "5,6");
        TimeLimits limits = TimeLimits::from_environment(false);
        bool ok = limits.warn_time(TestKind::Unit) == 1ms &&
                  limits.critical_time(TestKind::Unit) == 2ms &&
                  limits.warn_time(TestKind::Integration) == 3ms &&
                  limits.critical_time(TestKind::Integration) == 4ms &&
                  limits.warn_time(TestKind::Doc) == 5ms &&
                  limits.critical_time(TestKind::Doc) == 6ms &&
                  limits.warn_time(TestKind::Unknown) == 60s &&
                  limits.critical_time(TestKind::Unknown) == 120s && !limits.error_on_excess;
        std::fprintf(stderr, ok ? "as set\n" : "mismatch\n");
        std::exit(0);
    };
    EXPECT_EXIT(report(), ::testing::ExitedWithCode(0), "as set");
}

TEST_F(TimeLimitsEnvironment, HugeThresholdIsNeverReached) {
    // More milliseconds than a nanosecond count can hold must not wrap into a small limit.
    auto report = [] {
        set_variable("INTAKE_TIME_INTEGRATION", "18446744073709551615,18446744073709551615");
        TimeLimits limits = TimeLimits::from_environment(true);
        bool reached = limits.is_warn(TestKind::Integration, std::chrono::hours(24 * 365 * 100));
        std::fprintf(stderr, reached ? "reached\n" : "not reached\n");
        std::exit(0);
    };
    EXPECT_EXIT(report(), ::testing::ExitedWithCode(0), "not reached");
}

TEST(TimeLimits, DefaultThresholdsAndBoundaries) {
    TimeLimits limits;
    struct Case {
        TestKind kind;
        Duration warn;
        Duration critical;
    };
    const Case cases[] = {
        {TestKind::Unit, 50ms, 100ms},
        {TestKind::Integration, 500ms, 1000ms},
        {TestKind::Doc, 500ms, 1000ms},
        {TestKind::Unknown, 60s, 120s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(limits.warn_time(c.kind), c.warn);
        EXPECT_EQ(limits.critical_time(c.kind), c.critical);
        EXPECT_FALSE(limits.is_warn(c.kind, c.warn - 1ns));
        EXPECT_TRUE(limits.is_warn(c.kind, c.warn));
        EXPECT_FALSE(limits.is_critical(c.kind, c.critical - 1ns));
        EXPECT_TRUE(limits.is_critical(c.kind, c.critical));
    }
}

TEST(TimeLimits, OnlyAnEnforcedCriticalPassBecomesTimeLimitExceeded) {
    using Kind = TestOutcome::Kind;
    TimeLimits enforced;
    enforced.error_on_excess = true;
    TimeLimits reported_only;
    const std::optional<TimeLimits> none;

    struct Case {
        TestOutcome outcome;
        std::optional<TimeLimits> limits;
        std::optional<Duration> duration;
        Kind expected;
    };
    const Case cases[] = {
        {TestOutcome::passed(), enforced, 1000ms, Kind::TimeLimitExceeded},
        {TestOutcome::passed(), enforced, 999ms, Kind::Passed},
        {TestOutcome::passed(), reported_only, 5s, Kind::Passed},
        {TestOutcome::passed(), none, 5s, Kind::Passed},
        {TestOutcome::passed(), enforced, std::nullopt, Kind::Passed},
        {TestOutcome::failed(), enforced, 5s, Kind::Failed},
        {TestOutcome::failed_with_message("m"), enforced, 5s, Kind::FailedWithMessage},
        {TestOutcome::ignored(), enforced, 5s, Kind::Ignored},
    };
    for (const auto& c : cases) {
        TestOutcome result = intake::runner::apply_time_limit(c.outcome, TestKind::Integration,
                                                              c.limits, c.duration);
        EXPECT_EQ(result.kind, c.expected);
        if (c.expected == Kind::FailedWithMessage) {
            EXPECT_EQ(result.message, "m");
        }
    }
}

}  // namespace
