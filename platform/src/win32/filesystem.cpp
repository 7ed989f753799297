#include "platform/filesystem.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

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
            return last_os_error();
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

void make_writable(const std::wstring& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    }
}

// A directory that is entered: a directory link or junction is removed itself, what it
// points to stays untouched.
bool is_real_directory(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

struct FindTraits {
    using Handle = HANDLE;
    static HANDLE empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) noexcept { ::FindClose(handle); }
};
using FindHandle = UniqueHandle<FindTraits>;

struct Entry {
    std::wstring name;
    DWORD attributes;
};

// One directory on the way down from the tree's top and the entries still to remove.
struct Level {
    std::wstring name;
    std::vector<Entry> pending;
};

// Walks the tree with an explicit stack and one search handle at a time, each directory
// listed whole before anything in it is removed, so that neither the depth nor the width
// of the tree costs stack or handles.
class TreeRemoval {
public:
    explicit TreeRemoval(const std::filesystem::path& top) : top_(top), path_(long_form(top)) {}

    Result<void> run() {
        const DWORD attributes = ::GetFileAttributesW(path_.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return last_os_error().with_path(top_);
        }
        make_writable(path_, attributes);
        if (is_real_directory(attributes)) {
            enter({});
            walk();
        }
        const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                 ? ::RemoveDirectoryW(path_.c_str())
                                 : ::DeleteFileW(path_.c_str());
        if (!removed) {
            keep_first(last_os_error().with_path(top_));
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

    void keep_first(Result<void> next) {
        if (first_.ok() && !next.ok()) {
            first_ = std::move(next);
        }
    }

    // Notes the entries of the directory `path_` names, whose level is `name`.
    void enter(std::wstring name) {
        levels_.push_back(Level{std::move(name), {}});
        WIN32_FIND_DATAW found;
        const std::wstring pattern = path_ + L"\\*";
        FindHandle search(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0));
        if (search.get() == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            if (code != ERROR_FILE_NOT_FOUND) {
                keep_first(os_error(code).with_path(path_of()));
            }
            return;
        }
        std::vector<Entry>& pending = levels_.back().pending;
        do {
            const std::wstring_view entry(found.cFileName);
            if (entry != L"." && entry != L"..") {
                pending.push_back(Entry{std::wstring(entry), found.dwFileAttributes});
            }
        } while (::FindNextFileW(search.get(), &found));
        if (const DWORD code = ::GetLastError(); code != ERROR_NO_MORE_FILES) {
            keep_first(os_error(code).with_path(path_of()));
        }
    }

    void walk() {
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (!level.pending.empty()) {
                Entry entry = std::move(level.pending.back());
                level.pending.pop_back();
                remove_or_enter(std::move(entry));
                continue;
            }
            if (levels_.size() == 1) {
                return;
            }
            // The current directory is empty now, or as empty as it gets.
            if (!::RemoveDirectoryW(path_.c_str())) {
                keep_first(last_os_error().with_path(path_of()));
            }
            path_.resize(path_.size() - level.name.size() - 1);
            levels_.pop_back();
        }
    }

    void remove_or_enter(Entry entry) {
        const std::size_t parent_size = path_.size();
        path_ += L'\\';
        path_ += entry.name;
        make_writable(path_, entry.attributes);
        if (is_real_directory(entry.attributes)) {
            enter(std::move(entry.name));
            return;
        }
        const BOOL removed = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                 ? ::RemoveDirectoryW(path_.c_str())
                                 : ::DeleteFileW(path_.c_str());
        if (!removed) {
            keep_first(last_os_error().with_path(path_of(entry.name)));
        }
        path_.resize(parent_size);
    }

    std::filesystem::path top_;
    std::wstring path_;  // the long form of the current directory's path
    std::vector<Level> levels_;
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

Result<void> create_directory_exclusive(const std::filesystem::path& path) {
    // The temporary directory of a Windows user is private to that user already; the new
    // directory inherits its access rules.
    if (!::CreateDirectoryW(win32::long_path_form(path).c_str(), nullptr)) {
        return last_os_error().with_path(path);
    }
    return {};
}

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
    if (code != ERROR_PATH_NOT_FOUND || parent.empty() || parent == path) {
        return os_error(code).with_path(path);
    }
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
    win32::OwnedHandle file(::CreateFileW(win32::long_path_form(path).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return last_os_error().with_path(path);
    }
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
            return last_os_error().with_path(path);
        }
        bytes = bytes.subspan(written);
    }
    return {};
}

Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!::MoveFileExW(win32::long_path_form(from).c_str(), win32::long_path_form(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING)) {
        return last_os_error().with_path(to);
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
            return last_os_error();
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
            return Error::custom(ErrorKind::Other,
                                 "the system random source failed with status " +
                                     std::to_string(static_cast<unsigned long>(status)));
        }
        buffer = buffer.subspan(chunk);
    }
    return {};
}

}  // namespace intake::platform
