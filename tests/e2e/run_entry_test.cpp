// The runner's entry: what ends the process before any case runs, and the I/O error exit.

#include <gtest/gtest.h>

#include <regex>

#include "platform/testing/system_info.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/run_program.hpp"

namespace intake::test {
namespace {

// Runs the suite executable as a child with arguments that leave it no case to run, and checks the
// exit code and the report it prints. Numbers that differ from run to run are matched as digit
// patterns.
TEST(RunEntry, ArgumentThatIsNotUnicodeIsAFatalError) {
    if (platform::running_on_windows()) {
        GTEST_SKIP() << "a child's command line is UTF-16 there; the unit tests of the Windows "
                        "argument reader cover lone surrogates";
    }
    // The bytes 0xff and 0xfe cannot occur in UTF-8; "stdin" is argument 1, so the notice names
    // argument 2.
    auto run = run_program(suite_exe(), {"stdin", "\xff\xfe"});
    EXPECT_EQ(run.exit_code(), 101u);
    EXPECT_EQ(run.out, "");
    std::regex notice(
        "^\nthread 'main' \\([0-9]+\\) panicked at runner/src/run/run_main\\.cpp:[0-9]+:[0-9]+:\n"
        "argument 2 of the command line is not valid Unicode\n");
    EXPECT_TRUE(std::regex_search(run.err, notice)) << run.err;
}

TEST(RunEntry, EmptySelectionReportsNothingAndSucceeds) {
    // No name is exactly "body", so the suite's three cases are all filtered out.
    auto run = run_program(suite_exe(), {"--exact", "body"});
    EXPECT_EQ(run.exit_code(), 0u);
    std::regex report(
        "^\nrunning 0 tests\n\ntest result: ok\\. 0 passed; 0 failed; 0 ignored; 0 measured; "
        "3 filtered out; finished in [0-9]+\\.[0-9]{2}s\n\n$");
    EXPECT_TRUE(std::regex_search(run.out, report)) << run.out;
}

}  // namespace
}  // namespace intake::test
