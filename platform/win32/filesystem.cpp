/*
 * Does file-system work and fetches random bytes on Windows, with failures returned as a Result.
 * Removal walks a tree depth first through remove_entry and remove_directory_contents, which call
 * each other, go on past a failure and return the first one. Path lookups use a buffer that grows
 * until the answer fits.
 */
#include "platform/filesystem.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <string>

#include "platform/win32/long_path.hpp"
#include "platform/win32/owned_handle.hpp"

namespace intake::platform {

namespace {

// Calls a Win32 function that fills a wide buffer and returns the length it needs.
template <class Fill>
Result<std::wstring> wide_buffer_result(Fill fill) {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    // fill answers 0 for a failure, the length without the NUL when the text fitted, or the size
    // needed with the NUL when it did not. With 261 elements, an answer of 300 grows the buffer to
    // 300, and the next call returns 299. It loops because the value may grow between two calls.
    for (;;) {
        const DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return last_os_error();
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);
    }
}

// A path that cannot be looked up counts as no directory. A link to a directory carries the
// directory attribute too and passes.
bool names_directory(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(win32::long_path_form(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A read-only flag can make the deletion fail, so it is cleared first. The result is not checked:
// if clearing fails, the removal that follows reports the error.
void make_writable(const std::filesystem::path& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    }
}

// The earliest failure is the telling one: a file that cannot be deleted also makes its parent
// fail as not empty, and that later error would hide the cause.
void keep_first(Result<void>& first, Result<void> next) {
    if (first.ok() && !next.ok()) {
        first = std::move(next);
    }
}

Result<void> remove_entry(const std::filesystem::path& path, DWORD attributes);

Result<void> remove_directory_contents(const std::filesystem::path& path) {
    Result<void> outcome;
    WIN32_FIND_DATAW found;
    const std::filesystem::path pattern = path / L"*";
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // An empty drive root has no "." or ".." entry and ends up here; having nothing to remove
        // is success.
        if (code == ERROR_FILE_NOT_FOUND) {
            return {};
        }
        return os_error(code).with_path(path);
    }
    do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..") {
            // This still evaluates the loop condition, so the search moves on.
            continue;
        }
        keep_first(outcome, remove_entry(path / found.cFileName, found.dwFileAttributes));
    } while (::FindNextFileW(search, &found));
    // Must be read before FindClose, which may change the last error. The loop ends normally with
    // ERROR_NO_MORE_FILES; another code means that entries may have been left out.
    const DWORD code = ::GetLastError();
    ::FindClose(search);
    if (code != ERROR_NO_MORE_FILES) {
        keep_first(outcome, os_error(code).with_path(path));
    }
    return outcome;
}

// The caller supplies the attributes, from the listing or its own lookup. Contents go first
// because RemoveDirectoryW takes only an empty directory.
Result<void> remove_entry(const std::filesystem::path& path, DWORD attributes) {
    make_writable(path, attributes);
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A directory link or junction is removed itself; what it points to stays untouched.
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    Result<void> outcome;
    if (directory && !link) {
        outcome = remove_directory_contents(path);
    }
    // The directory attribute alone picks the call, since a directory link also needs
    // RemoveDirectoryW.
    const BOOL removed = directory ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
    if (!removed) {
        keep_first(outcome, last_os_error().with_path(path));
    }
    return outcome;
}

}  // namespace

// GetTempPath2W is looked up at run time because older systems lack it, and GetTempPathW then
// takes its place. The lookup happens once and its pointer is kept.
Result<std::filesystem::path> temp_base_directory() {
    using TempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);
    // Newer systems give a process running as SYSTEM a private directory through this one.
    static const TempPathFunction newer =
        win32::system_function<TempPathFunction>(L"kernel32.dll", "GetTempPath2W");
    const TempPathFunction lookup = newer != nullptr ? newer : &::GetTempPathW;
    auto text =
        wide_buffer_result([&](wchar_t* buffer, DWORD size) { return lookup(size, buffer); });
    if (!text && text.error().code == ERROR_FILENAME_EXCED_RANGE) {
        // The call cannot return a directory past MAX_PATH; the variables it reads, in its
        // own order, still name it.
        for (const wchar_t* name : {L"TMP", L"TEMP", L"USERPROFILE"}) {
            auto value = wide_buffer_result([&](wchar_t* buffer, DWORD size) {
                return ::GetEnvironmentVariableW(name, buffer, size);
            });
            // An unset variable comes back as an error and is passed over; if none of the three
            // serves, the first lookup's error is returned below.
            if (value && !value->empty()) {
                return std::filesystem::path(std::move(value.value()));
            }
        }
    }
    if (!text) {
        return text.error();
    }
    return std::filesystem::path(std::move(text.value()));
}

