/*
 * Tests the SipHash functions against published vectors, a second implementation and values
 * computed elsewhere. The one-shot functions get messages of many lengths, since the handling of
 * the last partial block depends on the length. The hasher tests then feed the same bytes in
 * pieces or as typed values and expect the one-shot result, so an error shared by both would have
 * to show in the earlier tests.
 */
#include "selection/siphash.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace intake::runner {
namespace {

// Produces 00 01 02 and so on. Each byte differs from its neighbours, so a misplaced or swapped
// byte changes the message.
std::vector<std::byte> counting_bytes(std::size_t length) {
    std::vector<std::byte> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::byte>(i);
    }
    return bytes;
}

// The key 00 01 .. 0f of the published vectors, as two little-endian words.
constexpr std::uint64_t counting_key0 = 0x0706050403020100ULL;
constexpr std::uint64_t counting_key1 = 0x0f0e0d0c0b0a0908ULL;

// A second implementation written straight from the algorithm's description, on purpose
// in another shape than the one under test: the message is padded whole first, then
// processed block by block.
std::uint64_t reference_siphash(int c, int d, std::uint64_t k0, std::uint64_t k1,
                                const std::vector<std::byte>& message) {
    // The count must lie between 1 and 63, because shifting a 64-bit value by 64 is undefined; the
    // rounds use 13 to 32.
    auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    std::uint64_t v0 = k0 ^ 0x736f6d6570736575ULL;
    std::uint64_t v1 = k1 ^ 0x646f72616e646f6dULL;
    std::uint64_t v2 = k0 ^ 0x6c7967656e657261ULL;
    std::uint64_t v3 = k1 ^ 0x7465646279746573ULL;
    // The steps are joined by commas and run from left to right, each using values the earlier
    // ones have just changed, so they cannot be reordered freely.
    auto sip_round = [&] {
        v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
        v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
        v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
        v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
    };
    std::vector<std::uint8_t> padded;
    for (std::byte b : message) {
        padded.push_back(static_cast<std::uint8_t>(b));
    }
    // Leaves room for one byte in the last block. A 7-byte message gets no zeros and fills one
    // block with its length byte; an 8-byte message gets seven zeros and needs a second block.
    while (padded.size() % 8 != 7) {
        padded.push_back(0);
    }
    // Only the low byte of the length is stored, and it ends up as the top byte of the final word.
    padded.push_back(static_cast<std::uint8_t>(message.size() % 256));
    for (std::size_t at = 0; at < padded.size(); at += 8) {
        std::uint64_t m = 0;
        // Goes from the last byte to the first so that the first ends up lowest: bytes 00 to 07
        // become 0x0706050403020100 on any machine.
        for (int k = 7; k >= 0; --k) {
            m = (m << 8) | padded[at + k];
        }
        // The word enters v3 before the rounds and v0 after them; both steps must use the same
        // word.
        v3 ^= m;
        for (int r = 0; r < c; ++r) {
            sip_round();
        }
        v0 ^= m;
    }
    v2 ^= 0xff;
    for (int r = 0; r < d; ++r) {
        sip_round();
    }
    return v0 ^ v1 ^ v2 ^ v3;
}

TEST(SipHash24, MatchesPublishedVectors) {
    // From the reference vectors: key 00..0f, message 00 01 .. of the given length.
    struct Vector {
        std::size_t length;
        std::uint64_t hash;
    };
    // The lengths include an empty message and those on either side of a block boundary: 7, 8 and
    // 9, as well as 15 and 63, where the length byte completes a block.
    const Vector vectors[] = {
        {0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL},  {2, 0x0d6c8009d9a94f5aULL},
        {3, 0x85676696d7fb7e2dULL}, {7, 0xab0200f58b01d137ULL},  {8, 0x93f5f5799a932462ULL},
        {9, 0x9e0082df0ba9e4b0ULL}, {15, 0xa129ca6149be45e5ULL}, {63, 0x958a324ceb064572ULL},
    };
    for (const auto& vector : vectors) {
        EXPECT_EQ(siphash_2_4(counting_key0, counting_key1, counting_bytes(vector.length)),
                  vector.hash)
            << "length " << vector.length;
    }
}

TEST(SipHash13, AgreesWithReferenceImplementation) {
    const std::uint64_t keys[][2] = {
        {0, 0}, {counting_key0, counting_key1}, {0xffffffffffffffffULL, 0x0123456789abcdefULL}};
    for (const auto& key : keys) {
        // Lengths 0 to 40 cover every remainder modulo 8, with up to five full blocks before it.
        for (std::size_t length = 0; length <= 40; ++length) {
            const auto message = counting_bytes(length);
            EXPECT_EQ(siphash_1_3(key[0], key[1], message),
                      reference_siphash(1, 3, key[0], key[1], message))
                << "length " << length << " key0 " << key[0];
        }
    }
}

TEST(SipHash13, ZeroKeyValuesComputedElsewhere) {
    // Obtained from an unrelated SipHash-1-3 implementation with the all-zero key.
    EXPECT_EQ(siphash_1_3(0, 0, counting_bytes(15)), 0xf30eb725bb91c9eaULL);
    EXPECT_EQ(siphash_1_3(0, 0, counting_bytes(8)), 0xead411e67ebe2eeaULL);
}

TEST(SipHash, RoundCountsAreHonoured) {
    const auto message = counting_bytes(21);
    for (int c = 1; c <= 3; ++c) {
        for (int d = 1; d <= 5; ++d) {
            EXPECT_EQ(siphash(c, d, counting_key0, counting_key1, message),
                      reference_siphash(c, d, counting_key0, counting_key1, message))
                << c << "-" << d;
        }
    }
    // Shows that the two named variants really use different round counts.
    EXPECT_NE(siphash_1_3(0, 0, message), siphash_2_4(0, 0, message));
}

TEST(SipHasher, PiecewiseWritesEqualOneShot) {
    const auto message = counting_bytes(37);
    const std::uint64_t whole = siphash_2_4(counting_key0, counting_key1, message);
    const std::span<const std::byte> all(message);
    // Cuts the 37 bytes at two points, with empty pieces included. With first 3 and second 9 the
    // pieces are 3, 6 and 28 bytes, so the hasher must carry an unfinished block from one write to
    // the next.
    for (std::size_t first = 0; first <= message.size(); ++first) {
        for (std::size_t second = first; second <= message.size(); second += 3) {
            SipHasher hasher(2, 4, counting_key0, counting_key1);
            hasher.write(all.subspan(0, first));
            hasher.write(all.subspan(first, second - first));
            hasher.write(all.subspan(second));
            ASSERT_EQ(hasher.finish(), whole) << first << " " << second;
        }
    }
}

TEST(SipHasher, TypedWritesAreLittleEndianBytes) {
    SipHasher typed(1, 3);
    // Adds bytes 00 to 07, lowest first; the next two writes add 08 and then 09 0a, making the 11
    // counting bytes.
    typed.write_u64_le(0x0706050403020100ULL);
    typed.write_u8(0x08);
    // Contributes just its two characters. A terminator or length prefix would change the hash and
    // break the comparison.
    typed.write("\x09\x0a");
    EXPECT_EQ(typed.finish(), siphash_1_3(0, 0, counting_bytes(11)));
    // finish leaves the hasher usable.
    EXPECT_EQ(typed.finish(), siphash_1_3(0, 0, counting_bytes(11)));
}

}  // namespace
}  // namespace intake::runner
