#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace intake::platform {

// Every child group that is alive, and whether the process is ending. A start under way holds
// the ending back; once the ending has begun no start begins, and a group that arrives anyway
// is ended at once. A group is forgotten only while it still names ours, so ending a known
// group can never reach a stranger's processes. `Ops::end(group)` ends every process of a
// group; `Ops::gone(group)` tells whether they have all ended; `Ops::end_strays(known,
// give_up)` ends what the process holds beyond its known groups, once they have been ended.
template <class Group, class Ops>
class LiveGroupSet {
public:
    static LiveGroupSet& instance() {
        // Never destroyed: case threads may still start and end children while the process
        // ends.
        static auto* groups = new LiveGroupSet();
        return *groups;
    }

    // False once the process is ending; else a start is under way until `end_start`.
    bool begin_start() {
        std::lock_guard lock(mutex_);
        if (closing_) {
            return false;
        }
        ++starting_;
        return true;
    }

    void end_start() {
        std::lock_guard lock(mutex_);
        --starting_;
        changed_.notify_all();
    }

    void add(Group group) {
        std::lock_guard lock(mutex_);
        groups_.insert(group);
        if (closing_) {
            Ops::end(group);
        }
    }

    // Forgets a group, first ending what is left of it when asked to, then calls
    // `then(known, quiet)` under the same lock: the groups still known, and whether no start is
    // under way (so that every child of the process is either known or none of a start's).
    template <class Then>
    void forget(Group group, bool end_rest, Then&& then) {
        std::lock_guard lock(mutex_);
        if (groups_.erase(group) != 0 && end_rest) {
            Ops::end(group);
        }
        then(std::as_const(groups_), starting_ == 0);
    }

    void forget(Group group, bool end_rest) {
        forget(group, end_rest, [](const std::set<Group>&, bool) {});
    }

    void end(Group group) {
        std::lock_guard lock(mutex_);
        if (groups_.count(group) != 0) {
            Ops::end(group);
        }
    }

    // Those of these that are no known group.
    std::vector<Group> unknown_of(std::vector<Group> candidates) {
        std::lock_guard lock(mutex_);
        std::erase_if(candidates, [this](const Group& group) { return groups_.count(group) != 0; });
        return candidates;
    }

    bool closing() {
        std::lock_guard lock(mutex_);
        return closing_;
    }

    // Refuses new starts, waits for those under way, ends every group and gives them a while to
    // be gone: a killed process may finish the system call it is in, and nothing it writes may
    // land after the caller's clean-up. Ending a Job Object is asynchronous and may take a while
    // on a loaded machine; the bound only keeps a process that will not go from holding the
    // ending forever. Then what the groups' processes left outside them is ended, within the
    // same bound. The lock stays held meanwhile, so no group is forgotten and each still names
    // ours.
    void end_all() {
        std::unique_lock lock(mutex_);
        closing_ = true;
        changed_.wait(lock, [this] { return starting_ == 0; });
        for (const Group& group : groups_) {
            Ops::end(group);
        }
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (const Group& group : groups_) {
            while (!Ops::gone(group) && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        Ops::end_strays(std::as_const(groups_), give_up);
    }

private:
    LiveGroupSet() = default;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool closing_ = false;
    int starting_ = 0;
    std::set<Group> groups_;
};

}  // namespace intake::platform
