/*
 * Tests ScanArchive, which opens an archive, checks its signature and resource map and fills a
 * ChunkCatalog, returning a ScanOutcome or an ArchiveError. It also tests the message MessageFor
 * gives for each outcome. The catalog is cleared on rejection and on a failed open, so several
 * cases seed it with stale values first. Codes are matched in reversed form at any byte of the
 * map, within a span taken from the map's size field. The byte after the last match of a code
 * becomes its list position, and that record's entries fill the table.
 */
#include "iff/ParseIFF.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// An error is recorded as a failure and mapped to NotAnArchive only so the case can go on. Cases
// that test errors call ScanArchive directly.
ScanOutcome Scan(const Bytes& bytes, ChunkCatalog& catalog) {
    TempArchive archive(bytes);
    auto outcome = ScanArchive(archive.path(), catalog);
    EXPECT_TRUE(outcome.ok());
    return outcome.ok() ? outcome.value() : ScanOutcome::NotAnArchive;
}

// An archive with one object listed, so that a successful scan leaves something behind.
ArchiveBuilder OneObject() {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData());
    return builder;
}

} // namespace

TEST(ScanArchiveTest, RejectsBrokenHeadersAndMapsWithTheirOutcome) {
    // SIZE_MAX marks a case that keeps every byte.
    constexpr std::size_t kWhole = SIZE_MAX;
    struct Case {
        const char* name;
        void (*fault)(ArchiveBuilder&);
        std::size_t cutTo; // the archive's bytes are cut to this length
        ScanOutcome expected;
    };
    const auto none = [](ArchiveBuilder&) {};
    // The map type check tells case apart, so RSMP is refused. A cut to 62 bytes gives
    // NoResourceMap, while 7 bytes is too short for the signature and gives NotAnArchive.
    const Case cases[] = {
        {"lower-case signature", [](ArchiveBuilder& b) { b.setSignature("iff file"); }, kWhole,
         ScanOutcome::NotAnArchive},
        {"shorter than the signature", none, 7, ScanOutcome::NotAnArchive},
        {"empty file", none, 0, ScanOutcome::NotAnArchive},
        {"map offset at an OBJD chunk", [](ArchiveBuilder& b) { b.setMapOffset(64); }, kWhole,
         ScanOutcome::NoResourceMap},
        {"map in upper case", [](ArchiveBuilder& b) { b.setMapType("RSMP"); }, kWhole,
         ScanOutcome::NoResourceMap},
        {"map offset past the end", [](ArchiveBuilder& b) { b.setMapOffset(0xFFFFFFF0); }, kWhole,
         ScanOutcome::NoResourceMap},
        {"header cut before the map offset", none, 62, ScanOutcome::NoResourceMap},
    };
    for (const Case& c : cases) {
        ArchiveBuilder builder = OneObject();
        c.fault(builder);
        Bytes bytes = builder.build();
        if (c.cutTo != kWhole)
            bytes.resize(c.cutTo);
        ChunkCatalog catalog;
        // Every outcome here, including rejection, must reset these stale values.
        catalog.objd.count = 9; // left over from an earlier archive
        catalog.listPosition[0] = 1234;
        EXPECT_EQ(Scan(bytes, catalog), c.expected) << c.name;
        EXPECT_EQ(catalog.objd.count, 0) << c.name;
        EXPECT_FALSE(catalog.objd.listed) << c.name;
        EXPECT_EQ(catalog.listPosition[0], 0u) << c.name;
    }
}

TEST(ScanArchiveTest, OutcomeMessagesAndTitles) {
    // The NoResourceMap text breaks its lines with CR LF pairs, and Scanned has no message at all.
    EXPECT_EQ(MessageFor(ScanOutcome::NotAnArchive)->text, "Not a Valid IFF");
    EXPECT_EQ(MessageFor(ScanOutcome::NotAnArchive)->title, "Tessilor");
    EXPECT_EQ(MessageFor(ScanOutcome::NoResourceMap)->text,
              "Future versions will support objects\r\nwithout a Resource Map, however\r\n"
              "this version requires one.");
    EXPECT_EQ(MessageFor(ScanOutcome::NoResourceMap)->title, "No Resource Map!");
    EXPECT_FALSE(MessageFor(ScanOutcome::Scanned).has_value());
}

TEST(ScanArchiveTest, AFileThatCannotBeOpenedLeavesTheCatalogEmpty) {
    ChunkCatalog catalog;
    catalog.bhav.count = 3;
    // A failed open is an ArchiveError rather than a ScanOutcome, yet the count set to 3
    // beforehand is still cleared.
    auto outcome = ScanArchive("/nonexistent/archive.iff", catalog);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), ArchiveError::CannotOpen);
    EXPECT_EQ(catalog.bhav.count, 0);
}

TEST(ScanArchiveTest, MapWithoutKnownCodesIsScannedAndEmpty) {
    ArchiveBuilder builder;
    // A record with an unknown code still gives Scanned, and every list position stays 0.
    builder.appendMapBytes({'X', 'X', 'X', 'X', 1, 0, 0, 0});
    ChunkCatalog catalog;
    EXPECT_EQ(Scan(builder.build(), catalog), ScanOutcome::Scanned);
    for (std::uint64_t position : catalog.listPosition)
        EXPECT_EQ(position, 0u);
}

