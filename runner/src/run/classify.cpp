/*
 * Turns how a case's body ended into its outcome in two steps: the ending is judged against the
 * case's failure expectation, then that verdict goes through the time limit. A non-zero status has
 * already become a failure with text by then, so returned and thrown failures are judged alike.
 * Nothing here runs a body or reports a result.
 */
#include "run/classify.hpp"

#include "quoting/quote_text.hpp"

namespace intake::runner {

BodyEnding BodyEnding::from_status(int status) {
    if (status == 0)
        return completed();
    // With status 3 the text holds "(3)"; a case that expects a failure then passes, and one that
    // expects a text is matched against this sentence.
    return failed_with("the test returned a termination value with a non-zero status code (" +
                       std::to_string(status) + ") which indicates a failure");
}

namespace {

std::string did_not_fail_message(const TestCase& test) {
    std::string message = "test did not panic as expected";
    if (!test.source_path.empty()) {
        message += " at " + test.source_path + ":" + std::to_string(test.start_line) + ":" +
                   std::to_string(test.start_col);
    }
    return message;
}

TestOutcome judge(const TestCase& test, const BodyEnding& ending) {
    const FailureExpectation& expectation = test.failure_expectation;
    bool completed = ending.kind == BodyEnding::Kind::Completed;
    switch (expectation.kind) {
        case FailureExpectation::Kind::NotExpected:
            return completed ? TestOutcome::passed() : TestOutcome::failed();
        case FailureExpectation::Kind::Expected:
            return completed ? TestOutcome::failed_with_message(did_not_fail_message(test))
                             : TestOutcome::passed();
        case FailureExpectation::Kind::ExpectedWithText:
            break;
    }
    if (completed)
        return TestOutcome::failed_with_message(did_not_fail_message(test));
    const std::string& wanted = expectation.text;
    if (ending.message) {
        // A case-sensitive substring is enough: wanted "full" passes on "disk full" but not on
        // "disk Full".
        if (ending.message->find(wanted) != std::string::npos)
            return TestOutcome::passed();
        return TestOutcome::failed_with_message(
            "panic did not contain expected string\n"
            "      panic message: " +
            quote_text(*ending.message) + "\n expected substring: " + quote_text(wanted));
    }
    return TestOutcome::failed_with_message(
        "expected panic with string value,\n"
        " found non-string value: `" +
        ending.payload_type + "`\n     expected substring: " + quote_text(wanted));
}

}  // namespace

TestOutcome classify(const TestCase& test, const BodyEnding& ending,
                     const std::optional<TimeLimits>& limits,
                     const std::optional<Duration>& duration) {
    // The duration can be missing though limits are set: a measured benchmark whose body failed
    // comes here untimed.
    return apply_time_limit(judge(test, ending), test.kind, limits, duration);
}

}  // namespace intake::runner
