#include "text/byte_buffer.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace intake::text
