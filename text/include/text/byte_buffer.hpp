#pragma once

#include <cstddef>
#include <string_view>

namespace intake::text {

// Bytes that arrive in pieces of a size nobody knows beforehand, such as what a child writes
// to a pipe, and that may grow at either end on their way, as a tool's output does when it
// becomes a failure message and then a failure notice. The block doubles through realloc,
// which moves the pages of a large block instead of copying them, so growing never holds an
// old and a new copy of the bytes at once. The block has one owner: the buffer moves, never
// copies.
class ByteBuffer {
public:
    ByteBuffer() noexcept = default;
    // A copy of the bytes, for texts that are short or must be kept apart.
    explicit ByteBuffer(std::string_view bytes);
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    const char* data() const noexcept { return block_ == nullptr ? nullptr : block_ + front_; }
    char* data() noexcept { return block_ == nullptr ? nullptr : block_ + front_; }
    std::size_t size() const noexcept { return size_; }
    // How many bytes the buffer holds before appending needs a larger block.
    std::size_t capacity() const noexcept { return capacity_ - front_; }
    bool empty() const noexcept { return size_ == 0; }
    std::string_view view() const noexcept { return {data(), size_}; }

    // The bytes must lie outside this buffer, whose block may move. Throws std::bad_alloc
    // when the block cannot grow, leaving the contents as they were.
    void append(std::string_view bytes);
    // Puts `head` in front of the bytes and `tail` after them, growing the block at most once
    // and to exactly the size needed. When the head does not fit in front, the bytes move
    // and leave room for a few more such heads, so that the next one moves nothing. The same
    // conditions as for append.
    void surround(std::string_view head, std::string_view tail);
    void prepend(std::string_view head) { surround(head, {}); }
    // Grows or shrinks to `size` bytes; grown bytes hold no particular value. The block grows
    // to exactly the size asked for. Throws std::bad_alloc as append does.
    void resize(std::size_t size);
    // Keeps the first `size` bytes (all of them when there are fewer).
    void truncate(std::size_t size) noexcept;
    // Gives back what the block holds past the bytes, for a buffer that is kept a while.
    void shrink_to_fit() noexcept;
    // Empties the buffer and gives its block back.
    void reset() noexcept;

private:
    void grow_block(std::size_t block_size);

    char* block_ = nullptr;
    // Where the bytes start in the block: room left by a prepend for the next one.
    std::size_t front_ = 0;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // of the whole block
};

}  // namespace intake::text
