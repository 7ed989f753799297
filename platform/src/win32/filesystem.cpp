#include "platform/filesystem.hpp"

#include <windows.h>
// After windows.h, which they need.
#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "win32/long_path.hpp"
#include "win32/owned_handle.hpp"

namespace intake::platform {

namespace {

// Calls a Win32 function that fills a wide buffer and returns the length it needs.
template <class Fill>
Result<std::wstring> wide_buffer_result(Fill fill) {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return Unexpected(last_os_error());
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);
    }
}

bool names_directory(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(win32::long_path_form(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The form of an absolute path that the system takes as it is, past MAX_PATH and without
// a long-path-aware process: "\\?\C:\..." or "\\?\UNC\server\share\...".
std::wstring long_form(const std::filesystem::path& path) {
    auto full = wide_buffer_result([&](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
    std::wstring text = full ? std::move(full.value()) : path.native();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    if (text.starts_with(LR"(\\?\)") || text.starts_with(LR"(\\.\)")) {
        return text;
    }
    if (text.starts_with(LR"(\\)")) {
        return LR"(\\?\UNC\)" + text.substr(2);
    }
    return LR"(\\?\)" + text;
}

// A directory that is entered: a link, a junction or a mounted folder (a reparse point of any
// kind) is removed itself, and what it points to stays untouched.
bool is_real_directory(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// What a directory is, whatever path reaches it.
struct Identity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    bool operator==(const Identity&) const = default;
};

struct Facts {
    DWORD attributes = 0;
    Identity identity;
};

Result<Facts> facts_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        return Unexpected(last_os_error());
    }
    return Facts{info.dwFileAttributes,
                 {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow}};
}

// What the walk does with an entry or a directory: list it, change its attributes, delete it.
constexpr DWORD entry_access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD directory_access = entry_access | FILE_LIST_DIRECTORY | FILE_TRAVERSE;
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the file itself, a link or junction included, never what it points to.
win32::OwnedHandle open_by_path(const std::wstring& path, DWORD access) {
    HANDLE handle =
        ::CreateFileW(path.c_str(), access, share_all, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return win32::OwnedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Opens the entry `name` of the directory `parent` relative to that very directory, as
// ntdll alone offers it: no path is resolved again, so no junction put in place of a
// directory above since it was opened is followed.
Result<win32::OwnedHandle> open_in(HANDLE parent, const std::wstring& name, DWORD access) {
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = ::NtCreateFile(
        &handle, access, &object, &io, nullptr, 0, share_all, FILE_OPEN,
        FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT,
        nullptr, 0);
    if (status < 0) {
        return Unexpected(os_error(static_cast<std::int64_t>(::RtlNtStatusToDosError(status))));
    }
    return win32::OwnedHandle(handle);
}

Result<void> clear_read_only(HANDLE handle, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return {};
    }
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (basic.FileAttributes == 0) {
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
        return Unexpected(last_os_error());
    }
    return {};
}

// Marks what the handle names for deletion, which happens as its last handle closes: a link
// or junction opened as itself goes, never its target.
Result<void> delete_on_close(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition)) {
        return Unexpected(last_os_error());
    }
    return {};
}

// One directory on the way down from the tree's top: its name in its parent, its identity,
// and the names of the entries still to remove.
struct Level {
    std::wstring name;
    Identity identity;
    std::vector<std::wstring> pending;
};

// Walks the tree with an explicit stack, holding the current directory's handle and that of
// the entry at hand whatever the depth: it goes down by opening each entry relative to the
// directory that lists it, and up by the parent's path, checked against the identity noted
// on the way down. Each directory is listed whole before anything in it is removed, so that
// neither the depth nor the width of the tree costs stack or handles. Only real directories
// are entered; everything else is opened as itself and deleted through its handle.
class TreeRemoval {
public:
    explicit TreeRemoval(const std::filesystem::path& top) : top_(top), path_(long_form(top)) {}

    Result<void> run() {
        win32::OwnedHandle top = open_by_path(path_, directory_access);
        if (!top) {
            // No directory, or one that may not be listed: opened as it can be, and deleted.
            top = open_by_path(path_, entry_access);
        }
        if (!top) {
            return Unexpected(last_os_error().with_path(top_));
        }
        auto facts = facts_of(top.get());
        if (!facts) {
            return Unexpected(facts.error().with_path(top_));
        }
        keep_first(clear_read_only(top.get(), facts->attributes), top_);
        if (is_real_directory(facts->attributes)) {
            current_ = std::move(top);
            enter(Level{{}, facts->identity, {}});
            walk();
            top = std::move(current_);
        }
        if (top) {
            keep_first(delete_on_close(top.get()), top_);
        }
        return std::move(first_);
    }

private:
    // The caller's form of the current directory's path, or of `name` inside it.
    std::filesystem::path path_of(const std::wstring& name = {}) const {
        std::filesystem::path path = top_;
        for (std::size_t i = 1; i < levels_.size(); ++i) {
            path /= levels_[i].name;
        }
        return name.empty() ? path : path / name;
    }

    void keep_first(Result<void> next, const std::filesystem::path& path) {
        if (first_.has_value() && !next.has_value()) {
            first_ = Unexpected(next.error().with_path(path));
        }
    }

    // Notes the names of the current directory's entries.
    void enter(Level level) {
        levels_.push_back(std::move(level));
        std::vector<std::wstring>& pending = levels_.back().pending;
        const auto* buffer = reinterpret_cast<const std::byte*>(listing_.data());
        for (auto kind = FileFullDirectoryRestartInfo;; kind = FileFullDirectoryInfo) {
            if (!::GetFileInformationByHandleEx(
                    current_.get(), kind, listing_.data(),
                    static_cast<DWORD>(listing_.size() * sizeof(listing_[0])))) {
                if (const DWORD code = ::GetLastError(); code != ERROR_NO_MORE_FILES) {
                    keep_first(Unexpected(os_error(code)), path_of());
                }
                return;
            }
            for (std::size_t at = 0;;) {
                const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer + at);
                const std::wstring_view name(entry->FileName,
                                             entry->FileNameLength / sizeof(wchar_t));
                if (name != L"." && name != L"..") {
                    pending.emplace_back(name);
                }
                if (entry->NextEntryOffset == 0) {
                    break;
                }
                at += entry->NextEntryOffset;
            }
        }
    }

    void walk() {
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (!level.pending.empty()) {
                std::wstring name = std::move(level.pending.back());
                level.pending.pop_back();
                remove_or_enter(name);
                continue;
            }
            if (levels_.size() == 1) {
                return;
            }
            // The current directory is empty now, or as empty as it gets.
            keep_first(delete_on_close(current_.get()), path_of());
            current_.reset();
            if (!go_up()) {
                return;
            }
        }
    }

    void remove_or_enter(const std::wstring& name) {
        auto entry = open_in(current_.get(), name, directory_access);
        if (!entry && entry.error().kind == ErrorKind::NotFound) {
            return;
        }
        if (!entry) {
            // A file that may not be read, or a link to one, can still be deleted.
            entry = open_in(current_.get(), name, entry_access);
        }
        if (!entry) {
            if (entry.error().kind != ErrorKind::NotFound) {
                keep_first(Unexpected(entry.error()), path_of(name));
            }
            return;
        }
        auto facts = facts_of(entry->get());
        if (!facts) {
            keep_first(Unexpected(facts.error()), path_of(name));
            return;
        }
        keep_first(clear_read_only(entry->get(), facts->attributes), path_of(name));
        if (is_real_directory(facts->attributes)) {
            path_ += L'\\';
            path_ += name;
            current_ = std::move(entry.value());
            enter(Level{name, facts->identity, {}});
            return;
        }
        keep_first(delete_on_close(entry->get()), path_of(name));
    }

    // Makes the parent of the directory just left current and forgets that one's level.
    // False when the way back is lost, which ends the walk.
    bool go_up() {
        const std::wstring& name = levels_.back().name;
        const std::filesystem::path left = path_of();
        path_.resize(path_.size() - name.size() - 1);
        levels_.pop_back();
        current_ = open_by_path(path_, directory_access);
        const auto facts =
            current_ ? facts_of(current_.get()) : Result<Facts>(Unexpected(last_os_error()));
        if (!facts || facts->identity != levels_.back().identity ||
            !is_real_directory(facts->attributes)) {
            keep_first(Unexpected(Error::custom(ErrorKind::Other,
                                                "a directory moved while its tree was removed")),
                       left);
            current_.reset();
            return false;
        }
        return true;
    }

    std::filesystem::path top_;
    std::wstring path_;  // the long form of the current directory's path
    win32::OwnedHandle current_;
    std::vector<Level> levels_;
    // Where a listing lands, aligned for the entries laid out in it; on the heap, since a
    // case's thread may have a small stack.
    std::vector<LONGLONG> listing_ = std::vector<LONGLONG>(8 * 1024);
    Result<void> first_;
};

}  // namespace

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
            if (value && !value->empty()) {
                return std::filesystem::path(std::move(value.value()));
            }
        }
    }
    if (!text) {
        return Unexpected(text.error());
    }
    return std::filesystem::path(std::move(text.value()));
}

