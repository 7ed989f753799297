#include "win32/child_group.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/process.hpp"

namespace intake::platform::win32 {
namespace {

class LiveJobs {
public:
    static LiveJobs& instance() {
        // Never destroyed: case threads may still start and end children while the process
        // ends.
        static auto* jobs = new LiveJobs();
        return *jobs;
    }

    bool starting() {
        std::lock_guard lock(mutex_);
        if (closing_) {
            return false;
        }
        ++starting_;
        return true;
    }

    void started() {
        std::lock_guard lock(mutex_);
        --starting_;
        changed_.notify_all();
    }

    void add(HANDLE job) {
        std::lock_guard lock(mutex_);
        jobs_.insert(job);
    }

    // Before the job's handle is closed, so that no ending uses a closed handle.
    void remove(HANDLE job) {
        std::lock_guard lock(mutex_);
        jobs_.erase(job);
    }

    // A group whose start ended while the process began to end.
    bool closing() {
        std::lock_guard lock(mutex_);
        return closing_;
    }

    void end_all() {
        std::unique_lock lock(mutex_);
        closing_ = true;
        changed_.wait(lock, [this] { return starting_ == 0; });
        for (HANDLE job : jobs_) {
            ::TerminateJobObject(job, 1);
        }
        // Termination is asynchronous; nothing may still write once the caller cleans up.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (HANDLE job : jobs_) {
            for (;;) {
                JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
                if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info,
                                                 sizeof info, nullptr) ||
                    info.ActiveProcesses == 0 || std::chrono::steady_clock::now() >= give_up) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closing_ = false;
    int starting_ = 0;
    std::set<HANDLE> jobs_;
};

}  // namespace

bool child_start_begins() {
    return LiveJobs::instance().starting();
}

void child_start_ends() {
    LiveJobs::instance().started();
}

Result<ChildGroup> ChildGroup::create() {
    ChildGroup group;
    group.job_ = OwnedHandle(::CreateJobObjectW(nullptr, nullptr));
    if (!group.job_) {
        return last_os_error();
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(group.job_.get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
        return last_os_error();
    }
    LiveJobs::instance().add(group.job_.get());
    return group;
}

ChildGroup& ChildGroup::operator=(ChildGroup&& other) noexcept {
    if (this != &other) {
        forget();
        job_ = std::move(other.job_);
    }
    return *this;
}

ChildGroup::~ChildGroup() {
    forget();
}

void ChildGroup::forget() {
    if (job_) {
        LiveJobs::instance().remove(job_.get());
        job_.reset();
    }
}

Result<void> ChildGroup::adopt(HANDLE process) {
    if (!::AssignProcessToJobObject(job_.get(), process)) {
        return last_os_error();
    }
    if (LiveJobs::instance().closing()) {
        end();
    }
    return {};
}

void ChildGroup::end() {
    if (job_) {
        ::TerminateJobObject(job_.get(), 1);
    }
}

}  // namespace intake::platform::win32

namespace intake::platform {

void end_all_child_groups() {
    win32::LiveJobs::instance().end_all();
}

}  // namespace intake::platform
