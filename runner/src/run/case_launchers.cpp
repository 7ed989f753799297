#include "runner/run/case_launchers.hpp"

#include <exception>
#include <string>
#include <utility>

#include "runner/execution/capture.hpp"
#include "runner/execution/failure_notice.hpp"

namespace intake::runner {
namespace {

constexpr const char* launcher_name = "case launcher";
// A launcher only starts and joins threads, and names itself in a fatal notice.
constexpr std::size_t launcher_stack_size = 256 * 1024;

void serve(CaseLaunchers::Mailbox& mailbox, const CaseSettings& settings, ArrivalQueue& arrivals) {
    const ThreadNameScope named(launcher_name);
    try {
        while (true) {
            std::optional<CaseLaunchers::Request> request = *mailbox.pop(std::nullopt);
            if (!request)
                return;
            std::optional<CompletedTest> delivered;
            auto thread = spawn_case_thread(
                request->id, request->test, settings,
                [&delivered](CompletedTest result) { delivered = std::move(result); });
            if (!thread) {
                // The launcher ends, so that the thread it holds is free for the loop's own
                // try: a refusal then runs the case on the loop's thread, any other error
                // ends the run from there.
                arrivals.push(HandedBack{request->id, std::move(request->test)});
                return;
            }
            // Joined before the result is read: the case thread writes it.
            const bool failed = thread->join();
            arrivals.push(joined_result(std::move(delivered), request->id, request->test, failed));
        }
    } catch (const std::exception& error) {
        fatal_error(std::string("failed to spawn thread to run test: ") + error.what());
    } catch (...) {
        fatal_error("failed to spawn thread to run test: unknown error");
    }
}

}  // namespace

CaseLaunchers::CaseLaunchers(std::size_t count, const CaseSettings& settings,
                             const std::shared_ptr<ArrivalQueue>& arrivals) {
    launchers_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto mailbox = std::make_shared<Mailbox>(handover_patience);
        auto thread = platform::Thread::spawn(
            launcher_name, launcher_stack_size,
            [mailbox, settings, arrivals] { serve(*mailbox, settings, *arrivals); });
        if (!thread)
            break;
        launchers_.push_back({std::move(mailbox), std::move(thread).value()});
    }
}

CaseLaunchers::~CaseLaunchers() {
    // The handles detach as they go.
    stop_all();
}

void CaseLaunchers::launch(std::size_t launcher, std::size_t id,
                           std::shared_ptr<const TestCase> test) {
    launchers_.at(launcher).mailbox->push(Request{id, std::move(test)});
}

void CaseLaunchers::retire(std::size_t launcher) {
    launchers_.at(launcher).thread.join();
}

void CaseLaunchers::finish() {
    stop_all();
    for (Launcher& launcher : launchers_)
        launcher.thread.join();
    launchers_.clear();
}

void CaseLaunchers::stop_all() {
    for (Launcher& launcher : launchers_)
        launcher.mailbox->push(std::nullopt);
}

}  // namespace intake::runner
