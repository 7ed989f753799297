#include "platform/interrupts.hpp"

#include <windows.h>

#include <atomic>

namespace intake::platform {
namespace {

// Ended by Ctrl-C, as the system reports a console process that did not handle it.
constexpr UINT interrupted_status = 0xC000013A;

std::atomic<bool> interrupted{false};

// Never destroyed: the handler may run while the process ends.
std::function<void(Interrupt)>* callback = nullptr;

// The system calls this on a thread of its own, so the clean-up may run here.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            break;
        default:
            return FALSE;
    }
    if (interrupted.exchange(true)) {
        ::TerminateProcess(::GetCurrentProcess(), interrupted_status);
        return TRUE;
    }
    (*callback)(Interrupt{static_cast<int>(event)});
    end_by_interrupt(Interrupt{static_cast<int>(event)});
}

}  // namespace

void watch_interrupts(std::function<void(Interrupt)> on_interrupt) {
    callback = new std::function<void(Interrupt)>(std::move(on_interrupt));
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

// The handler's own thread does the work: no wait of the program's needs to look.
void take_interrupt() {}

bool waits_for_interrupts_here() {
    return false;
}

void end_by_interrupt(Interrupt) {
    ::TerminateProcess(::GetCurrentProcess(), interrupted_status);
    ::ExitProcess(interrupted_status);
}

}  // namespace intake::platform
