/*
 * Resolves a bare program name through the system's search order; a name with a separator or drive
 * colon comes back unchanged, without a check that it exists.
 */
#include "platform/program_search.hpp"

#include <windows.h>

#include <string>

namespace intake::platform {

std::optional<std::filesystem::path> find_program(const std::filesystem::path& name) {
    const std::wstring& text = name.native();
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.find_first_of(L"\\/:") != std::wstring::npos) {
        return name;
    }
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::SearchPathW(nullptr, text.c_str(), L".exe",
                                           static_cast<DWORD>(found.size()), found.data(), nullptr);
        if (length == 0) {
            return std::nullopt;
        }
        // A fitting result's length leaves out the terminator, so it is below the buffer size;
        // otherwise it is the size needed, and the loop retries with that.
        if (length < found.size()) {
            found.resize(length);
            return std::filesystem::path(std::move(found));
        }
        found.resize(length);
    }
}

}  // namespace intake::platform
