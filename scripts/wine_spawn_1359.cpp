// Starts a trivial child over and over from several threads at once, the way any program
// with pipes to its children does, and counts how the starts failed. It uses nothing but the
// Win32 API: a failure it counts is the system's (under wine: wine's), not the caller's.
//
//   x86_64-w64-mingw32-g++-posix -O2 -static -municode -o wine_spawn_1359.exe wine_spawn_1359.cpp
//   wine64 wine_spawn_1359.exe [THREADS] [STARTS_PER_THREAD]     (defaults 4 and 100)
//
// Six of these at once with 8 threads and 250 starts each (12000 starts) gave one failure
// with error 1359 ("Internal error") on a 15-core machine. Started from the Unix side
// instead (`wine64 wine_spawn_1359.exe child`, 2000 times, 8 at a time), one start ended
// with status 1 and no output before the program ran.
//
// The child is this program again, with the argument "child": it writes one byte and ends.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex failures_lock;
std::map<DWORD, int> failures;
std::atomic<int> started{0};

void start_children(const std::wstring& self, int count) {
    for (int i = 0; i < count; ++i) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE read_end = nullptr, write_end = nullptr;
        if (!CreatePipe(&read_end, &write_end, &inherit, 0))
            continue;
        SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        std::vector<char> storage(size);
        auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        InitializeProcThreadAttributeList(attributes, 1, 0, &size);
        HANDLE handles[1] = {write_end};
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                  sizeof handles, nullptr, nullptr);
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = write_end;
        startup.StartupInfo.hStdOutput = write_end;
        startup.StartupInfo.hStdError = write_end;
        startup.lpAttributeList = attributes;
        std::wstring line = L"\"" + self + L"\" child";
        PROCESS_INFORMATION info{};
        const BOOL ok = CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE,
                                       EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                       &startup.StartupInfo, &info);
        const DWORD code = GetLastError();
        DeleteProcThreadAttributeList(attributes);
        CloseHandle(write_end);
        if (!ok) {
            std::lock_guard lock(failures_lock);
            ++failures[code];
        } else {
            char buffer[16];
            DWORD got = 0;
            while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            }
            WaitForSingleObject(info.hProcess, INFINITE);
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
            ++started;
        }
        CloseHandle(read_end);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wstring(argv[1]) == L"child") {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "x", 1, &written, nullptr);
        return 0;
    }
    const int threads = argc > 1 ? _wtoi(argv[1]) : 4;
    const int per_thread = argc > 2 ? _wtoi(argv[2]) : 100;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(start_children, std::wstring(self), per_thread);
    for (auto& thread : pool)
        thread.join();
    std::printf("started %d", started.load());
    for (const auto& [code, count] : failures)
        std::printf(", error %lu: %d", code, count);
    std::printf("\n");
    return failures.empty() ? 0 : 1;
}
