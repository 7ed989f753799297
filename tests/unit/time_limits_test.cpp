/*
 * Checks how time thresholds are read from settings and how a test's duration is judged by them.
 * Setting texts pass through TimeLimits::from_settings, which yields limits or an error, and
 * thresholds_of turns either into one string so that tables can compare them. The remaining cases
 * ask default limits about durations on both sides of a threshold and send outcomes through
 * apply_time_limit. Durations are constants, so no result depends on how fast the test runs.
 */
#include "timing/time_limits.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "model/outcome.hpp"

namespace {

using intake::runner::Duration;
using intake::runner::TestKind;
using intake::runner::TestOutcome;
using intake::runner::TimeLimits;
using namespace std::chrono_literals;

using intake::runner::EnvironmentSettings;
using intake::runner::Setting;

// The integration and unit thresholds in milliseconds and the excess switch, or the fatal
// report's message.
std::string thresholds_of(const EnvironmentSettings& settings) {
    // The switch is fixed to true, so accepted settings end in "excess=1" here. Tests that need it
    // off call from_settings themselves.
    const auto limits = TimeLimits::from_settings(settings, true);
    if (!limits) {
        return limits.error().message;
    }
    // The cast drops fractions of a millisecond. Thresholds given in settings are whole
    // milliseconds, so nothing is lost for them.
    auto ms = [](Duration d) {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    return "integration=" + ms(limits->integration.warn) + "," + ms(limits->integration.critical) +
           " unit=" + ms(limits->unit.warn) + "," + ms(limits->unit.critical) +
           " excess=" + (limits->error_on_excess ? "1" : "0");
}

// Sets one variable only, which is why the expected texts show the unit thresholds at their
// defaults of 50 and 100.
std::string integration_thresholds(const std::string& value) {
    return thresholds_of(EnvironmentSettings().set(Setting::TimeIntegration, value));
}

TEST(TimeLimitsSettings, AcceptedValues) {
    struct Case {
        const char* value;
        const char* expected;
    };
    // A leading plus is accepted and dropped, the two numbers may be equal, and zero is a usable
    // threshold.
    const Case cases[] = {
        {"500,2000", "integration=500,2000 unit=50,100 excess=1"},
        {"+500,+2000", "integration=500,2000 unit=50,100 excess=1"},
        {"500,500", "integration=500,500 unit=50,100 excess=1"},
        {"0,0", "integration=0,0 unit=50,100 excess=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(integration_thresholds(c.value), c.expected);
    }
}

TEST(TimeLimitsSettings, RefusedValues) {
    struct Case {
        const char* value;
        std::string message;
    };
    // The refused text is appended as it was given, so an empty value leaves the message ending in
    // "but got " with nothing after it.
    const std::string not_two =
        "Duration variable INTAKE_TIME_INTEGRATION expected to have 2 numbers separated by "
        "comma, but got ";
    const std::string not_number =
        "Duration value in variable INTAKE_TIME_INTEGRATION is expected to be a number, but got ";
    const std::string order =
        "Test execution warn time should be less or equal to the critical time";
    // The value is split at its first comma only: "1,2,3" gives "1" and "2,3", so the complaint is
    // about the number "2,3" and not about the count. Blanks are kept, which makes " 2000" a bad
    // number. The order of the two is compared only once both have been read.
    const Case cases[] = {
        {"500", not_two + "500"},
        {"", not_two},
        {"500, 2000", not_number + " 2000"},
        {"1,2,3", not_number + "2,3"},
        {"2000,500", order},
        {"x,500", not_number + "x"},
        {"-5,500", not_number + "-5"},
        {",500", not_number},
        {"++5,500", not_number + "++5"},
        {"+,500", not_number + "+"},
        // The warning part is tried first.
        {"a,b", not_number + "a"},
        // One past the largest 64-bit number.
        {"18446744073709551616,1", not_number + "18446744073709551616"},
        {"1,99999999999999999999", not_number + "99999999999999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(integration_thresholds(c.value), c.message);
    }
    // The error's location has to name the library source that refused the value, not this test
    // that called it.
    const auto limits = TimeLimits::from_settings(
        EnvironmentSettings().set(Setting::TimeIntegration, "500"), false);
    ASSERT_FALSE(limits);
    EXPECT_THAT(limits.error().location.file_name(),
                ::testing::EndsWith("runner/src/timing/time_limits.cpp"));
}

TEST(TimeLimitsSettings, FirstFaultySettingInOrderIsReported) {
    // The unit setting is given last and still reported first, so the order of checking is fixed
    // and does not follow the order of the calls to set().
    EnvironmentSettings all_faulty;
    all_faulty.set(Setting::TimeDoc, "1").set(Setting::TimeIntegration, "2");
    all_faulty.set(Setting::TimeUnit, "3");
    EXPECT_THAT(thresholds_of(all_faulty), ::testing::ContainsRegex("INTAKE_TIME_UNIT .*got 3"));

    // A correct unit setting does not end the checking: the faulty doc setting after it is still
    // found.
    EnvironmentSettings later_faulty;
    later_faulty.set(Setting::TimeUnit, "1,2").set(Setting::TimeDoc, "9");
    EXPECT_THAT(thresholds_of(later_faulty), ::testing::ContainsRegex("INTAKE_TIME_DOC .*got 9"));
}

TEST(TimeLimitsSettings, EachSettingReachesItsOwnKind) {
    EnvironmentSettings settings;
    // Six different numbers, so a mix-up between kinds or between warning and critical shows in at
    // least one comparison. The Unknown kind is not touched by these three settings and keeps 60s
    // and 120s.
    settings.set(Setting::TimeUnit, "1,2").set(Setting::TimeIntegration, "3,4");
    settings.set(Setting::TimeDoc, "5,6");
    const auto limits = TimeLimits::from_settings(settings, false);
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->warn_time(TestKind::Unit), 1ms);
    EXPECT_EQ(limits->critical_time(TestKind::Unit), 2ms);
    EXPECT_EQ(limits->warn_time(TestKind::Integration), 3ms);
    EXPECT_EQ(limits->critical_time(TestKind::Integration), 4ms);
    EXPECT_EQ(limits->warn_time(TestKind::Doc), 5ms);
    EXPECT_EQ(limits->critical_time(TestKind::Doc), 6ms);
    EXPECT_EQ(limits->warn_time(TestKind::Unknown), 60s);
    EXPECT_EQ(limits->critical_time(TestKind::Unknown), 120s);
    EXPECT_FALSE(limits->error_on_excess);
}

TEST(TimeLimitsSettings, HugeThresholdIsNeverReached) {
    // More milliseconds than a nanosecond count can hold must not wrap into a small limit.
    const auto limits = TimeLimits::from_settings(
        EnvironmentSettings().set(Setting::TimeIntegration,
                                  "18446744073709551615,18446744073709551615"),
        true);
    ASSERT_TRUE(limits);
    // A hundred years is about 3.15e18 nanoseconds, which still fits a signed 64-bit count with
    // its limit near 9.22e18. The duration itself therefore does not overflow, and the comparison
    // tests the threshold alone.
    EXPECT_FALSE(limits->is_warn(TestKind::Integration, std::chrono::hours(24 * 365 * 100)));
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
        // Thresholds are inclusive. For a unit test, one nanosecond under 50ms gives no warning
        // and exactly 50ms does; the critical time works the same way at 100ms.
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
    // Keeps the default switch, under which a pass of 5s stays a pass even though it is over the
    // critical time.
    TimeLimits reported_only;
    const std::optional<TimeLimits> none;

    struct Case {
        TestOutcome outcome;
        std::optional<TimeLimits> limits;
        std::optional<Duration> duration;
        Kind expected;
    };
    // All rows are judged as integration tests, whose default critical time is 1000ms: 1000ms
    // turns a pass into TimeLimitExceeded and 999ms does not. A missing limit or duration leaves
    // the outcome alone, and so does any outcome other than a pass, however long it took.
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
        // A failure that already has a reason must keep it, not only its kind.
        if (c.expected == Kind::FailedWithMessage) {
            EXPECT_EQ(result.message, "m");
        }
    }
}

}  // namespace
