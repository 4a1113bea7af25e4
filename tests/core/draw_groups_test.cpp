/*
 * Checks ReadDrawGroup on archives holding one DGRP chunk. A listing gives the signed 16-bit row
 * count as stored, together with rows of eight signed 16-bit words; no rows are read for a count
 * of zero or below, and reading stops at 301 rows or at the last whole row before the file ends.
 * DrawGroupArchive builds and scans its archive once, and read passes that path and catalog, so
 * the catalog must describe the file being read.
 */
#include "viewers/draw_groups.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

using Row = std::array<std::int16_t, 8>;

struct DrawGroupArchive {
    explicit DrawGroupArchive(const Bytes& body) : file(Build(body)) {
        EXPECT_TRUE(ScanArchive(file.path(), catalog).ok());
    }
    static Bytes Build(const Bytes& body) {
        ArchiveBuilder builder;
        builder.addListedChunk("DGRP", 100, "", body, "draw");
        return builder.build();
    }
    Result<DrawGroupListing> read(int index = 0) {
        return ReadDrawGroup(file.path(), catalog, index);
    }
    TempArchive file;
    ChunkCatalog catalog;
};

} // namespace

TEST(DrawGroupsTest, ReadsRowsOfEightSignedWords) {
    struct Case {
        const char* name;
        Bytes body;
        std::int16_t count;
        std::vector<Row> rows;
    };
    // Row words are little-endian: 01 00 is 1, FF FF is −1, 00 80 is −32768 and FF 7F is 32767.
    // Eight zero bytes then finish the 16-byte row.
    Bytes example = DrawGroupData(1, {});
    for (const int byte : {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F})
        example.push_back(static_cast<std::uint8_t>(byte));
    example.resize(example.size() + 8, 0);
    const Case cases[] = {
        {"signed words", example, 1, {{1, -1, -32768, 32767, 0, 0, 0, 0}}},
        {"two rows",
         DrawGroupData(2, {{1, 2, 3, 4, 5, 6, 7, 8}, {-8, -7, -6, -5, -4, -3, -2, -1}}),
         2,
         {{1, 2, 3, 4, 5, 6, 7, 8}, {-8, -7, -6, -5, -4, -3, -2, -1}}},
        {"no rows", DrawGroupData(0, {{1, 2, 3, 4, 5, 6, 7, 8}}), 0, {}},
        {"top bit set", DrawGroupData(-32768, {{1, 2, 3, 4, 5, 6, 7, 8}}), -32768, {}},
    };
    for (const Case& c : cases) {
        DrawGroupArchive archive(c.body);
        auto listing = archive.read();
        ASSERT_TRUE(listing.ok()) << c.name;
        EXPECT_EQ(listing->rowCount, c.count) << c.name;
        EXPECT_EQ(listing->rows, c.rows) << c.name;
    }
}

TEST(DrawGroupsTest, RowsStopAtThreeHundredAndOneAndAtTheEndOfTheFile) {
    DrawGroupArchive crowded(
        DrawGroupData(1000, std::vector<Row>(1000, Row{1, 1, 1, 1, 1, 1, 1, 1})));
    auto listing = crowded.read();
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing->rowCount, 1000);
    EXPECT_EQ(listing->rows.size(), 301u);

    const Bytes whole =
        DrawGroupArchive::Build(DrawGroupData(32767, {Row{9, 9, 9, 9, 9, 9, 9, 9}}));
    // The file is rewritten with each prefix of `whole`, while the catalog keeps the chunk offset
    // taken from the full file.
    DrawGroupArchive archive(DrawGroupData(32767, {Row{9, 9, 9, 9, 9, 9, 9, 9}}));
    const std::uint64_t chunk = archive.catalog.dgrp.entries[0].offset;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        WriteFile(archive.file.path(),
                  Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        listing = archive.read();
        ASSERT_TRUE(listing.ok());
        // The count needs 80 bytes past the chunk's start. Rows then follow in 16-byte steps,
        // counted to the file's end rather than the chunk's: with the chunk at 64, a 175-byte file
        // holds (175 − 64 − 80) / 16 = 1 whole row.
        EXPECT_EQ(listing->rowCount, length < chunk + 80 ? 0 : 32767) << length;
        const std::size_t wholeRows = length < chunk + 80 ? 0 : (length - chunk - 80) / 16;
        EXPECT_EQ(listing->rows.size(), std::min<std::size_t>(wholeRows, 301)) << length;
    }
}

TEST(DrawGroupsTest, FailsOnlyForAMissingFileOrEntry) {
    DrawGroupArchive archive(DrawGroupData(0, {}));
    EXPECT_EQ(archive.read(-1).error(), ArchiveError::IndexOutsideTable);
    EXPECT_EQ(ReadDrawGroup("/nonexistent/a.iff", archive.catalog, 0).error(),
              ArchiveError::CannotOpen);
}