Result<std::filesystem::path> current_directory() {
    auto text = wide_buffer_result(
        [](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
    if (!text) {
        return Unexpected(text.error());
    }
    return std::filesystem::path(std::move(text.value()));
}

Result<void> create_directory_exclusive(const std::filesystem::path& path) {
    // The temporary directory of a Windows user is private to that user already; the new
    // directory inherits its access rules.
    if (!::CreateDirectoryW(win32::long_path_form(path).c_str(), nullptr)) {
        return Unexpected(last_os_error().with_path(path));
    }
    return {};
}

Result<void> create_directories(const std::filesystem::path& path) {
    if (path.empty()) {
        return Unexpected(Error::custom(ErrorKind::InvalidInput, "empty path").with_path(path));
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
        return Unexpected(os_error(code).with_path(path));
    }
    const std::filesystem::path parent = path.parent_path();
    if (code != ERROR_PATH_NOT_FOUND || parent.empty() || parent == path) {
        return Unexpected(os_error(code).with_path(path));
    }
    if (auto made = platform::create_directories(parent); !made) {
        return made;
    }
    // Another thread may have made it meanwhile.
    if (!::CreateDirectoryW(native.c_str(), nullptr) &&
        !(::GetLastError() == ERROR_ALREADY_EXISTS && names_directory(path))) {
        return Unexpected(last_os_error().with_path(path));
    }
    return {};
}

Result<void> write_file(const std::filesystem::path& path, std::span<const std::byte> bytes) {
    win32::OwnedHandle file(::CreateFileW(win32::long_path_form(path).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return Unexpected(last_os_error().with_path(path));
    }
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
            return Unexpected(last_os_error().with_path(path));
        }
        bytes = bytes.subspan(written);
    }
    return {};
}

Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!::MoveFileExW(win32::long_path_form(from).c_str(), win32::long_path_form(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING)) {
        return Unexpected(last_os_error().with_path(to));
    }
    return {};
}

Result<void> remove_tree(const std::filesystem::path& path) {
    return TreeRemoval(path).run();
}

Result<std::filesystem::path> current_executable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return Unexpected(last_os_error());
        }
        // A cut name fills the whole buffer.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(std::move(buffer));
        }
        buffer.resize(buffer.size() * 2);
    }
}

Result<void> os_random_bytes(std::span<std::byte> buffer) {
    while (!buffer.empty()) {
        const auto chunk = static_cast<ULONG>(std::min<std::size_t>(buffer.size(), 1u << 20));
        const NTSTATUS status = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(buffer.data()),
                                                  chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            return Unexpected(Error::custom(
                ErrorKind::Other, "the system random source failed with status " +
                                      std::to_string(static_cast<unsigned long>(status))));
        }
        buffer = buffer.subspan(chunk);
    }
    return {};
}

}  // namespace intake::platform
