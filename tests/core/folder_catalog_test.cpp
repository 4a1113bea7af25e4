/*
 * Checks the folder catalog. FolderCatalogReader finds the archives under a folder, read(i) turns
 * one archive into a row per object or into an unreadable entry with its reason, and CountSharers,
 * run once over all the rows gathered, sets how many other rows hold the same GUID. Archives are
 * picked by name in any case, searched for in subfolders, and counted once however many names lead
 * to the same file.
 */
#include "objects/folder_catalog.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

using namespace tessilor;
using namespace tessilor::testing;
namespace fs = std::filesystem;

namespace {

// An object whose GUID's four bytes are `guid`, low byte of each half first.
ObjectData Holding(std::uint8_t guid, std::int16_t price = 0) {
    // Writes guid at data offset 28, followed by three zero bytes, so a guid of 1 prints as
    // 01000000.
    return ObjectData().bytes(28, {guid, 0, 0, 0}).price(price);
}

struct FolderRows {
    std::vector<CatalogRow> rows;
    std::vector<UnreadableArchive> unreadable;
};

FolderRows ReadAll(const fs::path& folder) {
    FolderCatalogReader reader({folder.string()});
    FolderRows all;
    for (std::size_t i = 0; i < reader.archiveCount(); ++i) {
        ArchiveRows rows = reader.read(i);
        for (CatalogRow& row : rows.objects)
            all.rows.push_back(std::move(row));
        if (rows.unreadable)
            all.unreadable.push_back(*rows.unreadable);
    }
    // Sharers are counted only after the rows of every archive are in, so holders in different
    // archives see each other.
    CountSharers(all.rows);
    return all;
}

// Rows by "file:index", for assertions that do not depend on the walk's order.
std::map<std::string, const CatalogRow*> ByName(const FolderRows& all) {
    std::map<std::string, const CatalogRow*> rows;
    for (const CatalogRow& row : all.rows)
        rows[fs::path(row.archive).filename().string() + ":" + std::to_string(row.objectIndex)] =
            &row;
    return rows;
}

// Each test gets a fresh temp folder, which is removed with everything in it afterwards.
class FolderCatalogTest : public ::testing::Test {
  protected:
    FolderCatalogTest() : folder(MakeTempFolder()) {}
    ~FolderCatalogTest() override { fs::remove_all(folder); }
    fs::path folder;
};

} // namespace

TEST_F(FolderCatalogTest, EveryObjectIsARowWithItsFieldsAndHowManyOthersHoldItsGuid) {
    ArchiveBuilder chairs;
    chairs.addListedChunk("OBJD", 128, "Chair", Holding(1, 450).catalogId(7));
    chairs.addListedChunk("OBJD", 129, "Chair twin", Holding(1));
    // CTSS 7, reached through the chair's catalog ID 7, gives the catalog name from its first
    // string and the description from its second, which is expected to end at the CR LF.
    chairs.addListedChunk("CTSS", 7, "",
                          StringTableData({{1, "Comfy", ""}, {1, "Soft.\r\nRed.", ""}}));
    WriteFile(folder / "chairs.iff", chairs.build());
    ArchiveBuilder lamp;
    lamp.addListedChunk("OBJD", 200, "Lamp", Holding(1).room(4).type(2));
    lamp.addListedChunk("OBJD", 201, "Radio", Holding(9));
    fs::create_directory(folder / "sub");
    WriteFile(folder / "sub" / "LAMP.IFF", lamp.build()); // any case
    WriteFile(folder / "notes.txt", Bytes{'x'});          // not an archive by its name

    const FolderRows all = ReadAll(folder);
    ASSERT_EQ(all.rows.size(), 4u);
    EXPECT_TRUE(all.unreadable.empty());
    const auto rows = ByName(all);
    const CatalogRow& chair = *rows.at("chairs.iff:0");
    EXPECT_EQ(chair.objectName, "Chair");
    EXPECT_EQ(chair.chunkId, 128);
    EXPECT_EQ(chair.price, 450);
    EXPECT_EQ(chair.catalogName, "Comfy");
    EXPECT_EQ(chair.description, "Soft.");
    EXPECT_EQ(chair.guid, "01000000"); // the bytes in file order, as guids prints them
    // One GUID held in one archive twice and in another once: each holder has two others.
    EXPECT_EQ(chair.sharers, 2);
    EXPECT_EQ(rows.at("chairs.iff:1")->sharers, 2);
    EXPECT_EQ(rows.at("LAMP.IFF:0")->sharers, 2);
    EXPECT_EQ(rows.at("LAMP.IFF:1")->sharers, 0);
    // The lamp's room value of 4 is expected to read as Bathroom.
    EXPECT_EQ(rows.at("LAMP.IFF:0")->roomName, "Bathroom");
    EXPECT_EQ(chair.fileSize, fs::file_size(folder / "chairs.iff"));
}

TEST_F(FolderCatalogTest, AnUnreadableArchiveIsARowOfItsOwnWithTheReason) {
    WriteFile(folder / "junk.iff", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'I', 'F', 'F'});
    ArchiveBuilder noMap;
    noMap.addListedChunk("OBJD", 1, "Lost", ObjectData());
    // The map chunk is given the type RSMP instead of the rsmp that a walk lists for it, and the
    // archive is then expected among the unreadable rather than as rows.
    noMap.setMapType("RSMP");
    WriteFile(folder / "nomap.iff", noMap.build());

    const FolderRows all = ReadAll(folder);
    EXPECT_TRUE(all.rows.empty());
    ASSERT_EQ(all.unreadable.size(), 2u);
    std::set<std::string> reasons;
    for (const UnreadableArchive& archive : all.unreadable) {
        EXPECT_FALSE(archive.reason.empty());
        reasons.insert(fs::path(archive.path).filename().string());
    }
    EXPECT_EQ(reasons, (std::set<std::string>{"junk.iff", "nomap.iff"}));
}

#ifndef _WIN32
TEST_F(FolderCatalogTest, AFileReachedByALinkOrASecondNameCountsOnce) {
    ArchiveBuilder one;
    one.addListedChunk("OBJD", 1, "Only", Holding(5));
    WriteFile(folder / "a.iff", one.build());
    // b.iff and c.iff reach the same file as a.iff, and only one row is expected for the three
    // names.
    fs::create_hard_link(folder / "a.iff", folder / "b.iff");
    fs::create_symlink(folder / "a.iff", folder / "c.iff");

    const FolderRows all = ReadAll(folder);
    ASSERT_EQ(all.rows.size(), 1u);
    EXPECT_EQ(all.rows[0].sharers, 0); // never in conflict with itself
}
#endif
