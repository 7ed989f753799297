/*
 * Converts between UTF-8 and UTF-16, one loop for each direction. Both loops write U+FFFD for what
 * does not decode and clear a flag; the strict functions then drop the whole result, while the
 * lossy ones ignore the flag. A separate function finds where text that was cut inside a UTF-8
 * sequence can be split.
 */
#include "win32/wide_text.hpp"

#include <cstdint>

#include "text/utf8.hpp"

namespace intake::platform::win32 {

namespace {

constexpr char32_t replacement = 0xFFFD;

void append_utf16(std::wstring& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<wchar_t>(c);
    } else {
        // Ten bits go into each half of the pair: U+1F600 leaves 0xF600, which gives 0xD83D and
        // 0xDE00.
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
        const text::Utf8Step step = text::decode_utf8_at(utf8, 0);
        if (!step.scalar) {
            lossless = false;
        }
        append_utf16(out, step.scalar.value_or(replacement));
        // Ill-formed input must advance by at least one byte too, or the loop would not end.
        utf8.remove_prefix(step.length);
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
                // The reverse of the split in append_utf16: 0xD83D 0xDE00 gives 0x10000 + 0xF400 +
                // 0x200 = U+1F600.
                text::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate that gets here has no partner. Only this unit is consumed, so the one after
        // it is still decoded on its own.
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            lossless = false;
            text::append_utf8(out, replacement);
            continue;
        }
        text::append_utf8(out, unit);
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
        const text::Utf8Step step = text::decode_utf8_at(bytes, i);
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The bytes 0xC2 to 0xF4 are those that can begin a multi-byte sequence, so stray
        // continuation bytes are passed over and count as complete. For 0x61 0xE2 the step at
        // index 1 fails and reaches the end, so the result is 1.
        if (!step.scalar && i + step.length == bytes.size() && lead >= 0xC2 && lead <= 0xF4) {
            return i;
        }
    }
    return bytes.size();
}

}  // namespace intake::platform::win32
