#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "intake/runner/settings.hpp"
#include "model/outcome.hpp"
#include "platform/thread.hpp"
#include "run/case_runner.hpp"
#include "run/result_queue.hpp"

namespace intake::runner {

// A case a launcher could not start, back with the run loop: refused a thread, which the
// loop then tries itself, or failed on the way, which ends the run with the report.
struct HandedBack {
    std::size_t id = 0;
    std::shared_ptr<const TestCase> test;
    std::optional<FatalReport> failure = std::nullopt;
};

// What reaches the run loop of a parallel run: a finished case, or one handed back.
using Arrival = std::variant<CompletedTest, HandedBack>;
using ArrivalQueue = WaitQueue<Arrival>;

// How long the run loop and an idle launcher look for work before they sleep: longer than the
// other side usually takes to hand the next piece over while it is busy. Much shorter, and
// many handovers end in a sleep and a wake-up after all.
inline constexpr std::chrono::microseconds handover_patience{200};

// Threads of a parallel run that start and join the case threads. Creating a thread is the
// costliest part of a trivial case; done by the run loop alone, it makes the loop the
// bottleneck however many cases run at once, while several launchers create threads side by
// side. Each launcher looks after one case at a time.
class CaseLaunchers {
public:
    // Starts up to `count` launchers that put what they finish into `arrivals`: fewer when
    // the system refuses threads, none when it refuses the first.
    CaseLaunchers(std::size_t count, const CaseContext& context,
                  const std::shared_ptr<ArrivalQueue>& arrivals);
    // Idle launchers end; one still waiting for a case is left to run on, as a stopped run
    // leaves its cases.
    ~CaseLaunchers();
    CaseLaunchers(const CaseLaunchers&) = delete;
    CaseLaunchers& operator=(const CaseLaunchers&) = delete;

    std::size_t size() const { return launchers_.size(); }

    // Hands a case with a body to the launcher, which must be idle: it starts the case's own
    // thread, waits for it, applies the late-failure check and puts the result into the
    // arrivals, and is idle again. A case whose thread it cannot start arrives as HandedBack
    // instead, and the launcher ends: under a limit on threads it would hold one that a case
    // needs.
    void launch(std::size_t launcher, std::size_t id, std::shared_ptr<const TestCase> test);

    // Waits for a launcher that handed a case back to end.
    void retire(std::size_t launcher);

    // Ends the launchers and waits for them; every case handed over must have arrived.
    void finish();

    // A request without a case tells a launcher to end.
    struct Request {
        std::size_t id = 0;
        std::shared_ptr<const TestCase> test;
    };
    using Mailbox = WaitQueue<Request>;

private:
    struct Launcher {
        std::shared_ptr<Mailbox> mailbox;
        platform::Thread thread;
    };

    void stop_all();

    std::vector<Launcher> launchers_;
};

}  // namespace intake::runner
