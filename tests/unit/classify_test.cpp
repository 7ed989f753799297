/*
 * Checks how classify() turns the way a test body ended, together with the failure the test
 * expected, into an outcome and its message. Each test builds a case with with_expectation() and
 * mostly goes through judge(), which leaves timing out; the last test calls classify() directly
 * with limits and a measured time. The messages are compared in full, so spacing and line breaks
 * in them count.
 */
#include "run/classify.hpp"

#include <gtest/gtest.h>

namespace intake::runner {
namespace {

// The position is set even without a source path, so a test can show that it takes a path for the
// position to appear in a message.
TestCase with_expectation(FailureExpectation expectation, std::string source_path = {}) {
    TestCase test;
    test.name = "case";
    test.kind = TestKind::Integration;
    test.failure_expectation = std::move(expectation);
    test.source_path = std::move(source_path);
    test.start_line = 12;
    test.start_col = 5;
    return test;
}

// With no limits and no measured time, only the expectation and the ending decide.
TestOutcome judge(const TestCase& test, const BodyEnding& ending) {
    return classify(test, ending, std::nullopt, std::nullopt);
}

TEST(Classify, NotExpectedFollowsTheBody) {
    auto test = with_expectation(FailureExpectation::not_expected());
    EXPECT_EQ(judge(test, BodyEnding::completed()).kind, TestOutcome::Kind::Passed);
    EXPECT_EQ(judge(test, BodyEnding::failed_with("boom")).kind, TestOutcome::Kind::Failed);
    EXPECT_EQ(judge(test, BodyEnding::failed_without_text("int")).kind, TestOutcome::Kind::Failed);
    // A non-zero status is a failure without a runner note.
    auto status = judge(test, BodyEnding::from_status(3));
    EXPECT_EQ(status.kind, TestOutcome::Kind::Failed);
    EXPECT_TRUE(status.message.empty());
}

TEST(Classify, ExpectedFailureThatDidNotHappenNamesTheDeclaration) {
    auto located = with_expectation(FailureExpectation::expected(), "tests\\cases.cpp");
    auto outcome = judge(located, BodyEnding::completed());
    EXPECT_EQ(outcome.kind, TestOutcome::Kind::FailedWithMessage);
    EXPECT_EQ(outcome.message, "test did not panic as expected at tests\\cases.cpp:12:5");

    auto unlocated = with_expectation(FailureExpectation::expected_with_text("x"));
    EXPECT_EQ(judge(unlocated, BodyEnding::completed()).message, "test did not panic as expected");
    // A zero status counts as a body that completed, so here too the expected failure is missing.
    EXPECT_EQ(judge(unlocated, BodyEnding::from_status(0)).kind,
              TestOutcome::Kind::FailedWithMessage);
}

TEST(Classify, ExpectedFailurePassesOnAnyFailure) {
    auto test = with_expectation(FailureExpectation::expected());
    EXPECT_EQ(judge(test, BodyEnding::failed_with("anything")).kind, TestOutcome::Kind::Passed);
    EXPECT_EQ(judge(test, BodyEnding::failed_without_text("int")).kind, TestOutcome::Kind::Passed);
    EXPECT_EQ(judge(test, BodyEnding::from_status(3)).kind, TestOutcome::Kind::Passed);
}

// The expected text may stand anywhere in the message: "abc" is found in "xabcx", "abd" is not,
// and the miss quotes both.
TEST(Classify, ExpectedTextMustBeInTheMessage) {
    auto test = with_expectation(FailureExpectation::expected_with_text("abc"));
    EXPECT_EQ(judge(test, BodyEnding::failed_with("xabcx")).kind, TestOutcome::Kind::Passed);

    auto miss = judge(with_expectation(FailureExpectation::expected_with_text("abd")),
                      BodyEnding::failed_with("xabcx"));
    EXPECT_EQ(miss.kind, TestOutcome::Kind::FailedWithMessage);
    EXPECT_EQ(miss.message,
              "panic did not contain expected string\n"
              "      panic message: \"xabcx\"\n"
              " expected substring: \"abd\"");

    // A non-zero status carries a message of its own, and the expected text is searched for in
    // that.
    auto status = with_expectation(FailureExpectation::expected_with_text("status code (3)"));
    EXPECT_EQ(judge(status, BodyEnding::from_status(3)).kind, TestOutcome::Kind::Passed);
}

TEST(Classify, ExpectedTextWithPayloadWithoutText) {
    auto test = with_expectation(FailureExpectation::expected_with_text("a\"b"));
    auto outcome = judge(test, BodyEnding::failed_without_text("int"));
    EXPECT_EQ(outcome.kind, TestOutcome::Kind::FailedWithMessage);
    // A payload without text cannot be searched, so its type name is reported instead. The
    // expected text is shown escaped: a"b comes out as "a\"b".
    EXPECT_EQ(outcome.message,
              "expected panic with string value,\n"
              " found non-string value: `int`\n"
              "     expected substring: \"a\\\"b\"");
}

TEST(Classify, StatusMessageUsesSignedDecimal) {
    auto ending = BodyEnding::from_status(-7);
    ASSERT_TRUE(ending.message);
    EXPECT_EQ(*ending.message,
              "the test returned a termination value with a non-zero status code (-7) which "
              "indicates a failure");
}

TEST(Classify, TimeLimitTurnsOnlyPassesIntoFailures) {
    TimeLimits limits;
    limits.error_on_excess = true;
    auto test = with_expectation(FailureExpectation::not_expected());
    // Exactly the critical time, which already counts as exceeded.
    auto at_critical = std::optional<Duration>(limits.critical_time(TestKind::Integration));
    EXPECT_EQ(classify(test, BodyEnding::completed(), limits, at_critical).kind,
              TestOutcome::Kind::TimeLimitExceeded);
    EXPECT_EQ(classify(test, BodyEnding::failed_with("x"), limits, at_critical).kind,
              TestOutcome::Kind::Failed);
    // The same time passes once excess is no longer an error.
    limits.error_on_excess = false;
    EXPECT_EQ(classify(test, BodyEnding::completed(), limits, at_critical).kind,
              TestOutcome::Kind::Passed);
}

}  // namespace
}  // namespace intake::runner
