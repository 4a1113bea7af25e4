#include "iff/ParseIFF.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

ChunkCatalog ScanBytes(const Bytes& bytes) {
    TempArchive archive(bytes);
    ChunkCatalog catalog;
    auto outcome = ScanArchive(archive.path(), catalog);
    EXPECT_TRUE(outcome.ok() && outcome.value() == ScanOutcome::Scanned);
    return catalog;
}

// The map records of one type written by hand, for entries the general layout cannot express.
ChunkCatalog ScanRecord(std::string_view reversedCode, std::uint8_t count, const Bytes& entries) {
    ArchiveBuilder builder;
    Bytes record;
    PutText(record, reversedCode);
    PutLe32(record, count);
    record.insert(record.end(), entries.begin(), entries.end());
    builder.setRawMapRecords(record);
    return ScanBytes(builder.build());
}

Bytes Entry(std::uint32_t offset, std::uint8_t idLow, std::uint8_t idHigh, const Bytes& nameField) {
    Bytes out;
    PutLe32(out, offset);
    out.push_back(idLow);
    out.push_back(idHigh);
    PutLe16(out, 0);
    out.insert(out.end(), nameField.begin(), nameField.end());
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace

TEST(ChunkCatalogTest, IdsAreSignedOrUnsignedPerTable) {
    // The bytes 10 80 are 32784 unsigned and -32752 signed.
    struct Case {
        const char* reversedCode;
        ChunkType type;
        std::int32_t expected;
    };
    for (const Case& c :
         {Case{"#RTS", ChunkType::STRs, 32784}, Case{"SSTC", ChunkType::CTSS, -32752},
          Case{"TLAP", ChunkType::PALT, 32784}, Case{"PRGD", ChunkType::DGRP, -32752},
          Case{"VAHB", ChunkType::BHAV, -32752}, Case{"_PMB", ChunkType::BMP_, -32752},
          Case{"sATT", ChunkType::TTAs, -32752}}) {
        const ChunkCatalog catalog =
            ScanRecord(c.reversedCode, 1, Entry(500, 0x10, 0x80, {0, 0xA3}));
        const ChunkTable* table = catalog.table(c.type);
        ASSERT_EQ(table->count, 1) << c.reversedCode;
        EXPECT_EQ(table->entries[0].id, c.expected) << c.reversedCode;
        EXPECT_EQ(table->entries[0].offset, 500u) << c.reversedCode;
    }
}

TEST(ChunkCatalogTest, GeneralWalkNameAndPadRule) {
    // 41 42 00 A3: name AB, next entry 12 bytes on; 41 42 43 00 then 44: name ABC, next 12 bytes
    // on; 00 A3: empty name, next 10 bytes on.
    const Bytes entries =
        Concat({Entry(1, 1, 0, {'A', 'B', 0, 0xA3}), Entry(2, 2, 0, {'A', 'B', 'C', 0}),
                Entry(3, 3, 0, {0, 0xA3}), Entry(4, 4, 0, {'Z', 0, 0xA3})});
    const ChunkCatalog catalog = ScanRecord("#RTS", 4, entries);
    ASSERT_EQ(catalog.strs.count, 4);
    const char* names[] = {"AB", "ABC", "", "Z"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(catalog.strs.entries[i].offset, static_cast<std::uint32_t>(i + 1));
        EXPECT_EQ(catalog.strs.entries[i].name, names[i]);
    }
}

TEST(ChunkCatalogTest, FixedWalkTakesTenBytesPerEntryWhateverTheName) {
    // The second CTSS entry has a name, so the third entry is read from its last two bytes
    // (00 A3) and the first two of the real third entry's offset (2C 01).
    const Bytes entries =
        Concat({Entry(100, 1, 0, {0, 0xA3}), Entry(200, 2, 0, {'a', 'b', 0, 0xA3}),
                Entry(300, 3, 0, {0, 0xA3})});
    const ChunkCatalog catalog = ScanRecord("SSTC", 3, entries);
    ASSERT_EQ(catalog.ctss.count, 3);
    EXPECT_EQ(catalog.ctss.entries[1].offset, 200u);
    EXPECT_EQ(catalog.ctss.entries[2].offset, 0x012CA300u);
    EXPECT_EQ(catalog.ctss.entries[0].name, "");
}

TEST(ChunkCatalogTest, BitmapNamesEndAtNulOrAtByte10) {
    // 41 10 42 00: the name is A and the next entry is taken to begin at the byte 42.
    Bytes entries = Entry(7, 1, 0, {'A', 0x10, 'B', 0, 0xA3});
    const ChunkCatalog catalog = ScanRecord("_PMB", 2, entries);
    ASSERT_EQ(catalog.bmp.count, 1); // the misplaced second entry runs off the end of the map
    EXPECT_EQ(catalog.bmp.entries[0].name, "A");
    EXPECT_TRUE(catalog.bmp.truncated);

    const ChunkCatalog padded = ScanRecord(
        "_PMB", 2,
        Concat({Entry(7, 1, 0, {'A', 'B', 0x10, 0xA3}), Entry(8, 2, 0, {'C', 0, 0xA3})}));
    ASSERT_EQ(padded.bmp.count, 2);
    EXPECT_EQ(padded.bmp.entries[0].name, "AB");
    EXPECT_EQ(padded.bmp.entries[1].name, "C");
    EXPECT_EQ(padded.bmp.entries[1].id, 2);
}

TEST(ChunkCatalogTest, TtasWalkReReadsUntilThePadAtNine) {
    // Empty names: 10-byte steps.
    const ChunkCatalog plain =
        ScanRecord("sATT", 3,
                   Concat({Entry(10, 1, 0, {0, 0xA3}), Entry(20, 2, 0, {0, 0xA3}),
                           Entry(30, 3, 0, {0, 0xA3})}));
    ASSERT_EQ(plain.ttas.count, 3);
    EXPECT_EQ(plain.ttas.entries[2].offset, 30u);
    EXPECT_EQ(plain.ttas.entries[2].id, 3);

    // Name "ab" (61 62 00 A3): the byte at p + 9 is 62, so the walk moves on 8 bytes at a time
    // through the following 10-byte entries until a pad sits at p + 9: at p = E + 32, the start
    // of the fourth entry, whose offset and ID entry 0 keeps.
    const Bytes named = Concat({Entry(10, 1, 0, {'a', 'b', 0, 0xA3}), Entry(20, 2, 0, {0, 0xA3}),
                                Entry(30, 3, 0, {0, 0xA3}), Entry(40, 4, 0, {0, 0xA3}),
                                Entry(50, 5, 0, {0, 0xA3})});
    const ChunkCatalog reread = ScanRecord("sATT", 2, named);
    ASSERT_EQ(reread.ttas.count, 2);
    EXPECT_EQ(reread.ttas.entries[0].offset, 40u);
    EXPECT_EQ(reread.ttas.entries[0].id, 4);
    EXPECT_EQ(reread.ttas.entries[1].offset, 50u);
}

TEST(ChunkCatalogTest, TtasWalkWithoutAPadEndsAtTheEndOfTheFile) {
    Bytes noPad(4000, 0x55);
    const ChunkCatalog catalog = ScanRecord("sATT", 200, noPad);
    EXPECT_TRUE(catalog.ttas.listed);
    EXPECT_EQ(catalog.ttas.count, 0);
    EXPECT_TRUE(catalog.ttas.truncated);
}

TEST(ChunkCatalogTest, ListedWithCountZeroHasAnEmptyTable) {
    const ChunkCatalog catalog = ScanRecord("_PMB", 0, {});
    EXPECT_TRUE(catalog.bmp.listed);
    EXPECT_EQ(catalog.bmp.count, 0);
    EXPECT_FALSE(catalog.palt.listed);
}

TEST(ChunkCatalogTest, ObjectValuesComeFromTheObjectsOwnChunk) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData().catalogId(-2), "map name unused");
    // A label of 64 non-NUL bytes runs on into the data up to its first NUL.
    builder.addListedChunk("OBJD", 0x9C40, std::string(64, 'x'), ObjectData().bytes(0, {'a', 0}));
    // An object whose chunk lies past the end of the file has no name and no catalog ID.
    builder.listEntry("OBJD", {0x7FFFFFF0, 5, "", true});
    const ChunkCatalog catalog = ScanBytes(builder.build());
    ASSERT_EQ(catalog.objd.count, 3);
    EXPECT_EQ(catalog.objd.entries[0].objectName, "Chair");
    EXPECT_EQ(catalog.objd.entries[0].catalogId, -2);
    EXPECT_EQ(catalog.objd.entries[0].name, "");
    EXPECT_EQ(catalog.objd.entries[1].objectName, std::string(64, 'x') + "a");
    EXPECT_EQ(catalog.objd.entries[1].id, -25536);
    EXPECT_EQ(catalog.objd.entries[2].objectName, "");
    EXPECT_FALSE(catalog.objd.entries[2].catalogId.has_value());

    const auto rows = MatchObjectRows(catalog);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "Chair  128");
    EXPECT_EQ(rows[1].text, std::string(64, 'x') + "a  -25536");
    EXPECT_EQ(rows[2].text, "  5");
}

