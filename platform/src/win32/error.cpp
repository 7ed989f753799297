/*
 * Turns Windows error codes into an Error that holds a portable kind to branch on, the system's
 * message and the code itself. `last_os_error` reads the calling thread's last error, so it has to
 * run right after the failed call, before another system call can replace the code.
 */
#include "platform/error.hpp"

#include <windows.h>

#include <string>

#include "win32/wide_text.hpp"

namespace intake::platform {

namespace {

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function stores a pointer to its own allocation,
    // hence the cast of the pointer's address and the LocalFree below. Inserts such as %1 are left
    // as they stand, because there are no arguments to fill them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A code the system has no text for still yields a message that carries its number.
    if (length == 0 || buffer == nullptr) {
        return "Unknown error " + std::to_string(code);
    }
    std::wstring text(buffer, length);
    ::LocalFree(buffer);
    // System messages end with a line break that has no place inside a rendering.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    return win32::to_utf8_lossy(text);
}

// Several codes share a kind, and the exact one stays in `Error::code`. Both Win32 and Winsock
// codes arrive here.
ErrorKind kind_of(DWORD code) {
    switch (code) {
        // The tree removal in filesystem.cpp silently skips entries that fail to open with this
        // kind, so a code added to the group is no longer reported there.
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_MOD_NOT_FOUND:
        case ERROR_ENVVAR_NOT_FOUND:
            return ErrorKind::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return ErrorKind::PermissionDenied;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return ErrorKind::AlreadyExists;
        case WSAEADDRINUSE:
            return ErrorKind::AddrInUse;
        // Running out of threads is treated as a passing shortage, like a socket that is not
        // ready.
        case ERROR_MAX_THRDS_REACHED:
        case WSAEWOULDBLOCK:
            return ErrorKind::WouldBlock;
        case ERROR_BROKEN_PIPE:
        // Writing to a pipe whose other end is closing fails with this code, despite its name.
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
            return ErrorKind::BrokenPipe;
        case ERROR_OPERATION_ABORTED:
        case WSAEINTR:
            return ErrorKind::Interrupted;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BAD_EXE_FORMAT:
            return ErrorKind::InvalidInput;
        case ERROR_INVALID_DATA:
        case ERROR_NO_UNICODE_TRANSLATION:
            return ErrorKind::InvalidData;
        case ERROR_DIRECTORY:
            return ErrorKind::NotADirectory;
        case ERROR_DIR_NOT_EMPTY:
            return ErrorKind::DirectoryNotEmpty;
        case ERROR_WRITE_PROTECT:
            return ErrorKind::ReadOnlyFilesystem;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ErrorKind::StorageFull;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ErrorKind::OutOfMemory;
        case ERROR_CALL_NOT_IMPLEMENTED:
        case ERROR_NOT_SUPPORTED:
            return ErrorKind::Unsupported;
        case ERROR_HANDLE_EOF:
            return ErrorKind::UnexpectedEof;
        default:
            return ErrorKind::Other;
    }
}

}  // namespace

Error last_os_error() {
    return os_error(static_cast<std::int64_t>(::GetLastError()));
}

Error os_error(std::int64_t code) {
    const auto native = static_cast<DWORD>(code);
    Error error;
    error.code = code;
    error.kind = kind_of(native);
    error.message = system_message(native);
    return error;
}

}  // namespace intake::platform
