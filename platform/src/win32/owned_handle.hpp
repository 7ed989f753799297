#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>

namespace intake::platform::win32 {

// One owned kernel handle, closed when the owner goes.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    HANDLE release() { return std::exchange(handle_, nullptr); }
    void reset() {
        if (handle_ != nullptr) {
            ::CloseHandle(handle_);
            handle_ = nullptr;
        }
    }

private:
    HANDLE handle_ = nullptr;
};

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
