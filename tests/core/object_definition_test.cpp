/*
 * Tests for reading an object's definition record one field group at a time. Each test builds an
 * archive of OBJD chunks, scans it into a chunk catalog, and then calls ReadObjectDefinition with
 * an object index and a group. The call fills that index's record in a table and, for the buy-mode
 * group, a set of names. The tests check which offsets each group reads, that other fields and
 * records are left untouched, how the room and type bytes become names, which inputs fail, and
 * that data past the end of the file reads as zero.
 */
#include "objects/object_definition.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <map>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// An archive of the given objects, scanned.
struct ScannedArchive {
    // The body runs only after every member exists, so the scan can fill the catalog for the file
    // the initialiser list just wrote.
    explicit ScannedArchive(const std::vector<ObjectData>& objects) : file(Build(objects)) {
        auto outcome = ScanArchive(file.path(), catalog);
        EXPECT_TRUE(outcome.ok() && outcome.value() == ScanOutcome::Scanned);
    }
    static Bytes Build(const std::vector<ObjectData>& objects) {
        ArchiveBuilder builder;
        // The objects get chunk numbers 128, 129 and so on, one per object, in the order given.
        for (std::size_t i = 0; i < objects.size(); ++i)
            builder.addListedChunk("OBJD", static_cast<std::uint16_t>(128 + i), "Object",
                                   objects[i]);
        return builder.build();
    }
    // Passing table[index] creates a default record the first time an index is read.
    Status read(int index, FieldGroup group) {
        return ReadObjectDefinition(file.path(), catalog, index, group, table[index], names);
    }

    TempArchive file;
    ChunkCatalog catalog;
    std::map<int, ObjectDefinition> table; // the records read, by object index
    BuyModeNames names;
};

} // namespace

TEST(ObjectDefinitionTest, ReadsEveryGroupAtItsOffsets) {
    ObjectData data;
    data.price(-25536).word(68, 90).word(70, 10).word(72, 2).word(74, 1).word(76, 5);
    data.bytes(28, {0x0A, 0xB0, 0x12, 0x34})
        .bytes(140, {0, 0, 0xFF, 0x01})
        .bytes(182, {0xAB, 0xCD, 0x00, 0x0F});
    // The seven words run from -3 at offset 164 to 3 at offset 176, which is why the hunger score
    // reads -3 and the room score reads 3.
    for (int i = 0; i < 7; ++i)
        data.word(164 + 2 * static_cast<std::size_t>(i), static_cast<std::int16_t>(i - 3));
    data.bytes(178, {0x41, 0x00}); // skills 65
    ScannedArchive archive({data});

    for (const FieldGroup group :
         {FieldGroup::Value, FieldGroup::Guids, FieldGroup::Scores, FieldGroup::Skills})
        ASSERT_TRUE(archive.read(0, group).ok());
    const ObjectDefinition& record = archive.table[0];
    EXPECT_EQ(record.price, -25536);
    EXPECT_EQ(record.salePrice, 90);
    EXPECT_EQ(record.initialDepreciation, 10);
    EXPECT_EQ(record.dailyDepreciation, 2);
    EXPECT_EQ(record.selfDepreciating, 1);
    EXPECT_EQ(record.depreciationLimit, 5);
    // Each GUID word appears as four hex digits, first byte first, so the bytes 0x0A, 0xB0 at
    // offset 28 give "0AB0".
    EXPECT_EQ(record.guidText,
              (std::array<std::string, 6>{"0AB0", "1234", "0000", "FF01", "ABCD", "000F"}));
    EXPECT_EQ(record.hungerScore, -3);
    EXPECT_EQ(record.roomScore, 3);
    EXPECT_EQ(record.skillFlags, 65);
}

TEST(ObjectDefinitionTest, ReadingOneGroupLeavesEverythingElseAlone) {
    ScannedArchive archive({ObjectData().price(10).skills(4), ObjectData().price(20)});
    // These values are set by hand so the test can show that reading object 0's value group
    // changes neither another group of object 0 nor object 1.
    archive.table[0].skillFlags = 99;
    archive.table[1].price = 77;
    ASSERT_TRUE(archive.read(0, FieldGroup::Value).ok());
    EXPECT_EQ(archive.table[0].price, 10);
    EXPECT_EQ(archive.table[0].skillFlags, 99);
    EXPECT_EQ(archive.table[1].price, 77);
    // A number outside the five groups reads nothing.
    ASSERT_TRUE(archive.read(1, static_cast<FieldGroup>(3)).ok());
    EXPECT_EQ(archive.table[1].price, 77);
}

