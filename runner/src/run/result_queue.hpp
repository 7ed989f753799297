#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "model/outcome.hpp"
#include "platform/interrupts.hpp"

namespace intake::runner {

// Items on their way between the run's threads: any number of threads put items in, one
// thread takes them out. It never closes: cases abandoned by a stopped run may still put
// their results in, and they are simply never taken.
template <typename Item>
class WaitQueue {
public:
    using Clock = std::chrono::steady_clock;

    WaitQueue() = default;
    // A taker that expects items in quick succession looks for one this long before it
    // sleeps: putting a sleeping thread back to work costs both sides tens of microseconds
    // on some machines, more than a trivial case itself.
    explicit WaitQueue(std::chrono::microseconds patience) : patience_(patience) {}

    void push(Item item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
            waiting_.store(items_.size(), std::memory_order_release);
        }
        ready_.notify_one();
    }

    // Waits for the next item, until the deadline when one is given. Sleeps after the
    // patience is used up; the patience yields the processor between looks.
    std::optional<Item> pop(std::optional<Clock::time_point> deadline) {
        if (patience_.count() > 0)
            look_for_an_item(deadline);
        std::unique_lock lock(mutex_);
        if (!wait_for_an_item(lock, deadline))
            return std::nullopt;
        Item item = std::move(items_.front());
        items_.pop_front();
        waiting_.store(items_.size(), std::memory_order_relaxed);
        return item;
    }

private:
    bool wait_for_an_item(std::unique_lock<std::mutex>& lock,
                          std::optional<Clock::time_point> deadline) {
        auto available = [this] { return !items_.empty(); };
        if (!platform::waits_for_interrupts_here()) {
            if (deadline)
                return ready_.wait_until(lock, *deadline, available);
            ready_.wait(lock, available);
            return true;
        }
        // A condition variable is no wait that an interrupt cuts short: the taker looks for
        // one between slices, and before it takes an item that may have come after it.
        for (;;) {
            lock.unlock();
            platform::take_interrupt();
            lock.lock();
            if (available())
                return true;
            const auto now = Clock::now();
            if (deadline && now >= *deadline)
                return false;
            auto until = now + platform::interrupt_poll_interval;
            if (deadline && *deadline < until)
                until = *deadline;
            ready_.wait_until(lock, until, available);
        }
    }

    void look_for_an_item(std::optional<Clock::time_point> deadline) {
        auto until = Clock::now() + patience_;
        if (deadline && *deadline < until)
            until = *deadline;
        while (waiting_.load(std::memory_order_acquire) == 0 && Clock::now() < until)
            std::this_thread::yield();
    }

    std::chrono::microseconds patience_{0};
    std::atomic<std::size_t> waiting_{0};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> items_;
};

// Finished cases on their way from case threads to the run loop.
using ResultQueue = WaitQueue<CompletedTest>;

}  // namespace intake::runner
