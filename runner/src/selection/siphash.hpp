#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace intake::runner {

// SipHash with a chosen number of compression rounds per 8-byte block and finalization
// rounds, keyed by 128 bits. Bytes may be fed in pieces; the result is the same as for
// the whole message at once.
class SipHasher {
public:
    SipHasher(int compression_rounds, int finalization_rounds, std::uint64_t key0 = 0,
              std::uint64_t key1 = 0);

    void write(std::span<const std::byte> bytes);
    void write(std::string_view bytes);
    void write_u8(std::uint8_t value);
    // The value as 8 bytes, least significant first.
    void write_u64_le(std::uint64_t value);

    // The hash of everything written so far; the hasher itself is left unchanged.
    std::uint64_t finish() const;

private:
    void absorb(std::uint64_t block);
    static void round(std::array<std::uint64_t, 4>& v);

    int compression_rounds_;
    int finalization_rounds_;
    std::array<std::uint64_t, 4> v_;
    std::uint64_t tail_ = 0;     // bytes of the incomplete block, little-endian
    std::size_t tail_size_ = 0;  // 0..7
    std::uint64_t length_ = 0;   // total bytes written, modulo 2^64
};

// One-shot forms; the key is key0 (bytes 0..7 little-endian) and key1 (bytes 8..15).
std::uint64_t siphash(int compression_rounds, int finalization_rounds, std::uint64_t key0,
                      std::uint64_t key1, std::span<const std::byte> bytes);
std::uint64_t siphash_2_4(std::uint64_t key0, std::uint64_t key1, std::span<const std::byte> bytes);
std::uint64_t siphash_1_3(std::uint64_t key0, std::uint64_t key1, std::span<const std::byte> bytes);

}  // namespace intake::runner
