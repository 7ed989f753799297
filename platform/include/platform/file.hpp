#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>

#include "platform/error.hpp"

namespace intake::platform {

// A file open for writing, written without any buffer of ours: every write reaches the
// system at once. One owner; closing is idempotent.
class File {
public:
    // Creates the file, or empties it when it exists. Errors carry the path.
    static Result<File> create(const std::filesystem::path& path);

    File() = default;
    File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { close(); }

    bool is_open() const { return handle_ != -1; }
    // Writes every byte, resuming after interruptions and short writes.
    Result<void> write_all(std::span<const std::byte> bytes);
    Result<void> write_all(std::string_view text) {
        return write_all(std::as_bytes(std::span<const char>(text.data(), text.size())));
    }
    void close();

private:
    explicit File(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

}  // namespace intake::platform
