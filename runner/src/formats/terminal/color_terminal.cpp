/*
 * Writes plain or coloured text to a terminal and flushes after it, returning the first error met.
 */
#include "formats/terminal/color_terminal.hpp"

namespace intake::runner::formats {

IoResult put_text(ColorTerminal& out, std::string_view text) {
    if (auto r = out.write(text); !r) {
        return r;
    }
    return out.flush();
}

IoResult put_coloured(ColorTerminal& out, bool use_color, std::string_view word, int colour) {
    if (use_color) {
        if (auto r = out.set_foreground(colour); !r) {
            return r;
        }
    }
    if (auto r = out.write(word); !r) {
        return r;
    }
    if (use_color) {
        // Restoring comes before the flush, so that the flush also covers anything the restore
        // wrote.
        if (auto r = out.restore_default_colors(); !r) {
            return r;
        }
    }
    return out.flush();
}

}  // namespace intake::runner::formats
