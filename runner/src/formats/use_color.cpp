/*
 * Settles whether output is coloured: an explicit mode decides alone.
 */
#include "formats/make_formatter.hpp"
#include "platform/console.hpp"

namespace intake::runner::formats {

bool decide_use_color(const RunOptions& options) {
    switch (options.color) {
        case ColorMode::Always:
            return true;
        case ColorMode::Never:
            return false;
        case ColorMode::Auto:
            break;
    }
    // Auto needs all three; the terminal is queried only if neither option rules colour out.
    return !options.color_declined && !options.no_capture && platform::stdout_is_terminal();
}

}  // namespace intake::runner::formats
