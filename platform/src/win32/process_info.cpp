#include "platform/process_info.hpp"
#include "platform/type_names.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <dbghelp.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "win32/wide_text.hpp"

namespace intake::platform {

namespace {

// The debug-help library is not safe to call from two threads at once.
std::mutex symbol_mutex;

bool symbols_ready() {
    static const bool ready = [] {
        ::SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
        return ::SymInitializeW(::GetCurrentProcess(), nullptr, TRUE) != 0;
    }();
    return ready;
}

std::string module_and_offset(void* address) {
    HMODULE module = nullptr;
    char text[64];
    // A null address would name the executable itself.
    if (address != nullptr &&
        ::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module) &&
        static_cast<char*>(address) >= reinterpret_cast<char*>(module)) {
        wchar_t path[MAX_PATH];
        const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
        std::wstring_view name(path, length);
        name = name.substr(name.find_last_of(L"\\/") + 1);
        std::snprintf(text, sizeof text, "+0x%llx",
                      static_cast<unsigned long long>(static_cast<char*>(address) -
                                                      reinterpret_cast<char*>(module)));
        return win32::to_utf8_lossy(name) + text;
    }
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}

std::string frame_text(void* address) {
    if (symbols_ready()) {
        alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = MAX_SYM_NAME;
        DWORD64 displacement = 0;
        if (::SymFromAddr(::GetCurrentProcess(), reinterpret_cast<DWORD64>(address), &displacement,
                          symbol)) {
            const std::string name(symbol->Name, symbol->NameLen);
            if (auto readable = demangled(name.c_str())) {
                return *readable;
            }
            return name;
        }
    }
    return module_and_offset(address);
}

}  // namespace

std::optional<ProcessArguments> arguments_of_command_line(std::u16string_view line) {
    const std::wstring wide(line.begin(), line.end());
    int count = 0;
    LPWSTR* list = ::CommandLineToArgvW(wide.c_str(), &count);
    if (list == nullptr) {
        return std::nullopt;
    }
    ProcessArguments result;
    for (int i = 0; i < count; ++i) {
        const std::wstring_view argument(list[i]);
        if (auto text = win32::to_utf8(argument)) {
            result.arguments.push_back(std::move(*text));
            continue;
        }
        if (!result.invalid_index) {
            result.invalid_index = static_cast<std::size_t>(i);
        }
        result.arguments.push_back(win32::to_utf8_lossy(argument));
    }
    ::LocalFree(list);
    return result;
}

ProcessArguments process_arguments(int argc, char** argv) {
    // The wide command line is the one the system keeps; argv is the C runtime's lossy
    // translation of it into the local code page.
    const auto* line = reinterpret_cast<const char16_t*>(::GetCommandLineW());
    if (auto read = arguments_of_command_line(line)) {
        return std::move(*read);
    }
    ProcessArguments result;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
        result.arguments.emplace_back(argv[i]);
    }
    return result;
}

std::string capture_backtrace() {
    void* frames[62];
    // Frame 0 would be this function itself.
    const USHORT count = ::CaptureStackBackTrace(1, 62, frames, nullptr);
    std::lock_guard lock(symbol_mutex);
    std::string out;
    // A null return address means the walk has gone past the thread's first frame.
    for (USHORT i = 0; i < count && frames[i] != nullptr; ++i) {
        char index[32];
        std::snprintf(index, sizeof index, "%4d: ", static_cast<int>(i));
        out += index;
        out += frame_text(frames[i]);
        out += '\n';
    }
    return out;
}

void exit_immediately(int status) {
    // ExitProcess would still run the libraries' detach handlers, which can wait for
    // threads that are still running; terminating ends the process on the spot.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    ::ExitProcess(static_cast<UINT>(status));
}

void abort_process() {
    std::abort();
}

}  // namespace intake::platform
