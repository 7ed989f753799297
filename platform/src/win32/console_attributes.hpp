#pragma once

#include <cstdint>

#include "platform/console.hpp"

namespace intake::platform::win32 {

// The console's text attribute word holds the foreground in bits 0-3 and the background in
// bits 4-7, each as blue (1), green (2), red (4) and intensity (8). Terminal colour numbers
// have red at 1 and blue at 4; the table between the two orders is its own inverse.
inline constexpr std::uint16_t foreground_intensity = 0x08;
inline constexpr std::uint16_t background_intensity = 0x80;
inline constexpr std::uint16_t colour_bits[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The attribute word for the colours (0-15 each).
inline std::uint16_t console_attributes(ConsoleColorPair colors) {
    auto bits = [](int colour) { return colour_bits[static_cast<unsigned>(colour) & 7]; };
    std::uint16_t attributes = bits(colors.foreground);
    if (colors.foreground > 7) {
        attributes |= foreground_intensity;
    }
    attributes |= static_cast<std::uint16_t>(bits(colors.background) << 4);
    if (colors.background > 7) {
        attributes |= background_intensity;
    }
    return attributes;
}

// The colours an attribute word shows; its other bits are ignored.
inline ConsoleColorPair colors_of_attributes(std::uint16_t attributes) {
    auto colour = [](unsigned bits, bool intense) {
        return colour_bits[bits & 7] + (intense ? 8 : 0);
    };
    return {colour(attributes, (attributes & foreground_intensity) != 0),
            colour(attributes >> 4u, (attributes & background_intensity) != 0)};
}

}  // namespace intake::platform::win32
