#include "execution/process_exit.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.hpp"
#include "platform/error.hpp"
#include "platform/interrupts.hpp"
#include "platform/process.hpp"
#include "platform/process_info.hpp"

namespace intake::runner {
namespace {

std::mutex cleanups_mutex;

std::vector<std::function<void()>>& cleanups() {
    // Never destroyed: the process may end while other threads still register or run.
    static auto* list = new std::vector<std::function<void()>>();
    return *list;
}

// Taken by the one ending that proceeds and never given back.
std::mutex ending_mutex;
std::atomic<std::thread::id> ending_thread{};

// Tools first, so that none writes into a home while the homes are removed.
void clean_up_for_ending() {
    if (ending_thread.load() == std::this_thread::get_id()) {
        // A clean-up that itself ends the process: the ending is already under way.
        return;
    }
    ending_mutex.lock();
    ending_thread = std::this_thread::get_id();
    platform::end_all_child_groups();
    std::vector<std::function<void()>> pending;
    {
        std::lock_guard lock(cleanups_mutex);
        pending.swap(cleanups());
    }
    for (auto& cleanup : pending)
        cleanup();
}

}  // namespace

void clean_up_before_abort() {
    if (ending_thread.load() == std::this_thread::get_id()) {
        return;
    }
    // A clean-up may wait for what the failing thread holds (a lock it took before it failed):
    // the ending runs on a thread of its own, and the abort waits for it only a while, longer
    // than the groups' own bound.
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    const auto done = std::make_shared<Done>();
    try {
        std::thread([done] {
            clean_up_for_ending();
            std::lock_guard lock(done->mutex);
            done->done = true;
            done->changed.notify_all();
        }).detach();
    } catch (...) {
        clean_up_for_ending();
        return;
    }
    std::unique_lock lock(done->mutex);
    done->changed.wait_for(lock, std::chrono::seconds(15), [&] { return done->done; });
}

void add_exit_cleanup(std::function<void()> cleanup) {
    std::lock_guard lock(cleanups_mutex);
    cleanups().push_back(std::move(cleanup));
}

namespace {

const std::string& out_of_memory_line() {
    static const std::string line = std::string(report_error_prefix) +
                                    platform::Error::custom(platform::ErrorKind::OutOfMemory,
                                                            "out of memory while reporting the run")
                                        .debug() +
                                    "\n";
    return line;
}

// Made while memory is plentiful, before anything can need it.
[[maybe_unused]] const std::string& made_at_start = out_of_memory_line();

}  // namespace

void write_out_of_memory_line() {
    (void)platform::write_std(platform::StdStream::Error, out_of_memory_line());
}

void end_for_lack_of_memory() {
    write_out_of_memory_line();
    end_process(101);
}

void end_process(int status) {
    clean_up_for_ending();
    platform::exit_immediately(status);
}

void end_process_on_interrupt() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::watch_interrupts([](platform::Interrupt interrupt) {
            // Taken at a wait of an ending already under way on this thread: that ending
            // finishes, and a second interrupt still ends the process at once.
            if (ending_thread.load() == std::this_thread::get_id())
                return;
            clean_up_for_ending();
            // Dropped when nobody takes it: the ending must not wait on a full pipe.
            (void)platform::write_std_without_waiting(platform::StdStream::Error,
                                                      "error: interrupted\n");
            platform::end_by_interrupt(interrupt);
        });
    });
}

}  // namespace intake::runner
