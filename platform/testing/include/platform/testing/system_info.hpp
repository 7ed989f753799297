#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Probes and stand-ins for tests. Only tests link this library, so no program can come to
// depend on them.
namespace intake::platform {

// Whether the program runs on Windows (also under a compatibility layer such as wine).
bool running_on_windows();

// How the system itself splits a command line into arguments (CommandLineToArgvW on
// Windows), as UTF-8; nothing where the system has no such function.
std::optional<std::vector<std::string>> split_command_line_natively(std::string_view line);

// Sets a variable of this process's environment to a value that need not be valid Unicode
// (UTF-16 on Windows, bytes elsewhere); false when the system refuses.
bool set_environment_native(std::string_view name, const std::filesystem::path& value);

// The number of handles (descriptors on POSIX) the process holds, where the system tells it.
std::optional<std::size_t> open_handle_count();

// The raw text attribute word of the Windows console behind standard output, and setting it;
// nothing and false elsewhere or without a console.
std::optional<std::uint16_t> console_text_attributes();
bool set_console_text_attributes(std::uint16_t attributes);

// For tests of the terminal checks while the test's own output is redirected: runs `probe`
// with the process's standard-output handle pointed at the console (CONOUT$), then puts
// the old handle back. Nothing when the process has no console or the system has none.
std::optional<bool> with_stdout_on_console(const std::function<bool()>& probe);

// The same with standard output pointed at a fresh named pipe with the given name (the
// part after "\\.\pipe\"). Nothing where there are no such pipes or it cannot be made.
std::optional<bool> with_stdout_on_named_pipe(std::string_view name,
                                              const std::function<bool()>& probe);

}  // namespace intake::platform
