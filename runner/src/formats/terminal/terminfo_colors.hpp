#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "formats/terminal/color_terminal.hpp"
#include "formats/terminal/terminfo.hpp"
#include "formats/terminal/terminfo_expand.hpp"

namespace intake::runner::formats {

// Colours as escape sequences from a terminal description, written into the output itself.
class TerminfoColors final : public ColorTerminal {
public:
    TerminfoColors(TerminfoDescription description, std::unique_ptr<OutputStream> out);

    // "colors" when the description can set both foreground and background, otherwise 0.
    int number_of_colors() const { return colors_; }
    const TerminfoDescription& description() const { return description_; }

    IoResult write(std::string_view text) override { return out_->write(text); }
    IoResult flush() override { return out_->flush(); }
    IoResult set_foreground(int colour) override;
    IoResult restore_default_colors() override;

private:
    IoResult put_capability(const std::string& capability,
                            std::span<const TerminfoValue> parameters);

    TerminfoDescription description_;
    std::unique_ptr<OutputStream> out_;
    TerminfoStatics statics_;
    int colors_ = 0;
};

// The description used for the mintty console when TERM names none that is installed.
TerminfoDescription builtin_mintty_description();

// A capability string as a stream that never pads sends it: delay requests ("$<5>",
// "$<2.5*/>") are taken out, everything else is kept.
std::string without_delays(std::string_view capability);

}  // namespace intake::runner::formats
