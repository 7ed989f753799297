#include "text/byte_buffer.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace intake::text {
namespace {

// The first block: a short output needs no second one, and one read of a full pipe fits.
constexpr std::size_t first_capacity = 64 * 1024;
// The room a prepend that moves the bytes leaves in front of them: enough for the heads that
// a failure message and its notice put before a tool's output.
constexpr std::size_t front_room = 4 * 1024;
constexpr std::size_t most = std::numeric_limits<std::size_t>::max();

std::size_t sum_or_throw(std::size_t a, std::size_t b) {
    if (b > most - a)
        throw std::bad_alloc();
    return a + b;
}

}  // namespace

ByteBuffer::ByteBuffer(std::string_view bytes) {
    if (bytes.empty())
        return;
    grow_block(bytes.size());
    std::memcpy(block_, bytes.data(), bytes.size());
    size_ = bytes.size();
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      front_(std::exchange(other.front_, 0)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        reset();
        block_ = std::exchange(other.block_, nullptr);
        front_ = std::exchange(other.front_, 0);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

ByteBuffer::~ByteBuffer() {
    std::free(block_);
}

void ByteBuffer::grow_block(std::size_t block_size) {
    void* moved = std::realloc(block_, block_size);
    if (moved == nullptr)
        throw std::bad_alloc();
    block_ = static_cast<char*>(moved);
    capacity_ = block_size;
}

void ByteBuffer::append(std::string_view bytes) {
    const std::size_t end = front_ + size_;
    if (bytes.size() > capacity_ - end) {
        const std::size_t needed = sum_or_throw(end, bytes.size());
        std::size_t grown = capacity_ == 0 ? first_capacity : capacity_;
        while (grown < needed) {
            grown = grown > most / 2 ? needed : grown * 2;
        }
        grow_block(grown);
    }
    if (!bytes.empty()) {
        std::memcpy(block_ + end, bytes.data(), bytes.size());
        size_ += bytes.size();
    }
}

void ByteBuffer::surround(std::string_view head, std::string_view tail) {
    // Where the present bytes start once the head is in front of them; an empty buffer has
    // nothing that a later head would have to move.
    std::size_t start = front_;
    if (head.size() > front_)
        start = size_ == 0 ? head.size() : sum_or_throw(front_room, head.size());
    const std::size_t needed = sum_or_throw(sum_or_throw(start, size_), tail.size());
    // Exactly what is needed: a large output near the end of its block must not double once
    // more for a few hundred bytes.
    if (needed > capacity_)
        grow_block(needed);
    if (start != front_ && size_ != 0)
        std::memmove(block_ + start, block_ + front_, size_);
    if (!head.empty())
        std::memcpy(block_ + start - head.size(), head.data(), head.size());
    if (!tail.empty())
        std::memcpy(block_ + start + size_, tail.data(), tail.size());
    front_ = start - head.size();
    size_ += head.size() + tail.size();
}

void ByteBuffer::resize(std::size_t size) {
    if (size > capacity_ - front_) {
        grow_block(sum_or_throw(front_, size));
    }
    size_ = size;
}

void ByteBuffer::truncate(std::size_t size) noexcept {
    if (size < size_)
        size_ = size;
}

void ByteBuffer::shrink_to_fit() noexcept {
    if (size_ == 0) {
        reset();
        return;
    }
    // The room in front stays: moving a large output to gain it would cost more than it saves.
    // A smaller block is only ever a gain; when the system cannot give one, the old one stays.
    const std::size_t used = front_ + size_;
    if (used == capacity_)
        return;
    if (void* smaller = std::realloc(block_, used); smaller != nullptr) {
        block_ = static_cast<char*>(smaller);
        capacity_ = used;
    }
}

void ByteBuffer::reset() noexcept {
    std::free(block_);
    block_ = nullptr;
    front_ = 0;
    size_ = 0;
    capacity_ = 0;
}

}  // namespace intake::text
