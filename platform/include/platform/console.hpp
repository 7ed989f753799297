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

// Whether standard output is a terminal: a console whose mode can be read, a tty, or a
// pipe that is the pseudo-terminal of a POSIX-emulation shell on Windows.
bool stdout_is_terminal();

// Windows console text attributes of the standard-output handle; nothing elsewhere or
// when standard output is not a console.
std::optional<std::uint16_t> console_text_attributes();
// Sets them; returns false when the call failed (the caller ignores that).
bool set_console_text_attributes(std::uint16_t attributes);

}  // namespace intake::platform
