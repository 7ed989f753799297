/*
 * Reads the warn and critical times for each kind of test from the settings and applies the
 * critical one to a finished case. from_settings starts from the defaults and lets read_threshold
 * overwrite a pair for each setting that is present, stopping at the first fault. Later lookups by
 * kind go through threshold_for, which also covers tests of unknown kind. Limits change an outcome
 * only when error_on_excess is set.
 */
#include "timing/time_limits.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "model/outcome.hpp"
#include "text/decimal.hpp"

namespace intake::runner {

namespace {

// One optional "+", then decimal digits only; nothing when the text is not such a number or
// does not fit in 64 bits.
std::optional<std::uint64_t> parse_milliseconds(std::string_view text) {
    return text::parse_decimal(text).value;
}

// A setting may name more milliseconds than a nanosecond count holds; such a threshold is
// never reached, so it saturates instead of wrapping around into a small one.
Duration milliseconds_to_duration(std::uint64_t ms) {
    // duration_cast truncates toward zero, so max_ms itself still converts back without overflow.
    // With a 64-bit nanosecond count it is 9,223,372,036,854.
    constexpr auto max_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Duration::max()).count());
    if (ms > max_ms) {
        return Duration::max();
    }
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms));
}

// Returns the fault, or nullopt both for a setting that is absent, which leaves the default pair
// alone, and for one that was read. The threshold is written only after both numbers have passed,
// so a fault never leaves it half changed.
std::optional<FatalReport> read_threshold(const EnvironmentSettings& settings, Setting setting,
                                          TimeThreshold& threshold) {
    const std::optional<std::string>& value = settings.text(setting);
    if (!value) {
        return std::nullopt;
    }
    const std::string_view name = setting_name(setting);
    std::string_view text = *value;
    std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        return FatalReport("Duration variable " + std::string(name) +
                           " expected to have 2 numbers separated by comma, but got " + *value);
    }
    // Only the first comma splits: "50,100,200" gives "50" and "100,200", and the second part is
    // then refused as a number.
    std::string_view parts[] = {text.substr(0, comma), text.substr(comma + 1)};
    std::uint64_t numbers[2] = {};
    for (int i = 0; i < 2; ++i) {
        std::optional<std::uint64_t> number = parse_milliseconds(parts[i]);
        if (!number) {
            return FatalReport("Duration value in variable " + std::string(name) +
                               " is expected to be a number, but got " + std::string(parts[i]));
        }
        numbers[i] = *number;
    }
    // Compares the milliseconds as written, before saturation could make two different huge values
    // equal. "100,100" is accepted, "200,100" is not.
    if (numbers[1] < numbers[0]) {
        return FatalReport("Test execution warn time should be less or equal to the critical time");
    }
    threshold.warn = milliseconds_to_duration(numbers[0]);
    threshold.critical = milliseconds_to_duration(numbers[1]);
    return std::nullopt;
}

// No setting changes this pair. It has static storage, so threshold_for can return a reference to
// it.
constexpr TimeThreshold unknown_kind_threshold{std::chrono::seconds(60), std::chrono::seconds(120)};

const TimeThreshold& threshold_for(const TimeLimits& limits, TestKind kind) {
    switch (kind) {
        case TestKind::Unit:
            return limits.unit;
        case TestKind::Integration:
            return limits.integration;
        case TestKind::Doc:
            return limits.doc;
        case TestKind::Unknown:
            break;
    }
    return unknown_kind_threshold;
}

}  // namespace

Result<TimeLimits, FatalReport> TimeLimits::from_settings(const EnvironmentSettings& settings,
                                                          bool error_on_excess) {
    TimeLimits limits;
    limits.error_on_excess = error_on_excess;
    // The pointers lead into the local limits, so each setting read lands directly in the object
    // returned below. The order of the entries decides which fault is reported when several
    // settings are bad.
    const std::pair<Setting, TimeThreshold*> thresholds[] = {
        {Setting::TimeUnit, &limits.unit},
        {Setting::TimeIntegration, &limits.integration},
        {Setting::TimeDoc, &limits.doc},
    };
    for (const auto& [setting, threshold] : thresholds) {
        if (auto fault = read_threshold(settings, setting, *threshold)) {
            return Unexpected(std::move(*fault));
        }
    }
    return limits;
}

Duration TimeLimits::warn_time(TestKind kind) const {
    return threshold_for(*this, kind).warn;
}

Duration TimeLimits::critical_time(TestKind kind) const {
    return threshold_for(*this, kind).critical;
}

TestOutcome apply_time_limit(TestOutcome outcome, TestKind kind,
                             const std::optional<TimeLimits>& limits,
                             const std::optional<Duration>& duration) {
    if (outcome.kind != TestOutcome::Kind::Passed) {
        return outcome;
    }
    // Without limits or a measured duration the case stays passed. Reaching the limit is enough:
    // with the defaults, a unit test of exactly 100 ms is exceeded, one of 99 ms is not.
    if (limits && limits->error_on_excess && duration && limits->is_critical(kind, *duration)) {
        return TestOutcome::time_limit_exceeded();
    }
    return outcome;
}

}  // namespace intake::runner
