/*
 * Looks up and lists environment variables through the wide Windows interface, handing names and
 * text out as UTF-8, and compares names without regard to case. A name that does not convert to
 * wide text is reported as unset and matches nothing.
 */
#include "platform/environment.hpp"

#include <windows.h>

#include <memory>

#include "win32/wide_text.hpp"

namespace intake::platform {

namespace {

struct EnvironmentStrings {
    void operator()(wchar_t* block) const { ::FreeEnvironmentStringsW(block); }
};

// The first `length` units of both, compared as the environment compares names.
bool same_ignoring_case(std::wstring_view a, std::wstring_view b, std::size_t length) {
    // The views need not end in a NUL, so lengths are passed; callers first make sure that both
    // hold at least `length` units.
    return ::CompareStringOrdinal(a.data(), static_cast<int>(length), b.data(),
                                  static_cast<int>(length), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::optional<EnvValue> env_lookup(std::string_view name) {
    // An embedded NUL would end the name early at `c_str()` and look up a different variable.
    if (name.empty() || name.find('=') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const auto wide_name = win32::to_wide(name);
    if (!wide_name) {
        return std::nullopt;
    }
    std::wstring value(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(wide_name->c_str(), value.data(),
                                                       static_cast<DWORD>(value.size()));
        // A variable set to nothing also gives length 0. Only the error code tells it from an
        // unset one, which is why that code is cleared before the call.
        if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return std::nullopt;
        }
        // On success the length leaves out the NUL: 255 units fit the first buffer, while 256
        // return 257 and go round again. It is a loop because the value may grow between two
        // calls.
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        // Too small: the length returned counts the terminating NUL.
        value.resize(length);
    }
    EnvValue result;
    // Converted before the next line moves `value` away.
    result.text = win32::to_utf8(value);
    result.native = std::filesystem::path(std::move(value));
    return result;
}

std::vector<std::string> env_names() {
    std::vector<std::string> names;
    std::unique_ptr<wchar_t, EnvironmentStrings> block(::GetEnvironmentStringsW());
    if (!block) {
        return names;
    }
    // The block is a run of NUL-terminated entries, closed by an empty one.
    for (const wchar_t* entry = block.get(); *entry != L'\0';) {
        const std::wstring_view text(entry);
        // Names such as "=C:" begin with the separator itself; the name ends at the next one.
        const auto equals = text.find(L'=', 1);
        if (equals != std::wstring_view::npos) {
            if (auto name = win32::to_utf8(text.substr(0, equals))) {
                names.push_back(std::move(*name));
            }
        }
        entry += text.size() + 1;
    }
    return names;
}

bool env_names_match(std::string_view name, std::string_view other) {
    const auto a = win32::to_wide(name);
    const auto b = win32::to_wide(other);
    return a && b && a->size() == b->size() && same_ignoring_case(*a, *b, a->size());
}

bool env_name_starts_with(std::string_view name, std::string_view prefix) {
    const auto a = win32::to_wide(name);
    const auto b = win32::to_wide(prefix);
    // The size check comes first, since the comparison reads as many units of `a` as the prefix
    // has.
    return a && b && a->size() >= b->size() && same_ignoring_case(*a, *b, b->size());
}

}  // namespace intake::platform
