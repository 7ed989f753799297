/*
 * Turns errno values into Error objects that hold the code, a portable kind and the system's text.
 * last_os_error passes errno to os_error, which takes the kind from a switch and the message from
 * strerror_r. Callers must ask for the last error before another call can overwrite errno.
 */
#include "platform/error.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace intake::platform {

namespace {

// strerror_r comes in two flavours; overloading on the return type picks the right use.
[[maybe_unused]] std::string message_from(int result, const char* buffer, int code) {
    // A nonzero result means the lookup failed, so the buffer may hold no usable text.
    if (result != 0) {
        return "Unknown error " + std::to_string(code);
    }
    return buffer;
}

// This form returns the text itself, which may lie outside the buffer, so the buffer is ignored.
[[maybe_unused]] std::string message_from(const char* result, const char*, int) {
    return result;
}

std::string system_message(int code) {
    char buffer[256] = {};
    return message_from(strerror_r(code, buffer, sizeof buffer), buffer, code);
}

ErrorKind kind_of(int code) {
    switch (code) {
        case ENOENT:
            return ErrorKind::NotFound;
        case EACCES:
        case EPERM:
            return ErrorKind::PermissionDenied;
        case EEXIST:
            return ErrorKind::AlreadyExists;
        case EADDRINUSE:
            return ErrorKind::AddrInUse;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        // Where both names share one value, a second label for it would not compile.
        case EWOULDBLOCK:
#endif
            return ErrorKind::WouldBlock;
        case EPIPE:
            return ErrorKind::BrokenPipe;
        case EINTR:
            return ErrorKind::Interrupted;
        case EINVAL:
        case ENAMETOOLONG:
        case E2BIG:
            return ErrorKind::InvalidInput;
        case EILSEQ:
            return ErrorKind::InvalidData;
        case ENOTDIR:
            return ErrorKind::NotADirectory;
        case EISDIR:
            return ErrorKind::IsADirectory;
        case ENOTEMPTY:
            return ErrorKind::DirectoryNotEmpty;
        case EROFS:
            return ErrorKind::ReadOnlyFilesystem;
        case ENOSPC:
        case EDQUOT:
            return ErrorKind::StorageFull;
        case ENOMEM:
            return ErrorKind::OutOfMemory;
        case ENOSYS:
        case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
        case ENOTSUP:
#endif
            return ErrorKind::Unsupported;
        default:
            return ErrorKind::Other;
    }
}

}  // namespace

Error last_os_error() {
    return os_error(errno);
}

// ENOENT gives kind NotFound; a code the switch does not list gets kind Other but still the
// system's message for it.
Error os_error(std::int64_t code) {
    Error error;
    error.code = code;
    const int native = static_cast<int>(code);
    error.kind = kind_of(native);
    error.message = system_message(native);
    return error;
}

}  // namespace intake::platform
