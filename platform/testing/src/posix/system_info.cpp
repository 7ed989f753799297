/*
 * Answers a test program's questions about the system on POSIX: it sets environment variables
 * through setenv and counts open descriptors by listing /proc/self/fd. The command-line, console
 * and pipe functions have no counterpart here and say so with nullopt or false, without calling a
 * probe.
 */
#include "platform/testing/system_info.hpp"

#include <cstdlib>
#include <system_error>

namespace intake::platform {

bool running_on_windows() {
    return false;
}

std::optional<std::vector<std::string>> split_command_line_natively(std::string_view) {
    return std::nullopt;
}

bool set_environment_native(std::string_view name, const std::filesystem::path& value) {
    // setenv needs a NUL-terminated name, which a string_view does not promise.
    const std::string key(name);
    return ::setenv(key.c_str(), value.c_str(), 1) == 0;
}

std::optional<std::size_t> open_handle_count() {
    // The listing holds a descriptor of its own while it runs; every count includes it.
    std::error_code error;
    std::filesystem::directory_iterator listing("/proc/self/fd", error);
    if (error) {
        return std::nullopt;
    }
    std::size_t count = 0;
    // A failed increment also ends the loop, so the check after it tells a cut listing from a
    // complete one.
    for (; listing != std::filesystem::directory_iterator(); listing.increment(error)) {
        ++count;
    }
    if (error) {
        return std::nullopt;
    }
    return count;
}

std::optional<std::uint16_t> console_text_attributes() {
    return std::nullopt;
}

bool set_console_text_attributes(std::uint16_t) {
    return false;
}

std::optional<bool> with_stdout_on_console(const std::function<bool()>&) {
    return std::nullopt;
}

std::optional<bool> with_stdout_on_named_pipe(std::string_view, const std::function<bool()>&) {
    return std::nullopt;
}

}  // namespace intake::platform
