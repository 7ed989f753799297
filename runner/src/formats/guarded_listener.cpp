#include "formats/guarded_listener.hpp"

#include <chrono>
#include <utility>

#include "execution/process_exit.hpp"

namespace intake::runner::formats {
namespace {

// An event takes at most one write; one that takes longer (a reader that stopped reading) is
// not waited for, and a second interrupt ends the process at once anyway.
constexpr auto ending_patience = std::chrono::seconds(2);

}  // namespace

// Not make_shared: the process keeps every ending it was given, and each one's weak reference
// would keep the memory of a make_shared block to the end.
GuardedListener::GuardedListener(std::unique_ptr<ReportFormatter> listener) : shared_(new Shared) {
    shared_->listener = std::move(listener);
}

std::function<void()> GuardedListener::ending() const {
    return [weak = std::weak_ptr<Shared>(shared_)] {
        if (auto shared = weak.lock())
            end(*shared);
    };
}

void GuardedListener::end(Shared& shared) {
    std::unique_lock lock(shared.mutex);
    if (shared.busy && shared.holder == std::this_thread::get_id())
        return;
    if (!shared.idle.wait_for(lock, ending_patience, [&] { return !shared.busy; }) || shared.ended)
        return;
    shared.ended = true;
    // Under the lock: no event starts while the listener writes its last.
    shared.listener->on_process_ending();
}

namespace {

// Runs one event on the listener unless the ending came first, which answers for it. The
// event runs outside the lock, so that the ending can tell it is waiting for one.
template <typename Shared, typename Event, typename Answer>
auto guarded(Shared& shared, Event event, Answer after_ending) {
    std::unique_lock lock(shared.mutex);
    shared.idle.wait(lock, [&] { return !shared.busy; });
    if (shared.ended)
        return after_ending;
    shared.busy = true;
    shared.holder = std::this_thread::get_id();
    lock.unlock();
    auto result = event(*shared.listener);
    lock.lock();
    shared.busy = false;
    shared.holder = std::thread::id{};
    shared.idle.notify_all();
    return result;
}

}  // namespace

ListenerRole GuardedListener::role() const {
    // Fixed when the listener was made: read without the lock.
    return shared_->listener->role();
}

IoResult GuardedListener::on_discovery_start() {
    return guarded(
        *shared_, [](ReportFormatter& l) { return l.on_discovery_start(); }, IoResult{});
}

IoResult GuardedListener::on_test_discovered(const TestDiscovered& event) {
    return guarded(
        *shared_, [&](ReportFormatter& l) { return l.on_test_discovered(event); }, IoResult{});
}

IoResult GuardedListener::on_discovery_finish(const DiscoveryCounts& counts) {
    return guarded(
        *shared_, [&](ReportFormatter& l) { return l.on_discovery_finish(counts); }, IoResult{});
}

IoResult GuardedListener::on_run_start(const RunStart& event) {
    return guarded(
        *shared_, [&](ReportFormatter& l) { return l.on_run_start(event); }, IoResult{});
}

IoResult GuardedListener::on_test_start(const TestStart& event) {
    return guarded(
        *shared_, [&](ReportFormatter& l) { return l.on_test_start(event); }, IoResult{});
}

IoResult GuardedListener::on_timeout(const TestTimeout& event) {
    return guarded(
        *shared_, [&](ReportFormatter& l) { return l.on_timeout(event); }, IoResult{});
}

IoResult GuardedListener::on_result(const TestResult& event) {
    return guarded(
        *shared_, [&](ReportFormatter& l) { return l.on_result(event); }, IoResult{});
}

platform::Result<bool> GuardedListener::on_run_finish(const RunFinish& event) {
    return guarded(
        *shared_, [&](ReportFormatter& l) { return l.on_run_finish(event); },
        platform::Result<bool>(event.tally.failed == 0));
}

void GuardedListener::on_process_ending() {
    end(*shared_);
}

std::unique_ptr<ReportFormatter> guarded_until_exit(std::unique_ptr<ReportFormatter> listener) {
    auto guard = std::make_unique<GuardedListener>(std::move(listener));
    add_exit_cleanup(guard->ending());
    return guard;
}

}  // namespace intake::runner::formats
