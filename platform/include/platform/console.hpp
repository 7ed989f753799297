#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/error.hpp"

namespace intake::platform {

enum class StdStream { Output, Error };

// Writes every byte to the process's standard output or standard error, unbuffered,
// resuming interrupted writes. A reader that has gone gives ErrorKind::BrokenPipe; the
// process is never ended by a signal for it.
Result<void> write_std(StdStream stream, std::span<const std::byte> bytes);
Result<void> write_std(StdStream stream, std::string_view text);

// Writes the text to the stream only as far as the stream takes it at once: a pipe nobody
// reads, or a terminal held still, makes it drop the rest rather than wait. For the last
// words of a process that is ending whatever happens. ErrorKind::WouldBlock when not all of
// it went.
Result<void> write_std_without_waiting(StdStream stream, std::string_view text);

// Whether standard output is a terminal: a console whose mode can be read, a tty, or a
// pipe that is the pseudo-terminal of a POSIX-emulation shell on Windows.
bool stdout_is_terminal();

// Colours in terminal numbering: 0-7 black, red, green, yellow, blue, magenta, cyan, white,
// and 8-15 their bright forms.
struct ConsoleColorPair {
    int foreground = 7;
    int background = 0;
    bool operator==(const ConsoleColorPair&) const = default;
};

// The colours of the console behind standard output, where colours are a console's state
// (Windows) rather than bytes in the output; nothing elsewhere or when standard output is
// not a console.
std::optional<ConsoleColorPair> console_colors();
// Sets them; returns false when the call failed (the caller ignores that).
bool set_console_colors(ConsoleColorPair colors);

}  // namespace intake::platform