TEST(ScanArchiveTest, ListPositionIsTheByteAfterTheCodeAndTheLastMatchWins) {
    ArchiveBuilder builder;
    const std::uint32_t first = builder.addChunk("OBJD", 1, "First", ObjectData());
    const std::uint32_t second = builder.addChunk("OBJD", 2, "Second", ObjectData());
    // The STR# position below shows the first OBJD record takes 18 bytes. Both OBJD records match,
    // and the position, count and entry name all come from the later one.
    Bytes records = TypeRecordBytes("OBJD", {{first, 1, "", true}});
    const Bytes filler = TypeRecordBytes("STR#", {});
    const Bytes later = TypeRecordBytes("OBJD", {{second, 2, "", true}});
    records.insert(records.end(), filler.begin(), filler.end());
    records.insert(records.end(), later.begin(), later.end());
    builder.setRawMapRecords(records);
    const Bytes bytes = builder.build();

    ChunkCatalog catalog;
    ASSERT_EQ(Scan(bytes, catalog), ScanOutcome::Scanned);
    const std::uint64_t mapData = builder.nextOffset() + kChunkHeaderSize + 20;
    // Each expected position is the start of the matching record plus 4, the byte just after its
    // code.
    EXPECT_EQ(catalog.listPositionOf(ChunkType::OBJD), mapData + records.size() - later.size() + 4);
    EXPECT_EQ(catalog.listPositionOf(ChunkType::STRs), mapData + 18 + 4); // after 8 + 10 bytes
    ASSERT_EQ(catalog.objd.count, 1);
    EXPECT_EQ(catalog.objd.entries[0].objectName, "Second");
}

TEST(ScanArchiveTest, SearchCoversExactlyTheLowHalfOfTheMapSizePlusOnePositions) {
    // A map chunk of 70000 bytes (00 01 11 70): S = 0x1170, positions R+96 .. R+96+S.
    constexpr std::uint32_t kSpan = 0x1170;
    // 0x00011170 is 70000, but only its low half, 0x1170 or 4464, sets the span. A code at offset
    // 4464 of the records sits at the last searched position and is found, while at 4465 it is
    // missed, so bhav.listed is true only in the first pass.
    for (const std::uint32_t codeAt : {kSpan, kSpan + 1}) {
        ArchiveBuilder builder;
        Bytes records(codeAt, 0);
        PutText(records, "VAHB"); // BHAV reversed
        PutLe32(records, 0);
        builder.setRawMapRecords(records);
        builder.setMapSizeField(0x00011170);
        ChunkCatalog catalog;
        ASSERT_EQ(Scan(builder.build(), catalog), ScanOutcome::Scanned);
        EXPECT_EQ(catalog.bhav.listed, codeAt == kSpan) << codeAt;
    }
}

TEST(ScanArchiveTest, CodesAreFoundAtAnyByteEvenInsideNames) {
    ArchiveBuilder builder;
    // The name of a STR# entry holds the reversed code of DGRP.
    builder.listType("STR#", {{0, 5, "xxPRGDyy", true}});
    // The search ignores record bounds, so the reversed code inside a name lists DGRP and gives it
    // a nonzero position. FWAV appears nowhere and stays at 0.
    ChunkCatalog catalog;
    ASSERT_EQ(Scan(builder.build(), catalog), ScanOutcome::Scanned);
    EXPECT_TRUE(catalog.dgrp.listed);
    EXPECT_TRUE(catalog.strs.listed);
    EXPECT_NE(catalog.listPositionOf(ChunkType::DGRP), 0u);
    EXPECT_EQ(catalog.listPositionOf(ChunkType::FWAV), 0u);
}

TEST(ScanArchiveTest, CountIsTheLowByteOfItsField) {
    // Only the low byte of the count field counts: 300 is 0x12C and gives 44, 256 gives 0, and 255
    // stays 255. Each pass writes 300 entries, and the type is listed even with a count of 0.
    for (const auto& [field, expected] :
         {std::pair{300u, 44}, std::pair{255u, 255}, std::pair{256u, 0}}) {
        ArchiveBuilder builder;
        std::vector<MapEntry> entries;
        for (std::uint32_t i = 0; i < 300; ++i)
            entries.push_back({64, static_cast<std::uint16_t>(i), "", true});
        builder.listType("DGRP", entries, field);
        ChunkCatalog catalog;
        ASSERT_EQ(Scan(builder.build(), catalog), ScanOutcome::Scanned);
        EXPECT_EQ(catalog.dgrp.count, expected) << field;
        EXPECT_TRUE(catalog.dgrp.listed);
    }
}

TEST(ScanArchiveTest, AMapCutShortKeepsOnlyCompleteEntries) {
    ArchiveBuilder builder;
    // The count field says 5, but only two entries follow, so the count becomes 2 and truncated is
    // set.
    builder.listType("BHAV", {{100, 1, "one", true}, {200, 2, "two", true}}, 5);
    Bytes bytes = builder.build();
    ChunkCatalog catalog;
    ASSERT_EQ(Scan(bytes, catalog), ScanOutcome::Scanned);
    EXPECT_EQ(catalog.bhav.count, 2);
    EXPECT_TRUE(catalog.bhav.truncated);

    // Cutting 3 bytes ends the file inside the second name and leaves one entry. The same catalog
    // is filled again.
    bytes.resize(bytes.size() - 3); // into the second entry's name
    ASSERT_EQ(Scan(bytes, catalog), ScanOutcome::Scanned);
    EXPECT_EQ(catalog.bhav.count, 1);
    EXPECT_EQ(catalog.bhav.entries[0].name, "one");
}
