/*
 * Creates a file, emptying one that already exists, and writes whole byte spans to it. The handle
 * is kept as an integer and turned back into a HANDLE for each write.
 */
#include "platform/file.hpp"

#include <windows.h>

#include <algorithm>

#include "win32/long_path.hpp"

namespace intake::platform {

namespace {

HANDLE native(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

Result<File> File::create(const std::filesystem::path& path) {
    // Readers may look at the log while the run is still writing it.
    HANDLE h = ::CreateFileW(win32::long_path_form(path).c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with this value, not with null.
    if (h == INVALID_HANDLE_VALUE) {
        return Unexpected(last_os_error().with_path(path));
    }
    return File(reinterpret_cast<std::intptr_t>(h));
}

Result<void> File::write_all(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit length, so a larger span goes out in pieces of at most 1 GiB.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(native(handle_.get()), bytes.data(), chunk, &written, nullptr)) {
            return Unexpected(last_os_error());
        }
        // Without this check, a write that succeeds but takes nothing would repeat forever on the
        // same bytes.
        if (written == 0) {
            return Unexpected(Error::custom(ErrorKind::Other, "failed to write whole buffer"));
        }
        bytes = bytes.subspan(written);
    }
    return {};
}

}  // namespace intake::platform
