#include "win32/wide_text.hpp"

#include <cstdint>

#include "platform/utf8.hpp"

namespace intake::platform::win32 {

namespace {

constexpr char32_t replacement = 0xFFFD;

// The sequence at the start of `bytes`: its code point and length, or the length of the
// maximal ill-formed subpart with no code point.
struct Decoded {
    std::optional<char32_t> code_point;
    std::size_t length;
};

Decoded decode_one(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {std::nullopt, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) {
            return {std::nullopt, i};
        }
        const auto next = static_cast<unsigned char>(bytes[i]);
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        if (next < min || next > max) {
            return {std::nullopt, i};
        }
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length};
}

void append_utf16(std::wstring& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<wchar_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    }
}

std::wstring widen(std::string_view utf8, bool& lossless) {
    std::wstring out;
    out.reserve(utf8.size());
    lossless = true;
    while (!utf8.empty()) {
        const Decoded d = decode_one(utf8);
        if (!d.code_point) {
            lossless = false;
        }
        append_utf16(out, d.code_point.value_or(replacement));
        utf8.remove_prefix(d.length);
    }
    return out;
}

std::string narrow(std::wstring_view wide, bool& lossless) {
    std::string out;
    out.reserve(wide.size());
    lossless = true;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(wide[i]));
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) {
            const auto next = static_cast<char32_t>(static_cast<std::uint16_t>(wide[i + 1]));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            lossless = false;
            append_utf8(out, replacement);
            continue;
        }
        append_utf8(out, unit);
    }
    return out;
}

}  // namespace

std::optional<std::wstring> to_wide(std::string_view utf8) {
    bool lossless = true;
    std::wstring out = widen(utf8, lossless);
    if (!lossless) {
        return std::nullopt;
    }
    return out;
}

std::wstring to_wide_lossy(std::string_view utf8) {
    bool lossless = true;
    return widen(utf8, lossless);
}

std::optional<std::string> to_utf8(std::wstring_view wide) {
    bool lossless = true;
    std::string out = narrow(wide, lossless);
    if (!lossless) {
        return std::nullopt;
    }
    return out;
}

std::string to_utf8_lossy(std::wstring_view wide) {
    bool lossless = true;
    return narrow(wide, lossless);
}

std::size_t complete_utf8_prefix(std::string_view bytes) {
    // Only the last sequence can be cut short, and a sequence is at most 4 bytes long.
    const std::size_t start = bytes.size() > 3 ? bytes.size() - 3 : 0;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        const Decoded d = decode_one(bytes.substr(i));
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (!d.code_point && i + d.length == bytes.size() && lead >= 0xC2 && lead <= 0xF4) {
            return i;
        }
    }
    return bytes.size();
}

}  // namespace intake::platform::win32
