#include "formats/terminal/console_colors.hpp"

#include <utility>

namespace intake::runner::formats {

ConsoleColorAccess ConsoleColorAccess::standard_output() {
    return {platform::console_colors, platform::set_console_colors};
}

ConsoleColors::ConsoleColors(std::unique_ptr<OutputStream> out, ConsoleColorAccess access)
    : out_(std::move(out)), access_(std::move(access)) {
    if (auto colors = access_.read ? access_.read() : std::nullopt) {
        default_foreground_ = colors->foreground;
        default_background_ = colors->background;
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
        (void)access_.write({foreground_, background_});
    }
    return {};
}

}  // namespace intake::runner::formats
