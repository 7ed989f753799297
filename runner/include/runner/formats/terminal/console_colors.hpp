#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "runner/formats/terminal/color_terminal.hpp"

namespace intake::runner::formats {

// How the console's text attributes are read and set; the process's own console by default.
struct ConsoleAttributeAccess {
    std::function<std::optional<std::uint16_t>()> read;
    std::function<bool(std::uint16_t)> write;

    static ConsoleAttributeAccess standard_output();
};

// Colours as the text attributes of the console behind standard output, changed between
// writes; no colour bytes enter the output.
class ConsoleColors final : public ColorTerminal {
public:
    explicit ConsoleColors(
        std::unique_ptr<OutputStream> out,
        ConsoleAttributeAccess access = ConsoleAttributeAccess::standard_output());

    int default_foreground() const { return default_foreground_; }
    int default_background() const { return default_background_; }

    IoResult write(std::string_view text) override { return out_->write(text); }
    IoResult flush() override { return out_->flush(); }
    IoResult set_foreground(int colour) override;
    IoResult restore_default_colors() override;

private:
    IoResult apply();

    std::unique_ptr<OutputStream> out_;
    ConsoleAttributeAccess access_;
    int default_foreground_ = 7;
    int default_background_ = 0;
    int foreground_ = 7;
    int background_ = 0;
};

// The attribute word for a foreground and a background colour (0-15 each).
std::uint16_t console_attributes(int foreground, int background);

}  // namespace intake::runner::formats
