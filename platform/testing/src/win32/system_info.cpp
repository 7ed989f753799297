/*
 * Answers a test program's questions about Windows and runs a probe with standard output put on a
 * console or a named pipe. The two stream functions open a handle and leave the swap to
 * with_stdout_on, which puts the old handle back before their own goes out of scope. The standard
 * handle belongs to the whole process, so other threads see the swap while the probe runs.
 */
#include "platform/testing/system_info.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "win32/owned_handle.hpp"
#include "win32/wide_text.hpp"

namespace intake::platform {

namespace {

// An empty result means the probe did not run; otherwise it is the probe's own answer. Only the
// Win32 handle is swapped, not the C runtime's stdout.
std::optional<bool> with_stdout_on(HANDLE stand_in, const std::function<bool()>& probe) {
    HANDLE previous = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (!::SetStdHandle(STD_OUTPUT_HANDLE, stand_in)) {
        return std::nullopt;
    }
    bool result = false;
    // A throwing probe must not leave standard output on a handle the caller is about to give up.
    try {
        result = probe();
    } catch (...) {
        ::SetStdHandle(STD_OUTPUT_HANDLE, previous);
        throw;
    }
    ::SetStdHandle(STD_OUTPUT_HANDLE, previous);
    return result;
}

}  // namespace

bool running_on_windows() {
    return true;
}

std::optional<std::vector<std::string>> split_command_line_natively(std::string_view line) {
    const std::wstring wide = win32::to_wide_lossy(line);
    int count = 0;
    // For an empty line this call gives the path of the running executable, not an empty list. The
    // list and its strings are one block, hence the single LocalFree.
    LPWSTR* list = ::CommandLineToArgvW(wide.c_str(), &count);
    if (list == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(win32::to_utf8_lossy(list[i]));
    }
    ::LocalFree(list);
    return arguments;
}

bool set_environment_native(std::string_view name, const std::filesystem::path& value) {
    const auto wide_name = win32::to_wide(name);
    return wide_name && ::SetEnvironmentVariableW(wide_name->c_str(), value.c_str()) != 0;
}

std::optional<std::size_t> open_handle_count() {
    DWORD count = 0;
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &count)) {
        return std::nullopt;
    }
    return count;
}

std::optional<std::uint16_t> console_text_attributes() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    // This fails when standard output is not a console, for example when it goes to a file.
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(info.wAttributes);
}

bool set_console_text_attributes(std::uint16_t attributes) {
    return ::SetConsoleTextAttribute(::GetStdHandle(STD_OUTPUT_HANDLE), attributes) != 0;
}

std::optional<bool> with_stdout_on_console(const std::function<bool()>& probe) {
    // CONOUT$ reaches the console even while standard output is redirected; without a console the
    // open fails.
    win32::OwnedHandle console(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
    if (console.get() == INVALID_HANDLE_VALUE) {
        console.release();
        return std::nullopt;
    }
    return with_stdout_on(console.get(), probe);
}

std::optional<bool> with_stdout_on_named_pipe(std::string_view name,
                                              const std::function<bool()>& probe) {
    const std::wstring full = L"\\\\.\\pipe\\" + win32::to_wide_lossy(name);
    // Nothing here waits for a client, so the probe cannot count on the pipe having a reader.
    win32::OwnedHandle pipe(::CreateNamedPipeW(
        full.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
    if (pipe.get() == INVALID_HANDLE_VALUE) {
        pipe.release();
        return std::nullopt;
    }
    return with_stdout_on(pipe.get(), probe);
}

}  // namespace intake::platform
