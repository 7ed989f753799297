#include "text/byte_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

namespace intake::text {
namespace {

TEST(ByteBuffer, GrowsGeometricallyAndKeepsEveryByte) {
    ByteBuffer buffer;
    std::string expected;
    std::size_t growths = 0;
    std::size_t capacity = buffer.capacity();
    // Pieces of every size from 1 to 64 KiB, the way reads of a pipe come.
    for (std::size_t i = 0; expected.size() < (std::size_t{4} << 20); ++i) {
        const std::string piece((i * 7919) % (64 * 1024) + 1, static_cast<char>('a' + i % 26));
        buffer.append(piece);
        expected += piece;
        if (buffer.capacity() != capacity) {
            ++growths;
            capacity = buffer.capacity();
        }
        ASSERT_EQ(buffer.size(), expected.size());
    }
    EXPECT_TRUE(buffer.view() == expected);
    // 64 KiB doubled up to 4 MiB and a little past: a handful of blocks, not one per piece.
    EXPECT_LE(growths, 8u);
    EXPECT_GE(buffer.capacity(), buffer.size());
}

TEST(ByteBuffer, MovesItsBlockAndNeverCopiesIt) {
    ByteBuffer first;
    first.append("captured bytes");
    const char* const block = first.data();

    ByteBuffer second(std::move(first));
    EXPECT_EQ(second.data(), block);
    EXPECT_EQ(second.view(), "captured bytes");
    EXPECT_EQ(first.data(), nullptr);
    EXPECT_EQ(first.capacity(), 0u);
    EXPECT_TRUE(first.empty());

    ByteBuffer third;
    third.append("replaced and given back");
    third = std::move(second);
    EXPECT_EQ(third.data(), block);
    EXPECT_EQ(third.view(), "captured bytes");

    third.reset();
    EXPECT_EQ(third.data(), nullptr);
    EXPECT_TRUE(third.view().empty());
    third.append("again");
    EXPECT_EQ(third.view(), "again");
}

// Random edits at both ends against a string that receives the same ones.
TEST(ByteBuffer, EditsAtBothEndsKeepTheBytesInOrder) {
    std::mt19937 random(20240601);
    ByteBuffer buffer;
    std::string expected;
    for (int step = 0; step < 2000; ++step) {
        const std::string piece(random() % 300, static_cast<char>('a' + step % 26));
        switch (random() % 6) {
            case 0:
            case 1:
                buffer.append(piece);
                expected += piece;
                break;
            case 2:
                buffer.prepend(piece);
                expected.insert(0, piece);
                break;
            case 3: {
                const std::string tail(random() % 50, '!');
                buffer.surround(piece, tail);
                expected = piece + expected + tail;
                break;
            }
            case 4: {
                const std::size_t keep = expected.empty() ? 0 : random() % expected.size();
                buffer.truncate(keep);
                expected.resize(keep);
                break;
            }
            default:
                buffer.shrink_to_fit();
                break;
        }
        ASSERT_TRUE(buffer.view() == expected) << "after step " << step;
    }
}

// A failure message is made around a tool's output, then a notice around the message: the
// output is moved once, for the first head, and its block grows only by what was added.
TEST(ByteBuffer, HeadsAndTailsMoveALargeOutputOnceAndGrowItsBlockExactly) {
    ByteBuffer buffer;
    buffer.resize(std::size_t{1} << 20);
    std::string expected(std::size_t{1} << 20, '.');
    std::fill_n(buffer.data(), buffer.size(), '.');
    ASSERT_EQ(buffer.capacity(), buffer.size());

    buffer.prepend("message: ");
    expected.insert(0, "message: ");
    EXPECT_EQ(buffer.capacity(), buffer.size()) << "grown past what the head needs";
    const char* const moved_once = buffer.data();

    buffer.prepend("notice head\n");
    EXPECT_EQ(buffer.data(), moved_once - 12) << "the second head moved the bytes";
    buffer.surround("", "\nnotice tail\n");
    expected = "notice head\n" + expected + "\nnotice tail\n";
    EXPECT_EQ(buffer.capacity(), buffer.size());
    EXPECT_TRUE(buffer.view() == expected);

    // Given back to its size, the block keeps the bytes where they are.
    buffer.append("x");
    const std::size_t grown = buffer.capacity();
    buffer.shrink_to_fit();
    EXPECT_LT(buffer.capacity(), grown);
    EXPECT_EQ(buffer.capacity(), buffer.size());
    EXPECT_TRUE(buffer.view() == expected + "x");
}

TEST(ByteBuffer, AHeadOnAnEmptyBufferTakesABlockOfItsSize) {
    ByteBuffer buffer;
    buffer.surround("head", "");
    EXPECT_EQ(buffer.view(), "head");
    EXPECT_EQ(buffer.capacity(), 4u);
    const ByteBuffer copied(std::string_view("copied"));
    EXPECT_EQ(copied.view(), "copied");
    EXPECT_EQ(copied.capacity(), 6u);
    EXPECT_EQ(ByteBuffer(std::string_view()).data(), nullptr);
}

}  // namespace
}  // namespace intake::text
