// Importing a thumbnail: the new body is a bitmap of the old one's size and depth that the
// thumbnail reader reads back, every other chunk keeps its bytes, and a body that is no bitmap
// is refused with the archive untouched.

#include "viewers/thumbnail_import.h"

#include "viewers/thumbnail_bodies.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

Picture Pattern(int width, int height) {
    Picture picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.push_back(
                {static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 12), 90, 255});
    return picture;
}

Picture Solid(int width, int height, Rgba colour) {
    return {width, height, std::vector<Rgba>(static_cast<std::size_t>(width * height), colour)};
}

// A chunk's header and body as they lie in the file.
Bytes ChunkBytes(const Bytes& file, std::uint32_t offset) {
    const std::uint32_t size = ByteCursor(file).u32be(offset + 4).value();
    return Bytes(file.begin() + offset, file.begin() + offset + size);
}

struct Scanned {
    explicit Scanned(const std::string& path) {
        EXPECT_EQ(ScanArchive(path, catalog).value(), ScanOutcome::Scanned);
    }
    ChunkCatalog catalog;
};

// An object, then thumbnails of several depths (the last one no bitmap at all), then strings.
Bytes ThumbnailArchive() {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData().catalogId(7));
    Picture old = Pattern(30, 20);
    old.pixels[0] = {0, 128, 255, 255}; // the corner colour
    builder.addListedChunk("BMP_", 7, "eight", EncodeBitmap(old, 8), "eight");
    builder.addListedChunk("BMP_", 8, "four", EncodeBitmap(old, 4), "four");
    builder.addListedChunk("BMP_", 9, "true colour", EncodeBitmap(old, 24), "true colour");
    builder.addListedChunk("BMP_", 10, "no bitmap", Bytes{'h', 'e', 'l', 'l', 'o'}, "no bitmap");
    builder.addListedChunk("STR#", 200, "Strings", StringTableData({{1, "text", ""}}));
    return builder.build();
}

} // namespace

TEST(ThumbnailImportTest, TheNewBodyIsABitmapOfTheOldSizeAndDepthAndNothingElseChanges) {
    const Rgba corner{0, 128, 255, 255};
    const Rgba red{255, 0, 0, 255};
    for (const auto& [index, bitCount] : {std::pair{0, 8}, std::pair{1, 4}, std::pair{2, 24}}) {
        SCOPED_TRACE(bitCount);
        TempArchive archive(ThumbnailArchive());
        const Bytes before = archive.contents();
        const Scanned old(archive.path());
        ASSERT_TRUE(
            ImportThumbnail(archive.path(), old.catalog, index, Solid(50, 100, red), true).ok());

        const Scanned now(archive.path());
        Result<ThumbnailBody> body = ReadThumbnailBody(archive.path(), now.catalog, index);
        ASSERT_TRUE(body.ok());
        Result<Bitmap> read = DecodeBitmap(body.value());
        ASSERT_TRUE(read.ok()) << read.failure().reason;
        EXPECT_EQ(read->bitCount, bitCount);
        EXPECT_EQ(read->picture.width, 30);
        EXPECT_EQ(read->picture.height, 20);
        EXPECT_EQ(read->picture.at(0, 0), corner);
        EXPECT_EQ(read->picture.at(15, 10), red);

        // Every other chunk holds the same bytes, wherever it lies now.
        const Bytes after = archive.contents();
        for (const ChunkTable* table : {&old.catalog.objd, &old.catalog.bmp, &old.catalog.strs}) {
            const ChunkTable& moved = table == &old.catalog.objd  ? now.catalog.objd
                                      : table == &old.catalog.bmp ? now.catalog.bmp
                                                                  : now.catalog.strs;
            for (int i = 0; i < table->count; ++i) {
                if (table == &old.catalog.bmp && i == index)
                    continue;
                EXPECT_EQ(ChunkBytes(after, moved.entry(i)->offset),
                          ChunkBytes(before, table->entry(i)->offset));
            }
        }
        EXPECT_EQ(ReadFile(archive.path() + ".bak"), before);
    }
}

TEST(ThumbnailImportTest, ABodyThatIsNoBitmapIsRefusedWithTheArchiveUntouched) {
    TempArchive archive(ThumbnailArchive());
    const Bytes before = archive.contents();
    const Scanned old(archive.path());
    const Status imported = ImportThumbnail(archive.path(), old.catalog, 3, Solid(4, 4, {}), true);
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(imported.error(), ArchiveError::NotABitmap);
    const std::string said = DescribeImportFailure(imported.failure(), archive.path(), "no bitmap");
    EXPECT_NE(said.find("\"no bitmap\""), std::string::npos) << said;
    EXPECT_NE(said.find("not a bitmap Tessilor can read"), std::string::npos) << said;
    EXPECT_EQ(archive.contents(), before);
    EXPECT_FALSE(std::filesystem::exists(archive.path() + ".bak"));

    EXPECT_EQ(ImportThumbnail(archive.path(), old.catalog, 4, Solid(4, 4, {}), false).error(),
              ArchiveError::IndexOutsideTable);
}

// The new body's size is known from the old bitmap's headers: a thumbnail that declares more
// pixels than a chunk holds is refused with that size before a pixel is decoded or fitted (the
// bodies here hold the headers only, so a decode would fail with another reason).
TEST(ThumbnailImportTest, AnOldThumbnailTooLargeForItsChunkIsRefusedFromItsHeaders) {
    struct Case {
        std::int32_t width, height;
        std::uint16_t bitCount;
        std::uint64_t least; // headers, one palette colour at 8 bits or fewer, rows
    };
    for (const Case& c :
         {Case{4096, 4096, 8, 54 + 4 + 4096ull * 4096}, Case{200, 200, 24, 54 + 600ull * 200}}) {
        SCOPED_TRACE(c.bitCount);
        Bytes header{'B', 'M'};
        PutLe32(header, 0);
        PutLe32(header, 0);
        PutLe32(header, 54); // the pixels would follow the headers
        PutLe32(header, 40);
        PutLe32(header, static_cast<std::uint32_t>(c.width));
        PutLe32(header, static_cast<std::uint32_t>(c.height));
        PutLe16(header, 1);
        PutLe16(header, c.bitCount);
        header.resize(54, 0);
        ArchiveBuilder builder;
        builder.addListedChunk("OBJD", 128, "Chair", ObjectData().catalogId(7));
        builder.addListedChunk("BMP_", 7, "huge", header, "huge");
        TempArchive archive(builder.build());
        const Bytes before = archive.contents();
        const Scanned old(archive.path());
        const Status imported =
            ImportThumbnail(archive.path(), old.catalog, 0, Solid(8, 8, {}), true);
        ASSERT_FALSE(imported.ok());
        EXPECT_EQ(imported.error(), ArchiveError::NotABitmap);
        EXPECT_NE(imported.failure().reason.find("would take at least " + std::to_string(c.least) +
                                                 " bytes"),
                  std::string::npos)
            << imported.failure().reason;
        EXPECT_EQ(archive.contents(), before);
        EXPECT_FALSE(std::filesystem::exists(archive.path() + ".bak"));
    }
}