Result<std::filesystem::path> current_directory() {
    auto text = wide_buffer_result(
        [](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
    if (!text) {
        return text.error();
    }
    return std::filesystem::path(std::move(text.value()));
}

// Unlike create_directories, this fails when the path already exists, so success means that this
// call made the directory.
Result<void> create_directory_exclusive(const std::filesystem::path& path) {
    // The temporary directory of a Windows user is private to that user already; the new
    // directory inherits its access rules.
    if (!::CreateDirectoryW(win32::long_path_form(path).c_str(), nullptr)) {
        return last_os_error().with_path(path);
    }
    return {};
}

// Tries the whole path first and climbs only when a parent is missing. For C:\a\b\c with only C:\a
// present, the first try fails, the recursion makes C:\a\b, and the last part is tried again. An
// existing directory is success; an existing file is an error.
Result<void> create_directories(const std::filesystem::path& path) {
    if (path.empty()) {
        return Error::custom(ErrorKind::InvalidInput, "empty path").with_path(path);
    }
    const std::wstring native = win32::long_path_form(path);
    if (::CreateDirectoryW(native.c_str(), nullptr)) {
        return {};
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS) {
        if (names_directory(path)) {
            return {};
        }
        return os_error(code).with_path(path);
    }
    const std::filesystem::path parent = path.parent_path();
    // A root is its own parent and a single relative name has an empty one; both must stop the
    // recursion.
    if (code != ERROR_PATH_NOT_FOUND || parent.empty() || parent == path) {
        return os_error(code).with_path(path);
    }
    // Without the qualifier, argument-dependent lookup would also find
    // std::filesystem::create_directories.
    if (auto made = platform::create_directories(parent); !made) {
        return made;
    }
    // Another thread may have made it meanwhile.
    if (!::CreateDirectoryW(native.c_str(), nullptr) &&
        !(::GetLastError() == ERROR_ALREADY_EXISTS && names_directory(path))) {
        return last_os_error().with_path(path);
    }
    return {};
}

Result<void> write_file(const std::filesystem::path& path, std::span<const std::byte> bytes) {
    // CREATE_ALWAYS empties an existing file at once, so a later write failure leaves partial
    // contents behind.
    win32::OwnedHandle file(::CreateFileW(win32::long_path_form(path).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return last_os_error().with_path(path);
    }
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so data goes out in pieces of at most 1 GiB; 2.5 GiB
        // takes at least three. The span advances by what was written, not by what was asked for.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
            return last_os_error().with_path(path);
        }
        bytes = bytes.subspan(written);
    }
    return {};
}

// A missing path is an error. The attributes are those of the entry itself, so a link passed in is
// removed without being followed.
Result<void> remove_tree(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return last_os_error().with_path(path);
    }
    return remove_entry(path, attributes);
}

Result<std::filesystem::path> current_executable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return last_os_error();
        }
        // A cut name fills the whole buffer.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(std::move(buffer));
        }
        // GetModuleFileNameW does not tell the size it needs, so wide_buffer_result cannot serve
        // here; the buffer doubles instead, from 260 to 520 to 1040.
        buffer.resize(buffer.size() * 2);
    }
}

Result<void> os_random_bytes(std::span<std::byte> buffer) {
    while (!buffer.empty()) {
        const auto chunk = static_cast<ULONG>(std::min<std::size_t>(buffer.size(), 1u << 20));
        const NTSTATUS status = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(buffer.data()),
                                                  chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        // Failing NTSTATUS values are negative. They are not Win32 error codes, so the number goes
        // into the message. Earlier pieces stay filled, and the caller must not take the buffer as
        // complete.
        if (status < 0) {
            return Error::custom(ErrorKind::Other,
                                 "the system random source failed with status " +
                                     std::to_string(static_cast<unsigned long>(status)));
        }
        buffer = buffer.subspan(chunk);
    }
    return {};
}

}  // namespace intake::platform
