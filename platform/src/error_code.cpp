/*
 * Turns a standard library `std::error_code` into an `Error`. Codes of the system category go to
 * `os_error`; those of other categories get their kind through the portable condition they map to,
 * and keep their own number and message.
 */
#include <system_error>

#include "platform/error.hpp"

namespace intake::platform {

namespace {

ErrorKind kind_of_condition(const std::error_condition& condition) {
    // The values are errno numbers only in the generic category. A 2 from another category need
    // not mean a missing file, so it must not reach the switch.
    if (condition.category() != std::generic_category()) {
        return ErrorKind::Other;
    }
    switch (static_cast<std::errc>(condition.value())) {
        case std::errc::no_such_file_or_directory:
            return ErrorKind::NotFound;
        case std::errc::permission_denied:
        case std::errc::operation_not_permitted:
            return ErrorKind::PermissionDenied;
        case std::errc::file_exists:
            return ErrorKind::AlreadyExists;
        case std::errc::not_a_directory:
            return ErrorKind::NotADirectory;
        case std::errc::is_a_directory:
            return ErrorKind::IsADirectory;
        case std::errc::directory_not_empty:
            return ErrorKind::DirectoryNotEmpty;
        case std::errc::read_only_file_system:
            return ErrorKind::ReadOnlyFilesystem;
        case std::errc::no_space_on_device:
            return ErrorKind::StorageFull;
        case std::errc::not_enough_memory:
            return ErrorKind::OutOfMemory;
        case std::errc::invalid_argument:
            return ErrorKind::InvalidInput;
        case std::errc::interrupted:
            return ErrorKind::Interrupted;
        case std::errc::not_supported:
        case std::errc::function_not_supported:
            return ErrorKind::Unsupported;
        default:
            return ErrorKind::Other;
    }
}

}  // namespace

Error error_from(const std::error_code& code) {
    // The standard library's system category carries the system's own codes (errno, or
    // GetLastError on Windows), which os_error classifies and describes as every other error.
    if (code.category() == std::system_category()) {
        return os_error(code.value());
    }
    // A category that does not translate its code returns a condition of its own category, and the
    // kind then becomes Other.
    Error error = Error::custom(kind_of_condition(code.default_error_condition()), code.message());
    // `custom` has set the code to 0, so the number goes in afterwards. It belongs to the category
    // of `code` and need not be an errno value.
    error.code = code.value();
    return error;
}

}  // namespace intake::platform
