#include "platform/console.hpp"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/terminal_pipe_name.hpp"
#include "win32/console_attributes.hpp"
#include "win32/wide_text.hpp"

namespace intake::platform {

namespace {

HANDLE std_handle(StdStream stream) {
    return ::GetStdHandle(stream == StdStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

// A console shows text in its own code page when written as bytes, so text for a console
// goes through the wide interface. A UTF-8 sequence split across two writes waits here for
// its remaining bytes.
struct ConsoleCarry {
    std::mutex mutex;
    std::string pending;
};

ConsoleCarry& carry_of(StdStream stream) {
    static ConsoleCarry output;
    static ConsoleCarry error;
    return stream == StdStream::Output ? output : error;
}

Result<void> write_console(HANDLE handle, StdStream stream, std::span<const std::byte> bytes) {
    ConsoleCarry& carry = carry_of(stream);
    std::lock_guard lock(carry.mutex);
    carry.pending.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t complete = win32::complete_utf8_prefix(carry.pending);
    const std::wstring text =
        win32::to_wide_lossy(std::string_view(carry.pending).substr(0, complete));
    carry.pending.erase(0, complete);
    std::wstring_view rest(text);
    while (!rest.empty()) {
        // Old consoles refuse very large single writes. A cut between the two halves of a
        // surrogate pair would show two replacement characters.
        std::size_t chunk_size = std::min<std::size_t>(rest.size(), 8192);
        if (chunk_size < rest.size() && rest[chunk_size - 1] >= 0xD800 &&
            rest[chunk_size - 1] <= 0xDBFF) {
            --chunk_size;
        }
        const auto chunk = static_cast<DWORD>(chunk_size);
        DWORD written = 0;
        if (!::WriteConsoleW(handle, rest.data(), chunk, &written, nullptr)) {
            return Unexpected(last_os_error());
        }
        rest.remove_prefix(written);
    }
    return {};
}

std::optional<std::wstring> pipe_name(HANDLE handle) {
    // FILE_NAME_INFO is a length followed by the name; room for the longest path.
    std::vector<DWORD> buffer((sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t)) / sizeof(DWORD));
    const auto size = static_cast<DWORD>(buffer.size() * sizeof(DWORD));
    if (!::GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(), size)) {
        return std::nullopt;
    }
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

}  // namespace

Result<void> write_std(StdStream stream, std::span<const std::byte> bytes) {
    HANDLE handle = std_handle(stream);
    // A process started without this stream (no console, nothing redirected) has nowhere
    // to write to; the text is dropped as the C runtime drops it.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    if (is_console(handle)) {
        return write_console(handle, stream, bytes);
    }
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            return Unexpected(last_os_error());
        }
        bytes = bytes.subspan(written);
    }
    return {};
}

Result<void> write_std(StdStream stream, std::string_view text) {
    return write_std(stream, std::as_bytes(std::span(text.data(), text.size())));
}

Result<void> write_std_without_waiting(StdStream stream, std::string_view text) {
    HANDLE handle = std_handle(stream);
    // A console or a file takes what it is given without waiting for a reader.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || is_console(handle) ||
        ::GetFileType(handle) != FILE_TYPE_PIPE) {
        return write_std(stream, text);
    }
    // The pipe stops waiting for this one write; a pipe that does not let it is not written.
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    if (!::SetNamedPipeHandleState(handle, &mode, nullptr, nullptr)) {
        return Unexpected(last_os_error());
    }
    const auto size = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    DWORD written = 0;
    const bool wrote = ::WriteFile(handle, text.data(), size, &written, nullptr) != 0;
    const DWORD code = ::GetLastError();
    mode = PIPE_READMODE_BYTE | PIPE_WAIT;
    ::SetNamedPipeHandleState(handle, &mode, nullptr, nullptr);
    if (!wrote) {
        return Unexpected(os_error(code));
    }
    if (written < text.size()) {
        return Unexpected(
            Error::custom(ErrorKind::WouldBlock, "the pipe took only part of the text"));
    }
    return {};
}

bool stdout_is_terminal() {
    HANDLE handle = std_handle(StdStream::Output);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (is_console(handle)) {
        return true;
    }
    if (::GetFileType(handle) != FILE_TYPE_PIPE) {
        return false;
    }
    const auto name = pipe_name(handle);
    return name && is_terminal_pipe_name(win32::to_utf8_lossy(*name));
}

std::optional<ConsoleColorPair> console_colors() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(std_handle(StdStream::Output), &info)) {
        return std::nullopt;
    }
    return win32::colors_of_attributes(static_cast<std::uint16_t>(info.wAttributes));
}

bool set_console_colors(ConsoleColorPair colors) {
    return ::SetConsoleTextAttribute(std_handle(StdStream::Output),
                                     win32::console_attributes(colors)) != 0;
}

}  // namespace intake::platform
