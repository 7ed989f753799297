#pragma once

#include <cstddef>
#include <string_view>

namespace intake::text {

// Bytes that arrive in pieces of a size nobody knows beforehand, such as what a child writes
// to a pipe. The block doubles through realloc, which moves the pages of a large block
// instead of copying them, so growing never holds an old and a new copy of the bytes at
// once. The block has one owner: the buffer moves, never copies.
class ByteBuffer {
public:
    ByteBuffer() noexcept = default;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    std::string_view view() const noexcept { return {data_, size_}; }

    // The bytes must lie outside this buffer, whose block may move. Throws std::bad_alloc
    // when the block cannot grow, leaving the contents as they were.
    void append(std::string_view bytes);
    // Empties the buffer and gives its block back.
    void reset() noexcept;

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace intake::text
