#include "run/case_starter.hpp"

#include <utility>

#include "platform/interrupts.hpp"

namespace intake::runner {

CaseStarter::CaseStarter(const CaseContext& context, DeliverResult deliver, std::size_t launchers,
                         const std::shared_ptr<ArrivalQueue>& arrivals)
    : context_(context), deliver_(std::move(deliver)), launchers_(launchers, context, arrivals) {
    for (std::size_t i = launchers_.size(); i > 0; --i)
        idle_.push_back(i - 1);
}

StartResult CaseStarter::start(std::size_t id, const std::shared_ptr<const TestCase>& test) {
    // The loop may not wait between cases (those that run right here): an interrupt that came
    // meanwhile ends the run before another case begins.
    platform::take_interrupt();
    // There are fewer launchers than threads on a machine with fewer processors, or when the
    // system refused some: the loop then starts what they cannot take, so that as many cases
    // run at once as asked.
    if (!idle_.empty() && needs_thread(*test, context_)) {
        StartedCase started;
        started.launcher = idle_.back();
        idle_.pop_back();
        launchers_.launch(*started.launcher, id, test);
        return started;
    }
    return start_here(id, test);
}

StartResult CaseStarter::take_back(std::size_t launcher, HandedBack back) {
    launchers_.retire(launcher);
    if (back.failure)
        return Unexpected(std::move(*back.failure));
    return start_here(back.id, back.test);
}

StartResult CaseStarter::start_here(std::size_t id, const std::shared_ptr<const TestCase>& test) {
    StartedCase started;
    if (needs_thread(*test, context_)) {
        auto thread = spawn_case_thread(id, test, context_, deliver_);
        if (thread) {
            started.thread = std::move(thread).value();
            return started;
        }
        if (thread.error().kind != platform::ErrorKind::WouldBlock)
            return Unexpected(
                FatalReport("failed to spawn thread to run test: " + thread.error().debug()));
    }
    deliver_(run_case_here(id, test, context_));
    return started;
}

void CaseStarter::release(std::size_t launcher) {
    idle_.push_back(launcher);
}

void CaseStarter::finish() {
    launchers_.finish();
}

}  // namespace intake::runner
