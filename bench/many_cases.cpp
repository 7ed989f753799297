// A runner whose table is built at start-up from a count, for timing the run loop itself:
//
//   BENCH_CASES=N             the number of cases (default 10000)
//   BENCH_CASE_SLEEP_MS=N     how long each case sleeps before it passes (default 0)
//
// Every case passes.

#include <chrono>
#include <thread>

#include "bench/numbered_cases.hpp"
#include "intake/runner/run_main.hpp"

int main(int argc, char** argv) {
    using intake::bench::count_setting;
    const long sleep_ms = count_setting("BENCH_CASE_SLEEP_MS", 0);
    intake::runner::TestBody body = [] { return 0; };
    if (sleep_ms > 0) {
        body = [sleep_ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
            return 0;
        };
    }
    const auto table =
        intake::bench::numbered_cases(count_setting("BENCH_CASES", 10000), body,
                                      "bench/many_cases.cpp", intake::runner::TestKind::Unit);
    return intake::runner::run_main(table, argc, argv);
}
