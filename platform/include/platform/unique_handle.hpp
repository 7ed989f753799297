#pragma once

#include <cstdint>
#include <utility>

namespace intake::platform {

// The one owner of one system handle: moved, never copied, and closed when the owner goes or
// is reset. `Traits` names the handle type, its empty value and how a handle is closed:
//
//   struct Traits {
//       using Handle = ...;
//       static Handle empty() noexcept;
//       static void close(Handle handle) noexcept;
//   };
template <class Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Traits::empty(); }
    Handle release() noexcept { return std::exchange(handle_, Traits::empty()); }
    // Closes the handle held, if any, and holds `handle` instead.
    void reset(Handle handle = Traits::empty()) noexcept {
        const Handle old = std::exchange(handle_, handle);
        if (old != Traits::empty()) {
            Traits::close(old);
        }
    }

private:
    Handle handle_ = Traits::empty();
};

// A handle as the portable classes keep it: a descriptor on POSIX, a HANDLE on Windows, -1
// when there is none. The backend closes it.
struct NativeHandleTraits {
    using Handle = std::intptr_t;
    static constexpr Handle empty() noexcept { return -1; }
    static void close(Handle handle) noexcept;
};
using NativeHandle = UniqueHandle<NativeHandleTraits>;

}  // namespace intake::platform
