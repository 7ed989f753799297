#include "runner/execution/process_exit.hpp"

#include <mutex>
#include <vector>

#include "platform/process_info.hpp"

namespace intake::runner {
namespace {

std::mutex cleanups_mutex;

std::vector<std::function<void()>>& cleanups() {
    // Never destroyed: the process may end while other threads still register or run.
    static auto* list = new std::vector<std::function<void()>>();
    return *list;
}

}  // namespace

void add_exit_cleanup(std::function<void()> cleanup) {
    std::lock_guard lock(cleanups_mutex);
    cleanups().push_back(std::move(cleanup));
}

void end_process(int status) {
    std::vector<std::function<void()>> pending;
    {
        std::lock_guard lock(cleanups_mutex);
        pending.swap(cleanups());
    }
    for (auto& cleanup : pending)
        cleanup();
    platform::exit_immediately(status);
}

}  // namespace intake::runner
