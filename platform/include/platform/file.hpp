#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>

#include "platform/error.hpp"
#include "platform/unique_handle.hpp"

namespace intake::platform {

// A file open for writing, written without any buffer of ours: every write reaches the
// system at once. One owner; closing is idempotent.
class File {
public:
    // Creates the file, or empties it when it exists. Errors carry the path.
    static Result<File> create(const std::filesystem::path& path);

    File() = default;

    bool is_open() const { return static_cast<bool>(handle_); }
    // Writes every byte, resuming after interruptions and short writes.
    Result<void> write_all(std::span<const std::byte> bytes);
    Result<void> write_all(std::string_view text) {
        return write_all(std::as_bytes(std::span<const char>(text.data(), text.size())));
    }
    void close() { handle_.reset(); }

private:
    explicit File(std::intptr_t handle) : handle_(handle) {}
    NativeHandle handle_;
};

}  // namespace intake::platform
