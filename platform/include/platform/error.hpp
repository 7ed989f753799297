#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/result.hpp"

namespace intake::platform {

// The portable classification of an operating-system failure.
enum class ErrorKind {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    AddrInUse,
    WouldBlock,
    BrokenPipe,
    Interrupted,
    InvalidInput,
    InvalidData,
    NotADirectory,
    IsADirectory,
    DirectoryNotEmpty,
    ReadOnlyFilesystem,
    StorageFull,
    OutOfMemory,
    Unsupported,
    UnexpectedEof,
    Other,
};

// The kind's name as the debug rendering shows it ("NotFound", ...).
std::string_view kind_name(ErrorKind kind);

// One operating-system failure: its kind, the OS code (errno or GetLastError; 0 when the
// error did not come from the OS), the system's message and an optional path it concerns.
struct Error {
    ErrorKind kind = ErrorKind::Other;
    std::int64_t code = 0;
    std::string message;
    std::optional<std::filesystem::path> path;

    // An error with no OS code and our own message ("too many temporary files exist").
    static Error custom(ErrorKind kind, std::string message);

    Error with_path(std::filesystem::path p) const;

    // The one debug rendering used wherever an error is shown to the user, for example
    // `Error { kind: NotFound, code: 2, message: "No such file or directory", path: "/x" }`;
    // an error without an OS code shows `code: none`, and the path part only when present.
    std::string debug() const;
};

// The error for the calling thread's last OS failure (errno on POSIX, GetLastError on Windows).
Error last_os_error();
// The error for an explicit OS code.
Error os_error(std::int64_t code);
// The error a standard-library call reported, keeping its code: a system code as os_error
// gives it, a portable (errno-style) condition with its value, its message and its kind.
Error error_from(const std::error_code& code);

// A value or an operating-system failure.
template <class T>
using Result = intake::Result<T, Error>;

}  // namespace intake::platform
