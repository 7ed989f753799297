#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/unique_handle.hpp"

namespace intake::platform::win32 {

struct KernelHandleTraits {
    using Handle = HANDLE;
    static constexpr HANDLE empty() noexcept { return nullptr; }
    static void close(HANDLE handle) noexcept { ::CloseHandle(handle); }
};
// One owned kernel handle, closed when the owner goes.
using OwnedHandle = UniqueHandle<KernelHandleTraits>;

inline HANDLE from_intptr(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}
inline std::intptr_t to_intptr(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

// A function of a system library that older versions lack, looked up by name.
template <class Function>
Function system_function(const wchar_t* module, const char* name) {
    HMODULE library = ::GetModuleHandleW(module);
    if (library == nullptr) {
        return nullptr;
    }
    // The detour through a plain function-pointer type is the sanctioned way to convert
    // what GetProcAddress returns.
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
}

}  // namespace intake::platform::win32