TEST(ObjectDefinitionTest, BuyModeNamesFollowTheRoomAndTypeBytes) {
    struct Case {
        std::uint16_t roomWord, typeWord;
        const char* roomName;
        int roomIndex;
        const char* typeName;
        int typeIndex;
    };
    const Case cases[] = {
        {0, 2, "Not Listed", 0, "Surfaces", 2},
        {128, 8, "Study", 8, "Electronics", 4},
        {0x0108, 0, "Living Room", 4, "Not Listed", 0}, // only the low byte is read
        // Several bits name each bit, lowest first, and have no row.
        {1 | 32, 1 | 4 | 128, "Kitchen, Dining Room", -1, "Seating, Appliances, Lighting", -1},
    };
    for (const Case& c : cases) {
        ScannedArchive archive({ObjectData().room(c.roomWord).type(c.typeWord)});
        // Every field starts as "left over" or 5, so each expected value proves the read overwrote
        // it, including the -1 rows.
        archive.names = {"left over", 5, "left over", 5};
        ASSERT_TRUE(archive.read(0, FieldGroup::BuyMode).ok());
        EXPECT_EQ(archive.names.roomName, c.roomName);
        EXPECT_EQ(archive.names.roomIndex, c.roomIndex);
        EXPECT_EQ(archive.names.typeName, c.typeName);
        EXPECT_EQ(archive.names.typeIndex, c.typeIndex);
        EXPECT_EQ(archive.table[0].roomFlags, c.roomWord & 0xFF);
    }
}

TEST(ObjectDefinitionTest, FailsOnlyForAMissingFileOrObject) {
    ScannedArchive archive({ObjectData()});
    EXPECT_EQ(archive.read(1, FieldGroup::Value).error(), ArchiveError::IndexOutsideTable);
    EXPECT_EQ(archive.read(-1, FieldGroup::Value).error(), ArchiveError::IndexOutsideTable);
    // The catalog from the earlier scan is kept, so only opening the file can fail.
    std::filesystem::remove(archive.file.path());
    EXPECT_EQ(archive.read(0, FieldGroup::Value).error(), ArchiveError::CannotOpen);
}

TEST(ObjectDefinitionTest, FieldsPastTheEndOfTheFileReadAsZero) {
    // One OBJD entry whose record ends 38 data bytes in, at the end of the file: the map (20
    // bytes, an 8-byte record head and one 10-byte entry) is the last chunk.
    ArchiveBuilder builder;
    // The entry's offset plus 76 plus 38 equals the file size, so the record's data starts 38
    // bytes before the end.
    const std::uint32_t fileSize = builder.nextOffset() + 76 + 20 + 8 + 10;
    builder.listEntry("OBJD", {fileSize - 76 - 38, 1, "", true});
    TempArchive file(builder.build());
    ASSERT_EQ(file.contents().size(), fileSize);
    ChunkCatalog catalog;
    ASSERT_TRUE(ScanArchive(file.path(), catalog).ok());
    std::map<int, ObjectDefinition> table;
    // Sale price is preset to 9 so the test shows a field past the end is written as zero rather
    // than left unchanged.
    table[0].salePrice = 9;
    BuyModeNames names;
    ASSERT_TRUE(
        ReadObjectDefinition(file.path(), catalog, 0, FieldGroup::Value, table[0], names).ok());
    // The bytes 00 A3, read low byte first, give 0xA300, which as a signed 16-bit value is 41728 -
    // 65536 = -23808.
    EXPECT_EQ(table[0].price, -23808); // the file's last two bytes, 00 A3
    EXPECT_EQ(table[0].salePrice, 0);
    ASSERT_TRUE(
        ReadObjectDefinition(file.path(), catalog, 0, FieldGroup::Guids, table[0], names).ok());
    EXPECT_EQ(table[0].guidText[5], "0000");
}
