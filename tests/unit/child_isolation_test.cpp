// Children started at the same time must not hold each other's pipe ends: a reader whose
// writer leaked into a sibling never sees end of file while the sibling lives.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/process_info.hpp"
#include "tests/support/run_program.hpp"

namespace intake::platform {
namespace {

using namespace std::chrono_literals;

std::span<const std::byte> bytes_of(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// A child that writes its arguments back and then copies its input until end of file.
Result<ChildProcess> start_copier(std::string tag) {
    ChildSpec request;
    request.program = path_from_utf8(INTAKE_ECHO_ARGS_EXE);
    request.arguments = {std::move(tag)};
    request.environment_overrides = {{"ECHO_ARGS_MODE", "stdin"}};
    return ChildProcess::spawn(request);
}

TEST(ChildIsolation, ThreeChildrenStartedAtOnceAllFinish) {
    constexpr int count = 3;
    std::latch all_started(count);
    std::vector<std::string> outputs(count);
    std::vector<std::uint32_t> codes(count, 99);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            auto child = start_copier("child-" + std::to_string(i));
            all_started.count_down();
            if (!child) {
                ADD_FAILURE() << child.error().debug();
                return;
            }
            // Every sibling exists before any input is closed, so a leaked end would hold.
            all_started.wait();
            std::thread reader([&] { (void)test::read_to_end(child->stdout_pipe(), outputs[i]); });
            EXPECT_TRUE(child->stdin_pipe().write_all(bytes_of("input-" + std::to_string(i))));
            child->stdin_pipe().close();
            std::string err;
            (void)test::read_to_end(child->stderr_pipe(), err);
            reader.join();
            if (auto status = child->wait()) {
                codes[i] = status->code;
            }
        });
    }
    // Children holding each other's input would wait for each other for ever; no later
    // check could report that, so the test program reports it and ends.
    std::promise<void> joined;
    auto all_joined = joined.get_future();
    std::thread joiner([&] {
        for (auto& thread : threads) {
            thread.join();
        }
        joined.set_value();
    });
    if (all_joined.wait_for(120s) != std::future_status::ready) {
        std::fputs(
            "three children started at once did not finish within 120 s: one holds a "
            "pipe end of another\n",
            stderr);
        std::fflush(stderr);
        exit_immediately(1);
    }
    joiner.join();
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(outputs[i], "child-" + n + std::string(1, '\0') + "input-" + n);
        EXPECT_EQ(codes[i], 0u);
    }
}

TEST(ChildIsolation, SiblingStartedLaterHoldsNoPipeEndOfTheFirst) {
    auto first = start_copier("first");
    ASSERT_TRUE(first) << first.error().debug();
    auto sibling = start_copier("sibling");
    ASSERT_TRUE(sibling) << sibling.error().debug();

    // The sibling keeps running, its input open, while the first is told to finish.
    first->stdin_pipe().close();
    std::promise<std::string> first_output;
    auto first_done = first_output.get_future();
    std::thread reader([&] {
        std::string out;
        (void)test::read_to_end(first->stdout_pipe(), out);
        first_output.set_value(out);
    });
    const bool reached_end = first_done.wait_for(60s) == std::future_status::ready;

    sibling->stdin_pipe().close();
    std::string sibling_out;
    (void)test::read_to_end(sibling->stdout_pipe(), sibling_out);
    reader.join();
    ASSERT_TRUE(reached_end) << "the first child's output reached end of file only after its "
                                "sibling ended: the sibling held one of its pipe ends";
    EXPECT_EQ(first_done.get(), std::string("first\0", 6));
    EXPECT_EQ(sibling_out, std::string("sibling\0", 8));
    auto first_status = first->wait();
    ASSERT_TRUE(first_status);
    EXPECT_EQ(first_status->code, 0u);
    ASSERT_TRUE(sibling->wait());
}

}  // namespace
}  // namespace intake::platform
