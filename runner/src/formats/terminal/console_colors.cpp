#include "runner/formats/terminal/console_colors.hpp"

#include <utility>

#include "platform/console.hpp"

namespace intake::runner::formats {

namespace {

constexpr std::uint16_t foreground_intensity = 0x08;
constexpr std::uint16_t background_intensity = 0x80;

// Terminal order (red = 1, blue = 4) against the console's bits (blue = 1, red = 4). The
// table is its own inverse.
constexpr std::uint16_t colour_bits[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int colour_of(std::uint16_t bits, bool intense) {
    return colour_bits[bits & 7] + (intense ? 8 : 0);
}

}  // namespace

ConsoleAttributeAccess ConsoleAttributeAccess::standard_output() {
    return {platform::console_text_attributes, platform::set_console_text_attributes};
}

std::uint16_t console_attributes(int foreground, int background) {
    auto bits = [](int colour) { return colour_bits[static_cast<unsigned>(colour) & 7]; };
    std::uint16_t attributes = bits(foreground);
    if (foreground > 7) {
        attributes |= foreground_intensity;
    }
    attributes |= static_cast<std::uint16_t>(bits(background) << 4);
    if (background > 7) {
        attributes |= background_intensity;
    }
    return attributes;
}

ConsoleColors::ConsoleColors(std::unique_ptr<OutputStream> out, ConsoleAttributeAccess access)
    : out_(std::move(out)), access_(std::move(access)) {
    if (auto attributes = access_.read ? access_.read() : std::nullopt) {
        default_foreground_ = colour_of(*attributes, (*attributes & foreground_intensity) != 0);
        default_background_ =
            colour_of(*attributes >> 4, (*attributes & background_intensity) != 0);
    }
    foreground_ = default_foreground_;
    background_ = default_background_;
}

IoResult ConsoleColors::set_foreground(int colour) {
    foreground_ = colour;
    return apply();
}

IoResult ConsoleColors::restore_default_colors() {
    foreground_ = default_foreground_;
    background_ = default_background_;
    return apply();
}

// Text already written must keep the colour it was written in.
IoResult ConsoleColors::apply() {
    if (auto r = out_->flush(); !r) {
        return r;
    }
    if (access_.write) {
        // A console that refuses the change only costs the colour, never the run.
        (void)access_.write(console_attributes(foreground_, background_));
    }
    return {};
}

}  // namespace intake::runner::formats
