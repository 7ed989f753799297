#pragma once

#include <optional>
#include <string>

#include "intake/runner/test_case.hpp"
#include "model/duration.hpp"
#include "model/outcome.hpp"
#include "timing/time_limits.hpp"

namespace intake::runner {

// How a body ended, before it is judged against the case's expectation.
struct BodyEnding {
    enum class Kind { Completed, Failed };
    Kind kind = Kind::Completed;
    // The failure's message text; nothing when its payload was not text. Only a case that
    // expects a text in its failure is judged by it, and only there must it be kept.
    std::optional<std::string> message;
    // The payload's type, for a failure without text.
    std::string payload_type;

    static BodyEnding completed() { return {}; }
    static BodyEnding failed_with(std::string message) {
        return {Kind::Failed, std::move(message), {}};
    }
    static BodyEnding failed_without_text(std::string type) {
        return {Kind::Failed, std::nullopt, std::move(type)};
    }
    // A returned status: 0 completes, anything else is a failure with the runner's text.
    static BodyEnding from_status(int status);
};

TestOutcome classify(const TestCase& test, const BodyEnding& ending,
                     const std::optional<TimeLimits>& limits,
                     const std::optional<Duration>& duration);

}  // namespace intake::runner
