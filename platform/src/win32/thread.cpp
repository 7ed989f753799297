#include "platform/thread.hpp"

#include <windows.h>

#include <atomic>
#include <utility>

#include "platform/processor_groups.hpp"
#include "win32/owned_handle.hpp"
#include "win32/wide_text.hpp"

namespace intake::platform {

struct Thread::State {
    win32::OwnedHandle handle;
    std::wstring description;
    std::function<void()> body;
    std::atomic<bool> failed{false};
};

namespace {

void describe_current_thread(const std::wstring& description) {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    // Only Windows 10 1607 and later name threads; older systems simply go without.
    static const SetDescription set_description =
        win32::system_function<SetDescription>(L"kernel32.dll", "SetThreadDescription");
    if (set_description != nullptr && !description.empty()) {
        set_description(::GetCurrentThread(), description.c_str());
    }
}

DWORD WINAPI thread_main(LPVOID argument) {
    // The thread holds its own reference, so the state outlives a detached handle.
    std::unique_ptr<std::shared_ptr<Thread::State>> owner(
        static_cast<std::shared_ptr<Thread::State>*>(argument));
    const std::shared_ptr<Thread::State> state = std::move(*owner);
    owner.reset();
    describe_current_thread(state->description);
    try {
        state->body();
    } catch (...) {
        state->failed.store(true);
    }
    // The body's captures are released on this thread, not whenever the handle goes.
    state->body = nullptr;
    return 0;
}

}  // namespace

Result<Thread> Thread::spawn(const std::string& name, std::size_t stack_size,
                             std::function<void()> body) {
    auto state = std::make_shared<State>();
    state->description = win32::to_wide_lossy(name.substr(0, name.find('\0')));
    state->body = std::move(body);

    // No reservation can exceed the 128 TiB of a process's address space. Refuse larger ones
    // here as the lack of resources they are: wine wraps such a size when rounding it up and
    // starts the thread with a stack too small to run on.
    constexpr std::size_t address_space = std::size_t{1} << 47;
    if (stack_size > address_space) {
        Error error = os_error(ERROR_NOT_ENOUGH_MEMORY);
        error.kind = ErrorKind::WouldBlock;
        return Unexpected(error);
    }

    auto* argument = new std::shared_ptr<State>(state);
    DWORD id = 0;
    HANDLE handle = ::CreateThread(nullptr, stack_size, &thread_main, argument,
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
    if (handle == nullptr) {
        const DWORD code = ::GetLastError();
        delete argument;
        Error error = os_error(code);
        // These are how Windows says that no more threads fit.
        if (code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_MAX_THRDS_REACHED ||
            code == ERROR_OUTOFMEMORY || code == ERROR_COMMITMENT_LIMIT) {
            error.kind = ErrorKind::WouldBlock;
        }
        return Unexpected(error);
    }
    state->handle = win32::OwnedHandle(handle);
    Thread thread;
    thread.state_ = std::move(state);
    return thread;
}

bool Thread::join() {
    if (!state_) {
        return false;
    }
    ::WaitForSingleObject(state_->handle.get(), INFINITE);
    const bool failed = state_->failed.load();
    state_.reset();
    return failed;
}

void Thread::detach() {
    state_.reset();
}

std::uint64_t current_thread_id() {
    return ::GetCurrentThreadId();
}

std::size_t processor_count() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR group_mask = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &group_mask)) {
        process_mask = 0;
    }
    return processors_for_affinity(process_mask, group_mask,
                                   ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
}

}  // namespace intake::platform
