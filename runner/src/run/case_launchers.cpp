#include "run/case_launchers.hpp"

#include <exception>
#include <string>
#include <utility>

#include "execution/capture.hpp"
#include "execution/process_exit.hpp"

namespace intake::runner {
namespace {

constexpr const char* launcher_name = "case launcher";
// A launcher only starts and joins threads.
constexpr std::size_t launcher_stack_size = 256 * 1024;

std::string failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

// True when the launcher takes further cases.
bool look_after(CaseLaunchers::Request& request, const CaseContext& context,
                ArrivalQueue& arrivals) {
    std::exception_ptr failure;
    try {
        std::optional<CompletedTest> delivered;
        auto thread = spawn_case_thread(
            request.id, request.test, context,
            [&delivered](CompletedTest result) { delivered = std::move(result); });
        if (!thread) {
            // The launcher ends, so that the thread it holds is free for the loop's own
            // try: a refusal then runs the case on the loop's thread, any other error
            // ends the run from there.
            arrivals.push(HandedBack{request.id, std::move(request.test)});
            return false;
        }
        // Joined before the result is read: the case thread writes it.
        const bool failed = thread->join();
        arrivals.push(joined_result(std::move(delivered), request.id, request.test, failed));
        return true;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        arrivals.push(HandedBack{
            request.id, std::move(request.test),
            FatalReport("failed to spawn thread to run test: " + failure_text(failure))});
    } catch (...) {
        // Not even that could be handed on: memory has run out, and the loop would wait for
        // the case forever.
        end_for_lack_of_memory();
    }
    return false;
}

void serve(CaseLaunchers::Mailbox& mailbox, const CaseContext& context, ArrivalQueue& arrivals) {
    const ThreadNameScope named(launcher_name);
    while (true) {
        CaseLaunchers::Request request = *mailbox.pop(std::nullopt);
        if (!request.test || !look_after(request, context, arrivals))
            return;
    }
}

}  // namespace

CaseLaunchers::CaseLaunchers(std::size_t count, const CaseContext& context,
                             const std::shared_ptr<ArrivalQueue>& arrivals) {
    launchers_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto mailbox = std::make_shared<Mailbox>(handover_patience);
        auto thread = platform::Thread::spawn(
            launcher_name, launcher_stack_size,
            [mailbox, context, arrivals] { serve(*mailbox, context, *arrivals); });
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
        launcher.mailbox->push(Request{});
}

}  // namespace intake::runner
