// A runner whose table is built at start-up from a count, for timing the run loop itself:
//
//   BENCH_CASES=N             the number of cases (default 10000)
//   BENCH_CASE_SLEEP_MS=N     how long each case sleeps before it passes (default 0)
//
// Every case passes; the names are zero-padded so that the table is in ascending order.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.hpp"
#include "runner/model/test_case.hpp"
#include "runner/run/run_main.hpp"

namespace {

long setting(const char* name, long fallback) {
    const auto text = intake::platform::env_text(name);
    if (!text || text->empty()) {
        return fallback;
    }
    return std::strtol(text->c_str(), nullptr, 10);
}

std::vector<intake::runner::TestCase> make_table(long count, long sleep_ms) {
    std::vector<intake::runner::TestCase> table;
    table.reserve(static_cast<std::size_t>(count));
    intake::runner::TestBody body = [] { return 0; };
    if (sleep_ms > 0) {
        body = [sleep_ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
            return 0;
        };
    }
    for (long i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "case_%06ld", i);
        intake::runner::TestCase record;
        record.name = name;
        record.source_path = "bench/many_cases.cpp";
        record.kind = intake::runner::TestKind::Unit;
        record.body = body;
        table.push_back(std::move(record));
    }
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    const auto table = make_table(setting("BENCH_CASES", 10000), setting("BENCH_CASE_SLEEP_MS", 0));
    return intake::runner::run_main(table, argc, argv);
}
