#include "win32/child_group.hpp"

#include <chrono>

#include "live_groups.hpp"
#include "platform/process.hpp"

namespace intake::platform::win32 {
namespace {

// Whether every process of the job has ended; also when the job cannot tell.
bool job_is_empty(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    return !::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info,
                                        sizeof info, nullptr) ||
           info.ActiveProcesses == 0;
}

// A Job Object is known by its handle, forgotten before the handle is closed.
struct JobGroups {
    static void end(HANDLE job) { ::TerminateJobObject(job, 1); }
    static bool gone(HANDLE job) { return job_is_empty(job); }
    // A Job Object holds every process its members start, so nothing is outside one.
    static void end_strays(const std::set<HANDLE>&, std::chrono::steady_clock::time_point) {}
};
using LiveJobs = LiveGroupSet<HANDLE, JobGroups>;

}  // namespace

bool child_start_begins() {
    return LiveJobs::instance().begin_start();
}

void child_start_ends() {
    LiveJobs::instance().end_start();
}

Result<ChildGroup> ChildGroup::create() {
    ChildGroup group;
    group.job_ = OwnedHandle(::CreateJobObjectW(nullptr, nullptr));
    if (!group.job_) {
        return Unexpected(last_os_error());
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(group.job_.get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
        return Unexpected(last_os_error());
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
        LiveJobs::instance().forget(job_.get(), false);
        job_.reset();
    }
}

Result<void> ChildGroup::adopt(HANDLE process) {
    if (!::AssignProcessToJobObject(job_.get(), process)) {
        return Unexpected(last_os_error());
    }
    if (LiveJobs::instance().closing()) {
        end();
    }
    return {};
}

void ChildGroup::end() {
    if (!job_) {
        return;
    }
    ::TerminateJobObject(job_.get(), 1);
    // Ending a job only starts the ending of its processes: one still closing its handles
    // would keep a file of its home from being deleted. The bound keeps a process that will
    // not go from holding its case forever, as in the ending of all groups.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!job_is_empty(job_.get()) && std::chrono::steady_clock::now() < give_up) {
        ::Sleep(1);
    }
}

}  // namespace intake::platform::win32

namespace intake::platform {

void end_all_child_groups() {
    win32::LiveJobs::instance().end_all();
}

void keep_orphaned_descendants() {}

bool orphans_alive() {
    return false;
}

}  // namespace intake::platform
