#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "intake/runner/settings.hpp"
#include "platform/result.hpp"
#include "platform/thread.hpp"
#include "run/case_launchers.hpp"
#include "run/case_runner.hpp"

namespace intake::runner {

// Where a started case runs until its result is taken: on its own thread started by the
// loop, with a launcher, or nowhere any more when it ran at once.
struct StartedCase {
    std::optional<platform::Thread> thread;
    std::optional<std::size_t> launcher;
};

using StartResult = Result<StartedCase, FatalReport>;

// The one way the run loop starts a case. A case without a body to run reports at once; one
// with a body goes to an idle launcher when there is one, else gets a thread of its own
// started here, and runs right here when the system refuses that thread for lack of
// resources. Any other refusal is the error, and the run ends with it.
class CaseStarter {
public:
    // Cases that do not go to a launcher hand their results to `deliver`. Up to `launchers`
    // launchers (fewer when the system refuses some) put theirs into `arrivals`.
    CaseStarter(const CaseContext& context, DeliverResult deliver, std::size_t launchers = 0,
                const std::shared_ptr<ArrivalQueue>& arrivals = nullptr);

    StartResult start(std::size_t id, const std::shared_ptr<const TestCase>& test);

    // The case its launcher handed back: that launcher has ended, and the case starts here
    // without one. A failure the launcher met ends the run.
    StartResult take_back(std::size_t launcher, HandedBack back);

    // The launcher of a case whose result was taken is idle again.
    void release(std::size_t launcher);

    // Ends the launchers; every case given to one must have arrived.
    void finish();

private:
    StartResult start_here(std::size_t id, const std::shared_ptr<const TestCase>& test);

    CaseContext context_;
    DeliverResult deliver_;
    CaseLaunchers launchers_;
    // Idle launchers, the one that finished last on top: it may still be looking for work.
    std::vector<std::size_t> idle_;
};

}  // namespace intake::runner
