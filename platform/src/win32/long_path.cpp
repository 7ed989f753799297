#include "win32/long_path.hpp"

#include <windows.h>

#include <string_view>

namespace intake::platform::win32 {
namespace {

// CreateDirectoryW leaves room for an 8.3 file name below the directory: its limit is the
// shortest of the calls'.
constexpr std::size_t short_limit = MAX_PATH - 12;

bool device_form(std::wstring_view text) {
    return text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\") ||
           text.starts_with(L"\\??\\");
}

}  // namespace

std::wstring long_path_form(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.empty() || device_form(text)) {
        return text;
    }
    const bool absolute =
        text.size() >= 3 && text[1] == L':' && (text[2] == L'\\' || text[2] == L'/');
    if (absolute && text.size() < short_limit) {
        return text;
    }
    // The device form takes the path as it is written: separators and dot segments must be
    // resolved before the prefix goes on.
    std::wstring full(text.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            return text;
        }
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    if (full.size() < short_limit || device_form(full)) {
        return text;
    }
    if (full.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

}  // namespace intake::platform::win32
