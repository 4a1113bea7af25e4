/*
 * Tests how thumbnail bodies are cut from BMP_ chunks and measured before decoding. Each archive
 * is built with ArchiveBuilder, written to a TempArchive and scanned into a ChunkCatalog. Reads
 * then pick an entry by its catalog index. A body starts 76 bytes into its chunk, and its length
 * comes from the low 16 bits of the chunk's size field. Truncated files give whatever bytes remain
 * rather than an error. Picture dimensions are read from the bitmap header alone, and
 * ThumbnailFitsBound checks them against a 1024-pixel limit.
 */
#include "viewers/thumbnail_bodies.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// Byte i holds i * 7 mod 256 (byte 40 holds 24), so a body copied from the wrong offset shows as a
// mismatch.
Bytes Counting(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

// The catalog is default-constructed before the constructor body runs, and the scan then fills its
// bmp entries with the offsets every read relies on.
struct BitmapArchive {
    explicit BitmapArchive(const Bytes& bytes) : file(bytes) {
        EXPECT_TRUE(ScanArchive(file.path(), catalog).ok());
    }
    TempArchive file;
    ChunkCatalog catalog;
};

// One BMP_ chunk with `data` and the given size field.
Bytes OneBitmap(const Bytes& data, std::uint32_t sizeField) {
    ArchiveBuilder builder;
    // The size field is passed apart from the data so that the header can claim a length the data
    // does not have.
    const std::uint32_t chunk = builder.addChunk("BMP_", 1, "", data, sizeField);
    builder.listEntry("BMP_", {chunk, 1, "thumb", true});
    return builder.build();
}

} // namespace

