#pragma once

#include <memory>
#include <string_view>

#include "formats/terminal/output_stream.hpp"

namespace intake::runner::formats {

// Terminal colours in the usual order; 8 to 15 are the bright forms of 0 to 7.
enum Colour : int {
    Black = 0,
    Red = 1,
    Green = 2,
    Yellow = 3,
    Blue = 4,
    Magenta = 5,
    Cyan = 6,
    White = 7,
};

// The output every console formatter writes to: bytes, flush, and colour changes.
class ColorTerminal : public OutputStream {
public:
    virtual IoResult set_foreground(int colour) = 0;
    virtual IoResult restore_default_colors() = 0;
};

// A terminal that writes to another stream and has no colours at all.
class PlainTerminal final : public ColorTerminal {
public:
    explicit PlainTerminal(std::unique_ptr<OutputStream> out) : out_(std::move(out)) {}
    IoResult write(std::string_view text) override { return out_->write(text); }
    IoResult flush() override { return out_->flush(); }
    IoResult set_foreground(int) override { return {}; }
    IoResult restore_default_colors() override { return {}; }

private:
    std::unique_ptr<OutputStream> out_;
};

// put_text: write, then flush.
IoResult put_text(ColorTerminal& out, std::string_view text);
// put_coloured: the word in the colour when colour is in use, plainly otherwise; then flush.
IoResult put_coloured(ColorTerminal& out, bool use_color, std::string_view word, int colour);

}  // namespace intake::runner::formats
