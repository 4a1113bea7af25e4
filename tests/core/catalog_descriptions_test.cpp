#include "viewers/catalog_descriptions.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// Reads the description of CTSS entry 0 of an archive holding the given CTSS bodies.
CatalogDescription Describe(const std::vector<Bytes>& bodies, int index = 0) {
    ArchiveBuilder builder;
    for (const Bytes& body : bodies)
        builder.addListedChunk("CTSS", 1, "", body);
    TempArchive file(builder.build());
    ChunkCatalog catalog;
    EXPECT_TRUE(ScanArchive(file.path(), catalog).ok());
    auto description = ReadCatalogDescription(file.path(), catalog, index);
    EXPECT_TRUE(description.ok());
    return description.ok() ? description.value() : CatalogDescription{};
}

} // namespace

TEST(CatalogDescriptionsTest, ReadsNameNotesAndDescription) {
    struct Case {
        const char* name;
        std::vector<Bytes> bodies;
        CatalogDescription expected;
    };
    const Case cases[] = {
        {"well formed",
         {StringTableData({{1, "Chair", ""}, {1, "A fine chair.", ""}})},
         {"Chair", "", "A fine chair."}},
        {"notes",
         {StringTableData({{1, "Chair", "old model"}, {1, "A fine chair.", ""}})},
         {"Chair", "old model", "A fine chair."}},
        // Entry 1 in language 2: the scan passes over it to the value behind the next byte 1.
        {"other language first",
         {StringTableData({{1, "Chaise", ""}, {2, "Stuhl", ""}, {1, "A chair.", ""}})},
         {"Chaise", "", "A chair."}},
        // A single entry: the description is whatever follows the next byte 1 in the archive,
        // here the next chunk's ID field (00 01) and then its label.
        {"single entry",
         {StringTableData({{1, "Lonely", ""}}), StringTableData({})},
         {"Lonely", "", ""}},
    };
    for (const Case& c : cases) {
        const CatalogDescription got = Describe(c.bodies);
        EXPECT_EQ(got.catalogName, c.expected.catalogName) << c.name;
        EXPECT_EQ(got.developerNotes, c.expected.developerNotes) << c.name;
        EXPECT_EQ(got.description, c.expected.description) << c.name;
    }
}

TEST(CatalogDescriptionsTest, WalksStopAtTheEndOfTheFile) {
    // The entry points 81 bytes before the file's last four bytes "Last", which hold no 0 and
    // no 1: the name ends with the file and nothing follows it.
    ArchiveBuilder builder;
    const std::uint32_t mapChunk = builder.nextOffset();
    const std::uint32_t last = mapChunk + 76 + 20 + 8 + 10; // after one 10-byte entry
    builder.listEntry("CTSS", {last - 81, 1, "", true});
    builder.appendMapBytes({'L', 'a', 's', 't'});
    TempArchive file(builder.build());
    ChunkCatalog catalog;
    ASSERT_TRUE(ScanArchive(file.path(), catalog).ok());
    auto description = ReadCatalogDescription(file.path(), catalog, 0);
    ASSERT_TRUE(description.ok());
    EXPECT_EQ(description->catalogName, "Last");
    EXPECT_EQ(description->developerNotes, "");
    EXPECT_EQ(description->description, "");
}

TEST(CatalogDescriptionsTest, NoDescriptionWithoutOpeningTheArchive) {
    ChunkCatalog empty;
    auto none = ReadCatalogDescription("/nonexistent", empty, -1);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->catalogName, "No Description");
    EXPECT_EQ(none->developerNotes, "");
    EXPECT_NE(
        none->description.find("availible, this software may support viewing and editing of "
                               "some parts of non-object files.\r\nTIP: Check for Thumbnails."),
        std::string::npos);
    EXPECT_EQ(ReadCatalogDescription("/nonexistent", empty, 0).error(),
              ArchiveError::IndexOutsideTable);
}

TEST(CatalogDescriptionsTest, NotesWithoutAnEndKeepOneTextOfManyObjectsSharingTheChunk) {
    // Every one of 255 descriptions points at one CTSS chunk whose notes run on without a 0 or
    // a 1; read to their end, each object's notes would hold the rest of the file.
    constexpr std::size_t kLimit = ArchiveFile::kTextLimit;
    struct Case {
        const char* name;
        std::size_t notes;       // bytes without 0 or 1 after the name's NUL
        std::string description; // what follows the byte 1 behind them
        std::string expected;
    };
    const Case cases[] = {
        // The byte 1 lies within one text of the cut: its value is still found.
        {"language byte in reach", kLimit + 10, "Near", "Near"},
        // Three texts away the look stops first.
        {"language byte out of reach", 3 * kLimit, "Far", ""},
    };
    for (const Case& c : cases) {
        Bytes body = {0, 0, 2, 0, 1, 'C', 'h', 'a', 'i', 'r', 0};
        body.insert(body.end(), c.notes, 'x');
        body.push_back(1);
        body.insert(body.end(), c.description.begin(), c.description.end());
        body.push_back(0);
        ArchiveBuilder builder;
        const std::uint32_t chunk = builder.addChunk("CTSS", 1, "", body);
        builder.listType("CTSS", std::vector<MapEntry>(255, MapEntry{chunk, 1, "", true}));
        TempArchive archive(builder.build());
        ChunkCatalog catalog;
        ASSERT_TRUE(ScanArchive(archive.path(), catalog).ok()) << c.name;
        ASSERT_EQ(catalog.ctss.count, 255) << c.name;

        auto file = ArchiveFile::Open(archive.path());
        ASSERT_TRUE(file.ok()) << c.name;
        for (int index = 0; index < catalog.ctss.count; ++index) {
            const auto description = ReadCatalogDescription(file.value(), catalog, index);
            ASSERT_TRUE(description.ok()) << c.name;
            EXPECT_EQ(description->catalogName, "Chair") << c.name;
            ASSERT_EQ(description->developerNotes.size(), kLimit) << c.name << " " << index;
            EXPECT_EQ(description->developerNotes.find_first_not_of('x'), std::string::npos);
            EXPECT_EQ(description->description, c.expected) << c.name;
        }
        // Opening the archive for one read gives the same.
        const auto alone = ReadCatalogDescription(archive.path(), catalog, 254);
        ASSERT_TRUE(alone.ok()) << c.name;
        EXPECT_EQ(alone->developerNotes.size(), kLimit) << c.name;
        EXPECT_EQ(alone->description, c.expected) << c.name;
    }
}

TEST(CatalogDescriptionsTest, AnOpenArchiveReadsLikeItsPath) {
    ArchiveBuilder builder;
    builder.addListedChunk("CTSS", 1, "", StringTableData({{1, "Chair", "old"}, {1, "Sit.", ""}}));
    TempArchive archive(builder.build());
    ChunkCatalog catalog;
    ASSERT_TRUE(ScanArchive(archive.path(), catalog).ok());
    auto file = ArchiveFile::Open(archive.path());
    ASSERT_TRUE(file.ok());
    const auto read = ReadCatalogDescription(file.value(), catalog, 0);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->catalogName, "Chair");
    EXPECT_EQ(read->developerNotes, "old");
    EXPECT_EQ(read->description, "Sit.");
    EXPECT_EQ(ReadCatalogDescription(file.value(), catalog, -1)->catalogName, "No Description");
    EXPECT_EQ(ReadCatalogDescription(file.value(), catalog, 1).error(),
              ArchiveError::IndexOutsideTable);
}
