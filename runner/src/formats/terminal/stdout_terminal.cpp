/*
 * Picks how colour reaches standard output: by escape sequences from the description TERM names,
 * by those of a built-in mintty description, or by console attributes. Each way that does not
 * apply falls through to the next.
 */
#include "formats/terminal/stdout_terminal.hpp"

#include "formats/terminal/console_colors.hpp"
#include "formats/terminal/terminfo.hpp"
#include "formats/terminal/terminfo_colors.hpp"
#include "formats/terminal/terminfo_search.hpp"
#include "platform/environment.hpp"

namespace intake::runner::formats {

std::unique_ptr<ColorTerminal> open_stdout_terminal() {
    auto term = platform::env_lookup("TERM");
    // Without TERM neither kind of escape sequence is tried, even if MSYSCON is set. When TERM is
    // set but has no text, the file search is skipped and mintty is still considered.
    if (term) {
        // A description that is missing or unreadable is no error: the next way is taken.
        if (term->text) {
            auto dirs = terminfo_directories(process_terminfo_search_settings());
            if (auto file = find_terminfo_file(*term->text, dirs)) {
                if (auto description = read_terminfo_file(*file)) {
                    return std::make_unique<TerminfoColors>(std::move(description).value(),
                                                            std::make_unique<StdoutStream>());
                }
            }
        }
        if (platform::env_text("MSYSCON") == "mintty.exe") {
            return std::make_unique<TerminfoColors>(builtin_mintty_description(),
                                                    std::make_unique<StdoutStream>());
        }
    }
    return std::make_unique<ConsoleColors>(std::make_unique<StdoutStream>());
}

}  // namespace intake::runner::formats
