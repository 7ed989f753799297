/*
 * Starts a program on this process's standard streams and tells whether a process still runs. A
 * started process is handed on only as an id, its handles being closed at once; process_is_running
 * opens it anew from that id, which the system may reuse once the process is gone.
 */
#include "platform/testing/process_probe.hpp"

#include <windows.h>

#include "platform/windows_quoting.hpp"
#include "win32/owned_handle.hpp"
#include "win32/wide_text.hpp"

namespace intake::platform {

std::uint64_t current_process_id() {
    return ::GetCurrentProcessId();
}

Result<std::uint64_t> start_sharing_streams(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments) {
    std::string rest;
    for (const std::string& argument : arguments) {
        rest += ' ';
        rest += quote_windows_argument(argument);
    }
    auto wide_rest = win32::to_wide(rest);
    if (!wide_rest) {
        return Unexpected(Error::custom(ErrorKind::InvalidInput, "argument is not valid UTF-8"));
    }
    // CreateProcessW may write into its command line, so it gets a modifiable string.
    std::wstring line = L"\"" + program.native() + L"\"" + *wide_rest;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    // The child receives only handles marked inheritable, even with inheritance switched on in
    // CreateProcessW. A stream this process does not have is passed over.
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        }
    }
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &info)) {
        return Unexpected(last_os_error().with_path(program));
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return static_cast<std::uint64_t>(info.dwProcessId);
}

bool process_is_running(std::uint64_t id) {
    win32::OwnedHandle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id)));
    if (!process) {
        return false;
    }
    // A process object becomes signalled when the process ends, so a zero wait that times out
    // means it still runs.
    return ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace intake::platform