TEST(ThumbnailBodiesTest, TheBodyIsTheLowHalfOfTheSizeLessTheHeader) {
    struct Case {
        const char* name;
        std::size_t dataLength;
        std::uint32_t sizeField;
        std::size_t bodyLength;
    };
    // 0x104C is 4172, and 4172 - 76 gives 4096. A field of 75 gives -1, and 0 gives -76; both come
    // back as an empty body.
    const Case cases[] = {
        {"size 00 00 10 4C", 5000, 0x104C, 4096},
        {"only the low half counts", 5000, 0x0001104C, 4096},
        {"exactly the header", 10, 76, 0},
        {"below the header", 10, 75, 0},
        {"zero", 10, 0, 0},
        // The rest of the file after the data (the map) is copied too, up to the end of the file.
        {"past the end of the file", 100, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        const Bytes data = Counting(c.dataLength);
        const Bytes archive = OneBitmap(data, c.sizeField);
        BitmapArchive file(archive);
        auto body = ReadThumbnailBody(file.file.path(), file.catalog, 0);
        ASSERT_TRUE(body.ok()) << c.name;
        // The body is compared byte for byte with the archive from 76 bytes past the chunk offset
        // the scan recorded.
        const std::size_t start = file.catalog.bmp.entries[0].offset + 76;
        // For 0xFFFF the claimed 65459 bytes run past the file, so the expected length is whatever
        // the file holds after the start.
        const std::size_t expected = c.sizeField == 0xFFFF ? archive.size() - start : c.bodyLength;
        ASSERT_EQ(body->size(), expected) << c.name;
        EXPECT_TRUE(
            std::equal(body->begin(), body->end(), archive.begin() + static_cast<long>(start)))
            << c.name;
    }
    // The length helper itself is not clamped; the negative result is left for the readers to
    // treat as empty.
    EXPECT_EQ(ThumbnailBodyLength(0x104C), 4096);
    EXPECT_EQ(ThumbnailBodyLength(0), -76);
}

// Chunks go in with IDs 3, 1, 2; the bodies must come back in that table order, not sorted by ID.
TEST(ThumbnailBodiesTest, EveryBodyInTableOrderWithTheArchiveOpenedOnce) {
    ArchiveBuilder builder;
    builder.addListedChunk("BMP_", 3, "", Counting(30), "c");
    builder.addListedChunk("BMP_", 1, "", Counting(10), "a");
    builder.addListedChunk("BMP_", 2, "", Counting(20), "b");
    BitmapArchive archive(builder.build());
    auto bodies = ReadThumbnailBodies(archive.file.path(), archive.catalog);
    ASSERT_TRUE(bodies.ok());
    ASSERT_EQ(bodies->size(), 3u);
    EXPECT_EQ(bodies.value()[0], Counting(30));
    EXPECT_EQ(bodies.value()[1], Counting(10));
    EXPECT_EQ(bodies.value()[2], Counting(20));

    // With no BMP_ entry the archive is not opened at all.
    ChunkCatalog empty;
    // An empty catalog succeeds even for a missing path, while the filled catalog with the same
    // path reports CannotOpen.
    auto none = ReadThumbnailBodies("/nonexistent/a.iff", empty);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(ReadThumbnailBodies("/nonexistent/a.iff", archive.catalog).error(),
              ArchiveError::CannotOpen);
    // Index 3 is one past the three entries.
    EXPECT_EQ(ReadThumbnailBody(archive.file.path(), archive.catalog, 3).error(),
              ArchiveError::IndexOutsideTable);
}

TEST(ThumbnailBodiesTest, ATruncatedArchiveGivesTheBytesItStillHolds) {
    ArchiveBuilder builder;
    builder.addListedChunk("BMP_", 1, "", Counting(300), "a");
    const Bytes whole = builder.build();
    BitmapArchive archive(whole);
    const std::size_t chunk = archive.catalog.bmp.entries[0].offset;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        WriteFile(archive.file.path(),
                  Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        auto bodies = ReadThumbnailBodies(archive.file.path(), archive.catalog);
        ASSERT_TRUE(bodies.ok());
        // A file ending before chunk + 76 holds no body bytes; for example, a length of chunk +
        // 100 holds 24.
        const std::size_t held = length < chunk + 8 || length < chunk + 76
                                     ? 0
                                     : std::min<std::size_t>(300, length - chunk - 76);
        EXPECT_EQ(bodies.value()[0].size(), held) << length;
    }
}

namespace {

Rgb Grey(int, int) {
    return {128, 128, 128};
}

// A bitmap file of the oldest kind: a 12-byte info header with 16-bit width and height.
Bytes CoreHeaderBitmap(std::uint16_t width, std::uint16_t height) {
    // File size and pixel offset are both 26, which is 14 + 12: the header ends the file, with no
    // pixels behind it.
    Bytes out;
    PutText(out, "BM");
    PutLe32(out, 26);
    PutLe32(out, 0);
    PutLe32(out, 26);
    PutLe32(out, 12);
    PutLe16(out, width);
    PutLe16(out, height);
    PutLe16(out, 1);
    PutLe16(out, 24);
    return out;
}

Bytes Cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

} // namespace

TEST(ThumbnailBodiesTest, APictureIsMeasuredFromItsHeaderAndBoundBeforeDecoding) {
    struct Case {
        const char* name;
        Bytes body;
        std::optional<std::pair<std::int64_t, std::int64_t>> dimensions;
        bool fits;
    };
    // Negative heights mean rows stored top down, and the bound applies to their magnitude. 5792
    // squared times 4 bytes is about 134 MB, while that body stays under 1100 bytes. The two cut
    // cases stop inside the height field of each header kind.
    const Case cases[] = {
        {"uncompressed", BitmapFile(20, 10, Grey), {{20, 10}}, true},
        {"12-byte header", CoreHeaderBitmap(33, 7), {{33, 7}}, true},
        {"12-byte header past the bound", CoreHeaderBitmap(1025, 7), {{1025, 7}}, false},
        {"rows top down", RunLengthBitmap(16, -16), {{16, -16}}, true},
        {"at the bound", RunLengthBitmap(1024, 1024), {{1024, 1024}}, true},
        {"one column past the bound", RunLengthBitmap(1025, 1), {{1025, 1}}, false},
        {"one row past the bound", RunLengthBitmap(1, 1025), {{1, 1025}}, false},
        {"top down past the bound", RunLengthBitmap(1, -1025), {{1, -1025}}, false},
        {"1 KB claiming 134 MB", RunLengthBitmap(5792, 5792), {{5792, 5792}}, false},
        {"no width", RunLengthBitmap(0, 10), {{0, 10}}, false},
        {"negative width", RunLengthBitmap(-10, 10), {{-10, 10}}, false},
        {"the lowest height", RunLengthBitmap(10, INT32_MIN), {{10, INT32_MIN}}, false},
        {"not a bitmap", Bytes{'h', 'e', 'l', 'l', 'o'}, std::nullopt, false},
        {"empty", Bytes{}, std::nullopt, false},
        {"ends inside the height", Cut(BitmapFile(20, 10, Grey), 25), std::nullopt, false},
        {"ends inside the 12-byte header", Cut(CoreHeaderBitmap(3, 3), 21), std::nullopt, false},
        {"header size below 12",
         [] {
             Bytes body = BitmapFile(20, 10, Grey);
             // Offset 14 is the info header's size, and 11 is below the 12-byte core header.
             body[14] = 11;
             return body;
         }(),
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        const std::optional<ThumbnailDimensions> read = ReadThumbnailDimensions(c.body);
        ASSERT_EQ(read.has_value(), c.dimensions.has_value()) << c.name;
        if (read) {
            EXPECT_EQ(read->width, c.dimensions->first) << c.name;
            EXPECT_EQ(read->height, c.dimensions->second) << c.name;
        }
        EXPECT_EQ(ThumbnailFitsBound(c.body), c.fits) << c.name;
    }
    EXPECT_LT(RunLengthBitmap(5792, 5792).size(), 1100u);
}
