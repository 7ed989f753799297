// Cases built on the installed runner's public headers alone.

#include <array>
#include <string>

#include "intake/runner/bencher.hpp"
#include "intake/runner/capture.hpp"
#include "intake/runner/exit_cleanup.hpp"
#include "intake/runner/failure.hpp"
#include "intake/runner/run_main.hpp"
#include "intake/runner/settings.hpp"
#include "intake/runner/test_case.hpp"

namespace {

namespace runner = intake::runner;

// CONSUMER_MARK: "refuse" makes the check before the run refuse the run, "fail" fails a case;
// the value is printed after the run.
constexpr std::array consumer_settings{
    runner::SettingEntry{"CONSUMER_MARK", runner::SettingRole::Program}};

// Written by take_settings before the run, read by a case and by the after-run hook; it stays
// empty when the variable is unset.
std::string mark;

intake::Result<void, runner::FatalReport> take_settings(
    const runner::EnvironmentSettings& settings) {
    if (const intake::platform::EnvValue* value = settings.value("CONSUMER_MARK")) {
        // A value without a text form becomes a placeholder, so the run goes on instead of being
        // refused.
        mark = value->text.value_or("(not text)");
        if (mark == "refuse")
            return intake::Unexpected(runner::FatalReport("CONSUMER_MARK refuses the run"));
    }
    return {};
}

int prints_from_its_thread() {
    auto thread = runner::spawn_capturing_thread(
        [] { runner::print_out("printed on " + runner::current_thread_name() + "\n"); }, "helper");
    if (!thread)
        runner::fail("no thread: " + thread.error().debug());
    // join hands back something only when the thread failed, so an empty result is the good
    // outcome.
    if (thread->join())
        runner::fail("the thread failed");
    return 0;
}

void measures(runner::Bencher& bencher) {
    unsigned sum = 0;
    bencher.iter([&sum] { sum = sum * 31 + 7; });
    // Reading the sum gives the measured work a use. The branch cannot be taken: modulo 4 the step
    // is 3 * sum + 3, so the sum alternates between remainders 0 and 3 (0, 7, 224, ...), and
    // unsigned wrap-around keeps that.
    if (sum == 1)
        runner::fail("unreachable sum");
}

int fails_when_marked() {
    if (mark == "fail")
        runner::fail("failed as CONSUMER_MARK asks");
    return 0;
}

int fails_on_purpose() {
    runner::fail("the failure a case raises");
}

runner::TestCase make_case(const char* name) {
    runner::TestCase test;
    test.name = name;
    test.kind = runner::TestKind::Unit;
    test.source_path = "main.cpp";
    return test;
}

}  // namespace

int main(int argc, char** argv) {
    // Static storage keeps the table alive even when the process ends without main returning.
    static const std::array<runner::TestCase, 4> table = [] {
        std::array<runner::TestCase, 4> cases{make_case("fails_on_purpose"),
                                              make_case("fails_when_marked"), make_case("measures"),
                                              make_case("prints_from_its_thread")};
        // Bodies are assigned by position, so these indices must follow the order of the make_case
        // calls above. A case inserted there shifts the ones behind it, and a body would then run
        // under another case's name.
        cases[0].body = runner::TestBody(fails_on_purpose);
        // The case counts as passed because its message, "the failure a case raises", contains
        // this text.
        cases[0].failure_expectation = runner::FailureExpectation::expected_with_text("raises");
        cases[1].body = runner::TestBody(fails_when_marked);
        cases[2].body = runner::BenchBody(measures);
        cases[3].body = runner::TestBody(prints_from_its_thread);
        return cases;
    }();
    // A failed run ends the process at once; the clean-up runs then.
    runner::add_exit_cleanup([] { runner::print_out("cleaned up at the end\n"); });
    runner::RunHooks hooks;
    // CONSUMER_MARK is declared here as the program's own setting, and take_settings then looks it
    // up under the same name.
    hooks.program_settings.settings = consumer_settings;
    hooks.before_run = take_settings;
    hooks.after_run = [] { runner::print_out("after the run, mark " + mark + "\n"); };
    return runner::run_main(table, argc, argv, hooks);
}
