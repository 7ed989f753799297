// The comparison program for the sleeping cases: the same number of tests, each sleeping the
// same time, registered with GoogleTest, which runs them one after another.
//
//   BENCH_CASES=N             the number of tests (default 1000)
//   BENCH_CASE_SLEEP_MS=N     how long each test sleeps (default 2)

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

long setting(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    return std::strtol(text, nullptr, 10);
}

class Sleeper : public testing::Test {
public:
    explicit Sleeper(long sleep_ms) : sleep_ms_(sleep_ms) {}
    void TestBody() override { std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms_)); }

private:
    long sleep_ms_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const long count = setting("BENCH_CASES", 1000);
    const long sleep_ms = setting("BENCH_CASE_SLEEP_MS", 2);
    for (long i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "case_%06ld", i);
        testing::RegisterTest("Sleepers", name, nullptr, nullptr, __FILE__, __LINE__,
                              [sleep_ms]() -> testing::Test* { return new Sleeper(sleep_ms); });
    }
    return RUN_ALL_TESTS();
}
