/*
 * Builds `Error` values and renders them as text. An error starts with a kind and a message, may
 * gain a path through a copy, and is printed field by field with its free text quoted.
 */
#include "platform/error.hpp"

#include <string>

#include "platform/path_text.hpp"

namespace intake::platform {

namespace {

// Escapes only double quotes and backslashes, so that a quote inside the text cannot pass for the
// closing one: a"b comes out as "a\"b". Line breaks and other control characters go through
// unchanged.
void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
}

}  // namespace

std::string_view kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::NotFound:
            return "NotFound";
        case ErrorKind::PermissionDenied:
            return "PermissionDenied";
        case ErrorKind::AlreadyExists:
            return "AlreadyExists";
        case ErrorKind::AddrInUse:
            return "AddrInUse";
        case ErrorKind::WouldBlock:
            return "WouldBlock";
        case ErrorKind::BrokenPipe:
            return "BrokenPipe";
        case ErrorKind::Interrupted:
            return "Interrupted";
        case ErrorKind::InvalidInput:
            return "InvalidInput";
        case ErrorKind::InvalidData:
            return "InvalidData";
        case ErrorKind::NotADirectory:
            return "NotADirectory";
        case ErrorKind::IsADirectory:
            return "IsADirectory";
        case ErrorKind::DirectoryNotEmpty:
            return "DirectoryNotEmpty";
        case ErrorKind::ReadOnlyFilesystem:
            return "ReadOnlyFilesystem";
        case ErrorKind::StorageFull:
            return "StorageFull";
        case ErrorKind::OutOfMemory:
            return "OutOfMemory";
        case ErrorKind::Unsupported:
            return "Unsupported";
        case ErrorKind::UnexpectedEof:
            return "UnexpectedEof";
        case ErrorKind::Other:
            return "Other";
    }
    // Reached only by a value that matches no case. As the switch has no default, a compiler can
    // warn when a new enumerator is not handled.
    return "Other";
}

Error Error::custom(ErrorKind kind, std::string message) {
    Error error;
    error.kind = kind;
    error.code = 0;
    error.message = std::move(message);
    return error;
}

// The error it is called on stays as it was; a path already there is replaced in the copy.
Error Error::with_path(std::filesystem::path p) const {
    Error copy = *this;
    copy.path = std::move(p);
    return copy;
}

std::string Error::debug() const {
    std::string out = "Error { kind: ";
    out += kind_name(kind);
    out += ", code: ";
    // Zero means that no system code is held, which is how `custom` leaves it.
    out += code == 0 ? std::string("none") : std::to_string(code);
    out += ", message: ";
    append_quoted(out, message);
    if (path) {
        out += ", path: ";
        append_quoted(out, utf8_of(*path));
    }
    out += " }";
    return out;
}

}  // namespace intake::platform
