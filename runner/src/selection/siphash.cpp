/*
 * Computes SipHash incrementally. Written bytes collect in a pending little-endian block, and each
 * full block is mixed into four state words. Finishing mixes the leftover bytes and the length
 * into a copy of that state, so more can be written afterwards.
 */
#include "selection/siphash.hpp"

#include <bit>

namespace intake::runner {

// Each key half goes into two of the four state words, combined with SipHash's fixed starting
// constants.
SipHasher::SipHasher(int compression_rounds, int finalization_rounds, std::uint64_t key0,
                     std::uint64_t key1)
    : compression_rounds_(compression_rounds),
      finalization_rounds_(finalization_rounds),
      v_{key0 ^ 0x736f6d6570736575ULL, key1 ^ 0x646f72616e646f6dULL, key0 ^ 0x6c7967656e657261ULL,
         key1 ^ 0x7465646279746573ULL} {}

// The steps feed on each other's results, so their order is part of the hash. The state is a
// parameter so that finish() can run rounds on its copy.
void SipHasher::round(std::array<std::uint64_t, 4>& v) {
    v[0] += v[1];
    v[1] = std::rotl(v[1], 13);
    v[1] ^= v[0];
    v[0] = std::rotl(v[0], 32);
    v[2] += v[3];
    v[3] = std::rotl(v[3], 16);
    v[3] ^= v[2];
    v[0] += v[3];
    v[3] = std::rotl(v[3], 21);
    v[3] ^= v[0];
    v[2] += v[1];
    v[1] = std::rotl(v[1], 17);
    v[1] ^= v[2];
    v[2] = std::rotl(v[2], 32);
}

// The block enters one word before the rounds and another after them. The length is not counted
// here: callers do that.
void SipHasher::absorb(std::uint64_t block) {
    v_[3] ^= block;
    for (int i = 0; i < compression_rounds_; ++i) {
        round(v_);
    }
    v_[0] ^= block;
}

void SipHasher::write_u8(std::uint8_t value) {
    // The first byte lands lowest: with two bytes pending, the next goes to bits 16 to 23. The
    // size is below 8 on entry, so the shift is at most 56.
    tail_ |= static_cast<std::uint64_t>(value) << (8 * tail_size_);
    ++tail_size_;
    ++length_;
    if (tail_size_ == 8) {
        absorb(tail_);
        tail_ = 0;
        tail_size_ = 0;
    }
}

void SipHasher::write(std::span<const std::byte> bytes) {
    std::size_t i = 0;
    // Fill the pending block first, then take whole blocks straight from the input.
    while (i < bytes.size() && tail_size_ != 0) {
        write_u8(static_cast<std::uint8_t>(bytes[i++]));
    }
    // The pending block is empty here unless the input has run out, so whole blocks cannot
    // overtake earlier bytes. Since i never passes the size, the subtraction cannot wrap.
    while (bytes.size() - i >= 8) {
        std::uint64_t block = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            // Assembling by shifts gives the same block on machines of either byte order.
            block |= static_cast<std::uint64_t>(bytes[i + k]) << (8 * k);
        }
        absorb(block);
        length_ += 8;
        i += 8;
    }
    while (i < bytes.size()) {
        write_u8(static_cast<std::uint8_t>(bytes[i++]));
    }
}

// Adds neither a length nor a terminator: "ab" then "c" hashes like "abc". A caller that needs the
// boundary must write one, as name_list_hash does.
void SipHasher::write(std::string_view bytes) {
    write(std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
}

void SipHasher::write_u64_le(std::uint64_t value) {
    std::array<std::byte, 8> bytes{};
    for (std::size_t k = 0; k < 8; ++k) {
        bytes[k] = static_cast<std::byte>(value >> (8 * k));
    }
    write(std::span<const std::byte>(bytes));
}

std::uint64_t SipHasher::finish() const {
    std::array<std::uint64_t, 4> v = v_;
    // The pending bytes fill at most the low 56 bits, leaving the top byte for the length modulo
    // 256. After 10 bytes, two are pending and the top byte is 0x0a. This block is mixed in even
    // when nothing is pending.
    const std::uint64_t last = ((length_ & 0xff) << 56) | tail_;
    v[3] ^= last;
    for (int i = 0; i < compression_rounds_; ++i) {
        round(v);
    }
    v[0] ^= last;
    v[2] ^= 0xff;
    for (int i = 0; i < finalization_rounds_; ++i) {
        round(v);
    }
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

std::uint64_t siphash(int compression_rounds, int finalization_rounds, std::uint64_t key0,
                      std::uint64_t key1, std::span<const std::byte> bytes) {
    SipHasher hasher(compression_rounds, finalization_rounds, key0, key1);
    hasher.write(bytes);
    return hasher.finish();
}

std::uint64_t siphash_2_4(std::uint64_t key0, std::uint64_t key1,
                          std::span<const std::byte> bytes) {
    return siphash(2, 4, key0, key1, bytes);
}

std::uint64_t siphash_1_3(std::uint64_t key0, std::uint64_t key1,
                          std::span<const std::byte> bytes) {
    return siphash(1, 3, key0, key1, bytes);
}

}  // namespace intake::runner
