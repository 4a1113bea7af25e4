#include "iff/byte_cursor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessilor;

namespace {

const std::vector<std::uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF};

} // namespace

TEST(ByteCursorTest, ReadsLowByteFirstAndNothingThatCrossesTheEnd) {
    // Each read is at an offset: 0 fits, a read ending at the last byte fits, one byte further
    // reads nothing, and an offset so large that offset + width wraps around reads nothing.
    struct Case {
        const char* name;
        int width; // 1, 2 or 4 bytes; -2 for the signed 16-bit read
        std::uint64_t at;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"byte at 0", 1, 0, 0x01},
        {"last byte", 1, 5, 0xFF},
        {"byte at the end", 1, 6, std::nullopt},
        {"u16 at 0", 2, 0, 0x0201},
        {"u16 ending at the end", 2, 4, 0xFFFE},
        {"u16 crossing the end", 2, 5, std::nullopt},
        {"i16 ending at the end", -2, 4, -2},
        {"i16 crossing the end", -2, 5, std::nullopt},
        {"u32 at 0", 4, 0, 0x04030201},
        {"u32 ending at the end", 4, 2, 0xFFFE0403},
        {"u32 crossing the end by one", 4, 3, std::nullopt},
        {"u32 far past the end", 4, 1000, std::nullopt},
        {"u32 where offset + 4 wraps", 4, UINT64_MAX - 1, std::nullopt},
        {"u16 where offset + 2 wraps", 2, UINT64_MAX, std::nullopt},
    };
    const ByteCursor cursor(kBytes);
    for (const Case& c : cases) {
        std::optional<std::int64_t> read;
        switch (c.width) {
        case 1:
            read = cursor.byteAt(c.at);
            break;
        case 2:
            read = cursor.u16le(c.at);
            break;
        case -2:
            read = cursor.i16le(c.at);
            break;
        default:
            read = cursor.u32le(c.at);
        }
        EXPECT_EQ(read, c.expected) << c.name;
    }
    EXPECT_EQ(ByteCursor({}).byteAt(0), std::nullopt);
}

TEST(ByteCursorTest, TakesMoveOnlyWhenTheyRead) {
    ByteCursor cursor(kBytes);
    EXPECT_EQ(cursor.takeByte(), 0x01);
    EXPECT_EQ(cursor.takeU16le(), 0x0302);
    EXPECT_EQ(cursor.position(), 3u);
    // Three bytes left: a 4-byte take fails and leaves the position where it was.
    EXPECT_EQ(cursor.takeU32le(), std::nullopt);
    EXPECT_EQ(cursor.position(), 3u);
    EXPECT_FALSE(cursor.skip(4));
    EXPECT_TRUE(cursor.skip(1));
    EXPECT_EQ(cursor.takeI16le(), -2);
    EXPECT_EQ(cursor.position(), 6u);
    EXPECT_EQ(cursor.takeByte(), std::nullopt);
    EXPECT_TRUE(cursor.skip(0));
    EXPECT_EQ(cursor.position(), 6u);
}

TEST(ByteCursorTest, WritersPutTheLowByteFirst) {
    std::vector<std::uint8_t> out;
    AppendLe16(out, 0x0201);
    AppendLe32(out, 0x06050403);
    StoreLe32(out.data() + 1, 0xAABBCCDD);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x01, 0xDD, 0xCC, 0xBB, 0xAA, 0x06}));
    // What is written reads back as the same value.
    EXPECT_EQ(ByteCursor(out).u32le(1), 0xAABBCCDDu);
}

TEST(ByteCursorTest, ReadsInItsOwnOrderAndStaysFailedOnceARunPassedTheEnd) {
    ByteCursor big(kBytes, ByteOrder::Big);
    EXPECT_EQ(big.u16(0), 0x0102);
    EXPECT_EQ(big.u32(0), 0x01020304u);
    EXPECT_EQ(big.i16(4), static_cast<std::int16_t>(0xFEFF));
    EXPECT_EQ(ByteCursor(kBytes).u16(0), 0x0201);

    // A run of sticky reads: the fields that fit are read, the one past the end gives 0, and the
    // cursor reports the failure once at the end even after a later read that fits.
    ByteCursor run(kBytes, ByteOrder::Big);
    EXPECT_EQ(run.readU32(), 0x01020304u);
    EXPECT_FALSE(run.failed());
    EXPECT_EQ(run.readU32(), 0u);
    EXPECT_TRUE(run.failed());
    EXPECT_EQ(run.position(), 4u);
    EXPECT_EQ(run.readU16(), 0xFEFF);
    EXPECT_TRUE(run.failed());

    ByteCursor spans(kBytes);
    EXPECT_EQ(spans.takeBytes(7), std::nullopt);
    EXPECT_TRUE(spans.failed());
    const auto two = spans.takeBytes(2);
    ASSERT_TRUE(two);
    EXPECT_EQ((*two)[1], 0x02);
    EXPECT_EQ(spans.bytesAt(UINT64_MAX, 1), std::nullopt);
}
