#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "runner/model/outcome.hpp"

namespace intake::runner {

// Finished cases on their way from case threads to the run loop. Any number of threads
// put results in; only the run loop takes them out. It never closes: cases abandoned by a
// stopped run may still put their results in, and they are simply never taken.
class ResultQueue {
public:
    using Clock = std::chrono::steady_clock;

    void push(CompletedTest result) {
        {
            std::lock_guard lock(mutex_);
            results_.push_back(std::move(result));
        }
        ready_.notify_one();
    }

    // Waits for the next result, until the deadline when one is given. Sleeps; never polls.
    std::optional<CompletedTest> pop(std::optional<Clock::time_point> deadline) {
        std::unique_lock lock(mutex_);
        auto available = [this] { return !results_.empty(); };
        if (deadline) {
            if (!ready_.wait_until(lock, *deadline, available))
                return std::nullopt;
        } else {
            ready_.wait(lock, available);
        }
        CompletedTest result = std::move(results_.front());
        results_.pop_front();
        return result;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<CompletedTest> results_;
};

}  // namespace intake::runner
