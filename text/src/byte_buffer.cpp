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

}  // namespace

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

ByteBuffer::~ByteBuffer() {
    std::free(data_);
}

void ByteBuffer::append(std::string_view bytes) {
    if (bytes.size() > capacity_ - size_) {
        constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
        if (bytes.size() > most - size_) {
            throw std::bad_alloc();
        }
        const std::size_t needed = size_ + bytes.size();
        std::size_t grown = capacity_ == 0 ? first_capacity : capacity_;
        while (grown < needed) {
            grown = grown > most / 2 ? needed : grown * 2;
        }
        void* moved = std::realloc(data_, grown);
        if (moved == nullptr) {
            throw std::bad_alloc();
        }
        data_ = static_cast<char*>(moved);
        capacity_ = grown;
    }
    if (!bytes.empty()) {
        std::memcpy(data_ + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }
}

void ByteBuffer::reset() noexcept {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

}  // namespace intake::text
