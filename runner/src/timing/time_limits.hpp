#pragma once

#include <optional>

#include "intake/runner/settings.hpp"
#include "platform/result.hpp"

#include "intake/runner/test_case.hpp"
#include "model/duration.hpp"

namespace intake::runner {

struct TimeThreshold {
    Duration warn{};
    Duration critical{};
};

struct TimeLimits {
    TimeThreshold unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    TimeThreshold integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeThreshold doc{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    bool error_on_excess = false;

    // The defaults with the three threshold settings applied; the first bad value, in the
    // order unit, integration, doc, is the error.
    static Result<TimeLimits, FatalReport> from_settings(const EnvironmentSettings& settings,
                                                         bool error_on_excess);

    Duration warn_time(TestKind kind) const;
    Duration critical_time(TestKind kind) const;
    bool is_warn(TestKind kind, Duration d) const { return d >= warn_time(kind); }
    bool is_critical(TestKind kind, Duration d) const { return d >= critical_time(kind); }
};

struct TestOutcome;

// The last step of classification: a passed case that reached its critical time while time
// limits are enforced becomes TimeLimitExceeded; every other outcome stays as it is.
TestOutcome apply_time_limit(TestOutcome outcome, TestKind kind,
                             const std::optional<TimeLimits>& limits,
                             const std::optional<Duration>& duration);

}  // namespace intake::runner
