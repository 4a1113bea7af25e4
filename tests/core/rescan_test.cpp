// A catalog is filled again on every open, and the scan writes the new entries over the old ones
// to keep their room: whatever came before, the catalog must end up exactly as a fresh scan of
// the new archive leaves it, with nothing of the archive scanned before.

#include "iff/ParseIFF.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

void ExpectSameCatalog(const ChunkCatalog& actual, const ChunkCatalog& expected,
                       const std::string& what) {
    EXPECT_EQ(actual.listPosition, expected.listPosition) << what;
    for (const KnownChunkType& known : kKnownChunkTypes) {
        const ChunkTable* a = actual.table(known.type);
        const ChunkTable* e = expected.table(known.type);
        if (a == nullptr)
            continue;
        const std::string table = what + ", " + known.code.text();
        EXPECT_EQ(a->listed, e->listed) << table;
        EXPECT_EQ(a->count, e->count) << table;
        EXPECT_EQ(a->truncated, e->truncated) << table;
        ASSERT_EQ(a->entries.size(), e->entries.size()) << table;
        for (std::size_t i = 0; i < a->entries.size(); ++i) {
            const ChunkEntry& x = a->entries[i];
            const ChunkEntry& y = e->entries[i];
            EXPECT_EQ(x.offset, y.offset) << table << " " << i;
            EXPECT_EQ(x.id, y.id) << table << " " << i;
            EXPECT_EQ(x.name, y.name) << table << " " << i;
            EXPECT_EQ(x.catalogId, y.catalogId) << table << " " << i;
            EXPECT_EQ(x.objectName, y.objectName) << table << " " << i;
        }
    }
}

// Many entries with long names in every table, so that every later archive has fewer.
Bytes Crowded() {
    ArchiveBuilder builder;
    for (std::uint16_t i = 0; i < 40; ++i) {
        const std::string longName =
            "a name long enough to need memory of its own " + std::to_string(i);
        builder.addListedChunk("OBJD", i, "Crowded object " + std::to_string(i),
                               ObjectData().catalogId(static_cast<std::int16_t>(i)));
        builder.addListedChunk("STR#", i, "strings", StringTableData({{1, "x", ""}}), longName);
        builder.addListedChunk("BHAV", i, "behaviour", BehaviourData(0, 0, 0, {}), longName);
        builder.addListedChunk("DGRP", i, "draw", DrawGroupData(0, {}), longName);
        builder.addListedChunk("BMP_", i, "thumb", Bytes(10, 1), longName);
        builder.addListedChunk("CTSS", i, "catalog", StringTableData({{1, "n", ""}}));
        builder.addListedChunk("TTAs", i, "menu", PieMenuData({{1, "Use", ""}}));
        builder.addListedChunk("PALT", i, "", Bytes(20, 0));
    }
    return builder.build();
}

} // namespace

TEST(RescanTest, ACatalogFilledAgainHoldsOnlyTheNewArchive) {
    const Bytes crowded = Crowded();

    // Fewer entries, empty and short names, an object with no label, a type not listed at all.
    ArchiveBuilder fewer;
    fewer.addListedChunk("OBJD", 7, "", ObjectData().catalogId(3));
    fewer.addListedChunk("OBJD", 8, "Stool", ObjectData());
    fewer.addListedChunk("STR#", 1, "strings", StringTableData({{1, "y", ""}}), "");
    fewer.addListedChunk("BMP_", 3, "thumb", Bytes(10, 1),
                         "A\x10"
                         "B");
    fewer.addListedChunk("TTAs", 2, "menu", PieMenuData({{1, "Use", ""}}));
    const Bytes fewerBytes = fewer.build();
    // The same archive cut inside its map, so that walks stop part way.
    const Bytes cut(fewerBytes.begin(), fewerBytes.end() - 12);

    ArchiveBuilder noMap;
    noMap.setMapType("RSMP");

    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"fewer entries", fewerBytes},       {"a map cut short", cut},
        {"the same archive again", crowded}, {"not an archive", Bytes{'n', 'o', 'p', 'e'}},
        {"no resource map", noMap.build()},  {"an empty file", Bytes{}},
    };
    for (const Case& c : cases) {
        TempArchive before(crowded);
        TempArchive after(c.bytes);
        ChunkCatalog fresh;
        ASSERT_TRUE(ScanArchive(after.path(), fresh).ok()) << c.name;

        ChunkCatalog reused;
        ASSERT_TRUE(ScanArchive(before.path(), reused).ok());
        ASSERT_EQ(reused.objd.count, 40);
        ASSERT_TRUE(ScanArchive(after.path(), reused).ok()) << c.name;
        ExpectSameCatalog(reused, fresh, c.name);
    }

    // A file that cannot be opened leaves the catalog empty too.
    TempArchive before(crowded);
    ChunkCatalog reused;
    ASSERT_TRUE(ScanArchive(before.path(), reused).ok());
    EXPECT_FALSE(ScanArchive("/nonexistent/archive.iff", reused).ok());
    ExpectSameCatalog(reused, ChunkCatalog{}, "a file that cannot be opened");
}