TEST(ChunkCatalogTest, MatchObjectRowsTakesTheLastMatchingDescriptionAndThumbnail) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 1, "Lamp", ObjectData().catalogId(0x1234));
    builder.addListedChunk("OBJD", 2, "Rug", ObjectData().catalogId(77));
    for (const int id : {0x1234, 5, 0x1234})
        builder.addListedChunk("CTSS", static_cast<std::uint16_t>(id), "", StringTableData({}));
    for (const int id : {0x1234, 9})
        builder.addListedChunk("BMP_", static_cast<std::uint16_t>(id), "", Bytes{}, "thumb");
    const auto rows = MatchObjectRows(ScanBytes(builder.build()));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ctssIndex, 2);
    EXPECT_EQ(rows[0].bmpIndex, 0);
    EXPECT_EQ(rows[1].ctssIndex, -1);
    EXPECT_EQ(rows[1].bmpIndex, -1);
}

TEST(ChunkCatalogTest, NegativeCatalogIdsMatchSignedIds) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 1, "Lamp", ObjectData().catalogId(-32752));
    builder.addListedChunk("CTSS", 0x8010, "", StringTableData({}));
    const auto rows = MatchObjectRows(ScanBytes(builder.build()));
    EXPECT_EQ(rows[0].ctssIndex, 0);
}

