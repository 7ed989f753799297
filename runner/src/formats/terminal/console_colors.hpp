#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "formats/terminal/color_terminal.hpp"
#include "platform/console.hpp"

namespace intake::runner::formats {

// How the console's colours are read and set; the process's own console by default.
struct ConsoleColorAccess {
    std::function<std::optional<platform::ConsoleColorPair>()> read;
    std::function<bool(platform::ConsoleColorPair)> write;

    static ConsoleColorAccess standard_output();
};

// Colours as the text attributes of the console behind standard output, changed between
// writes; no colour bytes enter the output.
class ConsoleColors final : public ColorTerminal {
public:
    explicit ConsoleColors(std::unique_ptr<OutputStream> out,
                           ConsoleColorAccess access = ConsoleColorAccess::standard_output());

    int default_foreground() const { return default_foreground_; }
    int default_background() const { return default_background_; }

    IoResult write(std::string_view text) override { return out_->write(text); }
    IoResult flush() override { return out_->flush(); }
    IoResult set_foreground(int colour) override;
    IoResult restore_default_colors() override;

private:
    IoResult apply();

    std::unique_ptr<OutputStream> out_;
    ConsoleColorAccess access_;
    int default_foreground_ = 7;
    int default_background_ = 0;
    int foreground_ = 7;
    int background_ = 0;
};

}  // namespace intake::runner::formats
