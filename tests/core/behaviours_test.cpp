/*
 * Tests ReadBehaviour, which turns one BHAV chunk into its signed instruction count, two header
 * words as hex and one row of three hex cells per instruction. Each test writes an archive through
 * BehaviourArchive, scans it into a ChunkCatalog and then reads an entry by index. The read takes
 * the chunk's offset from that catalog, so the scan must come first. The cases cover hex grouping,
 * the 301-row cap, files that end early and the two failures.
 */
#include "viewers/behaviours.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

using Instruction = std::array<std::uint8_t, 12>;
using Row = std::array<std::string, 3>;

// Reads BHAV entry 0 of an archive holding the given bodies.
struct BehaviourArchive {
    // The scan runs once, on the full file. Later reads reuse this catalog even when the file's
    // bytes are rewritten.
    explicit BehaviourArchive(const std::vector<Bytes>& bodies) : file(Build(bodies)) {
        EXPECT_TRUE(ScanArchive(file.path(), catalog).ok());
    }
    static Bytes Build(const std::vector<Bytes>& bodies) {
        ArchiveBuilder builder;
        for (const Bytes& body : bodies)
            builder.addListedChunk("BHAV", 4096, "", body, "init");
        return builder.build();
    }
    Result<BehaviourListing> read(int index = 0) {
        return ReadBehaviour(file.path(), catalog, index);
    }
    TempArchive file;
    ChunkCatalog catalog;
};

// One 12-byte instruction shows as three cells of four bytes each, in two-byte groups: "0200
// FDFE", "0000 0100", "0A00 0000".
const Instruction kExample{0x02, 0x00, 0xFD, 0xFE, 0x00, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x00};

} // namespace

TEST(BehavioursTest, ShowsHeaderWordsAndInstructionsAsBytesInFileOrder) {
    struct Case {
        const char* name;
        Bytes body;
        std::int16_t count;
        std::string header6, header8;
        std::vector<Row> cells;
    };
    // A count of -1 is kept as signed in instructionCount and gives no rows.
    Bytes negative = BehaviourData(-1, 0x0500, 0x0001, {kExample});
    const Case cases[] = {
        {"one instruction",
         BehaviourData(1, 0x0500, 0x0001, {kExample}),
         1,
         "0500",
         "0001",
         {{"0200 FDFE", "0000 0100", "0A00 0000"}}},
        {"no instructions", BehaviourData(0, 0xABCD, 0x00FF, {}), 0, "ABCD", "00FF", {}},
        // The count, not the chunk's size, says how many rows are read: here the row is the map
        // chunk's header that follows (type, size 118, ID and flags).
        {"count past the chunk",
         BehaviourData(1, 0, 0, {}),
         1,
         "0000",
         "0000",
         {{"7273 6D70", "0000 0076", "0000 0000"}}},
        {"top bit set", negative, -1, "0500", "0001", {}},
    };
    for (const Case& c : cases) {
        BehaviourArchive archive({c.body});
        auto listing = archive.read();
        ASSERT_TRUE(listing.ok()) << c.name;
        EXPECT_EQ(listing->instructionCount, c.count) << c.name;
        EXPECT_EQ(listing->header6Hex, c.header6) << c.name;
        EXPECT_EQ(listing->header8Hex, c.header8) << c.name;
        EXPECT_EQ(listing->cells, c.cells) << c.name;
    }
}

TEST(BehavioursTest, HexCellsGroupTwoBytes) {
    const std::uint8_t bytes[] = {0x00, 0x0F, 0xA0, 0xFF};
    EXPECT_EQ(HexCell(bytes, 4), "000F A0FF");
    EXPECT_EQ(HexCell(bytes, 2), "000F");
}

TEST(BehavioursTest, RowsStopAtThreeHundredAndOneAndAtTheEndOfTheFile) {
    // All 400 instructions are present, yet only 301 rows are listed.
    BehaviourArchive crowded({BehaviourData(400, 0, 0, std::vector<Instruction>(400, kExample))});
    auto listing = crowded.read();
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing->instructionCount, 400);
    EXPECT_EQ(listing->cells.size(), 301u);

    // 32767 instructions claimed, the file ends long before: only whole instructions are shown.
    const Bytes whole = BehaviourArchive::Build({BehaviourData(32767, 0x0102, 0x0304, {kExample})});
    // The catalog comes from the full file, so the chunk offset stays fixed while each loop pass
    // shortens the file.
    BehaviourArchive archive({BehaviourData(32767, 0x0102, 0x0304, {kExample})});
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        WriteFile(archive.file.path(),
                  Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        listing = archive.read();
        ASSERT_TRUE(listing.ok());
        const std::uint64_t chunk = archive.catalog.bhav.entries[0].offset;
        // Rows start 88 bytes into the chunk, and only whole 12-byte rows count. For example, a
        // length of chunk + 100 gives (100 - 88) / 12 = 1 row.
        const std::size_t wholeRows = length < chunk + 88 ? 0 : (length - chunk - 88) / 12;
        EXPECT_EQ(listing->cells.size(), std::min<std::size_t>(wholeRows, 301)) << length;
        // The header words need the file to reach chunk + 84. A shorter file leaves them empty but
        // still succeeds.
        EXPECT_EQ(listing->header6Hex.empty(), length < chunk + 84) << length;
    }
}

TEST(BehavioursTest, FailsOnlyForAMissingFileOrEntry) {
    BehaviourArchive archive({BehaviourData(0, 0, 0, {})});
    // The table holds one entry, so index 1 is outside it. A missing path fails with CannotOpen
    // before the catalog is used.
    EXPECT_EQ(archive.read(1).error(), ArchiveError::IndexOutsideTable);
    EXPECT_EQ(ReadBehaviour("/nonexistent/a.iff", archive.catalog, 0).error(),
              ArchiveError::CannotOpen);
}