TEST(ChunkCatalogTest, LongNamesThatOutgrowTheReadWindowKeepTheFilesBytes) {
    // A name that begins near the start of a freshly filled window and runs on past it makes the
    // walk read on, and the window grow into new memory or be refilled, before the name is
    // copied; the copy must come from the file, not from the memory the window left. The map
    // sits after about 100 KB of other bytes, at several offsets within a 256-byte block; the
    // search span sets how large the first windows are, and the long name is the first entry or
    // follows a long one that ends just past the window of the search.
    const auto letters = [](std::size_t length, std::size_t seed) {
        std::string name(length, 'a');
        for (std::size_t i = 0; i < length; ++i)
            name[i] = static_cast<char>('a' + (i * 7 + i / 4096 + seed) % 26);
        return name;
    };
    struct Case {
        std::size_t mapBlockOffset; // where the type records begin within a 256-byte block
        std::uint16_t searchSpan;   // the low half of the map chunk's size
        std::size_t leadingName;    // length of the name of the entry before the long one
        std::size_t longName;
    };
    // The first case runs before any other file of the process has left its memory for the
    // next one to use, and so its window grows into new memory.
    for (const Case& c : {Case{0, 34000, 34000 - 14, 70000}, Case{40, 34000, 34000 - 10, 90000},
                          Case{200, 33500, 33500 - 14, 70000}, Case{0, 0xFFFF, 0, 70000},
                          Case{120, 0xFFFF, 0, 140000}, Case{0, 0xFFFF, 66000, 70000},
                          Case{40, 0xFFFF, 69000, 75000}}) {
        for (const auto& [code, type] :
             {std::pair{"#RTS", ChunkType::STRs}, std::pair{"_PMB", ChunkType::BMP_}}) {
            const std::string leading = letters(c.leadingName, 3);
            const std::string name = letters(c.longName, 11);
            Bytes record;
            PutText(record, code);
            PutLe32(record, 3);
            for (const std::string* text : {&leading, &name, &leading}) {
                Bytes field(text->begin(), text->end());
                field.push_back(0);
                field.push_back(0xA3);
                const Bytes entry = Entry(static_cast<std::uint32_t>(record.size()), 1, 0, field);
                record.insert(record.end(), entry.begin(), entry.end());
            }
            record.resize(record.size() + 100000, 0x55); // more file for the window to take in
            ArchiveBuilder builder;
            // The map chunk begins after the 64-byte file header and these bytes; its type
            // records 96 bytes later.
            const std::size_t before = 100000 - 100000 % 256 + 256 + c.mapBlockOffset - 64 - 96;
            builder.addRawBytes(Bytes(before, 0x55));
            builder.setRawMapRecords(record);
            builder.setMapSizeField(c.searchSpan);
            const Bytes bytes = builder.build();
            ASSERT_GT(bytes.size(), 170000u);

            const ChunkCatalog catalog = ScanBytes(bytes);
            const ChunkTable& table = *catalog.table(type);
            ASSERT_EQ(table.count, 3) << code << " " << c.mapBlockOffset;
            // A name keeps at most the text limit of its bytes.
            const auto kept = [](const std::string& text) {
                return text.substr(0, ArchiveFile::kTextLimit);
            };
            EXPECT_TRUE(table.entries[0].name == kept(leading)) << code << " " << c.mapBlockOffset;
            EXPECT_TRUE(table.entries[1].name == kept(name)) << code << " " << c.mapBlockOffset;
            EXPECT_TRUE(table.entries[2].name == kept(leading)) << code << " " << c.mapBlockOffset;
            EXPECT_EQ(table.entries[2].offset, table.entries[1].offset + 8 + name.size() + 2);
        }
    }
}
