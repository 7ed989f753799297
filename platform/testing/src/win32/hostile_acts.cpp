/*
 * Sets up awkward file-system and process conditions on Windows: one function turns an existing
 * directory into a junction to another folder, the other copies this process's output handles into
 * another process. System failures come back as an error Result.
 */
#include "platform/testing/hostile_acts.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "win32/long_path.hpp"
#include "win32/owned_handle.hpp"

namespace intake::platform {

namespace {

// The layout FSCTL_SET_REPARSE_POINT takes for a junction; the system headers keep it to the
// driver kit.
struct JunctionData {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
    // Holds the substitute name and then the print name, each with its NUL. The longest target has
    // 259 characters, which takes 264 + 260 = 524 of the 528 elements.
    wchar_t names[2 * MAX_PATH + 8];
};
// The bytes that data_length does not count: 4 + 2 + 2 = 8.
constexpr std::size_t junction_header = offsetof(JunctionData, substitute_offset);

}  // namespace

Result<void> show_directory_at(const std::filesystem::path& shown,
                               const std::filesystem::path& at) {
    std::wstring target(MAX_PATH, L'\0');
    const DWORD length = ::GetFullPathNameW(shown.c_str(), static_cast<DWORD>(target.size()),
                                            target.data(), nullptr);
    // A result at or above the buffer size is the size needed, not a path; this limit also keeps
    // both names inside JunctionData::names.
    if (length == 0 || length >= target.size()) {
        return Unexpected(
            Error::custom(ErrorKind::InvalidInput, "the folder to show has too long a path")
                .with_path(shown));
    }
    target.resize(length);
    // The system follows the substitute name, which must be in NT form; the print name is only for
    // display.
    const std::wstring substitute = L"\\??\\" + target;
    JunctionData data{};
    data.tag = IO_REPARSE_TAG_MOUNT_POINT;
    data.substitute_offset = 0;
    data.substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    data.print_offset = static_cast<WORD>(data.substitute_length + sizeof(wchar_t));
    data.print_length = static_cast<WORD>(target.size() * sizeof(wchar_t));
    std::memcpy(data.names, substitute.c_str(), data.substitute_length + sizeof(wchar_t));
    std::memcpy(data.names + substitute.size() + 1, target.c_str(),
                data.print_length + sizeof(wchar_t));
    // Counts the four offset and length fields, both names and their NULs. For C:\a the substitute
    // name takes 16 bytes and the print name starts at 18 and takes 8, so this is 8 + 18 + 8 + 2 =
    // 36.
    data.data_length =
        static_cast<WORD>(4 * sizeof(WORD) + data.print_offset + data.print_length + 2);

    // Backup semantics is what lets CreateFileW open a directory; the reparse flag opens the entry
    // itself, not what it may already point to.
    win32::OwnedHandle directory(
        ::CreateFileW(win32::long_path_form(at).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (directory.get() == INVALID_HANDLE_VALUE) {
        directory.release();
        return Unexpected(last_os_error().with_path(at));
    }
    DWORD returned = 0;
    if (!::DeviceIoControl(directory.get(), FSCTL_SET_REPARSE_POINT, &data,
                           static_cast<DWORD>(junction_header + data.data_length), nullptr, 0,
                           &returned, nullptr)) {
        return Unexpected(last_os_error().with_path(at));
    }
    return {};
}

Result<void> hand_standard_streams_to(std::uint64_t process_id) {
    win32::OwnedHandle target(
        ::OpenProcess(PROCESS_DUP_HANDLE, FALSE, static_cast<DWORD>(process_id)));
    if (!target) {
        return Unexpected(last_os_error());
    }
    for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE copy = nullptr;
        // The copy belongs to the target's handle table, so it is not closed here and keeps the
        // stream open until the target closes it or ends.
        if (!::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(stream), target.get(), &copy,
                               0, FALSE, DUPLICATE_SAME_ACCESS)) {
            return Unexpected(last_os_error());
        }
    }
    return {};
}

}  // namespace intake::platform
