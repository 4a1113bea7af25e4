// Limits that a hostile archive cannot push a reader past: what a reader holds never grows with
// a count or a text in the file beyond the program's bounds.

#include "iff/ParseIFF.h"
#include "viewers/catalog_descriptions.h"
#include "viewers/pie_menu_strings.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

constexpr std::size_t kNoNulFor = 3 * ArchiveFile::kTextLimit; // a body without any NUL byte

} // namespace

TEST(ReaderLimitsTest, TextsThatNeverMeetANulAreCutAtTheTextLimit) {
    // 255 objects and 255 descriptions all start at one chunk whose label and body hold no NUL:
    // uncut, each would hold the rest of the file.
    ArchiveBuilder builder;
    const Bytes noNul(kNoNulFor, 'x');
    const std::uint32_t chunk = builder.addChunk("OBJD", 1, std::string(64, 'L'), noNul);
    std::vector<MapEntry> entries(255, MapEntry{chunk, 1, "", true});
    builder.listType("OBJD", entries);
    builder.listType("CTSS", entries);
    TempArchive archive(builder.build());

    ChunkCatalog catalog;
    ASSERT_TRUE(ScanArchive(archive.path(), catalog).ok());
    ASSERT_EQ(catalog.objd.count, 255);
    for (const ChunkEntry& object : catalog.objd.entries)
        EXPECT_EQ(object.objectName.size(), ArchiveFile::kTextLimit);

    const auto description = ReadCatalogDescription(archive.path(), catalog, 0);
    ASSERT_TRUE(description.ok());
    EXPECT_EQ(description->catalogName.size(), ArchiveFile::kTextLimit);
    EXPECT_EQ(description->developerNotes.size(), ArchiveFile::kTextLimit);
    EXPECT_LE(description->description.size(), ArchiveFile::kTextLimit);
}

TEST(ReaderLimitsTest, AMenuTextFullOfSlashesBuildsABoundedTree) {
    // Every "/" of a text adds a group node with the text before it and a command node with the
    // text after it: split at every slash, 20000 slashes would hold some 400 million characters.
    const std::string slashes(20000, '/');
    ArchiveBuilder builder;
    builder.addListedChunk("TTAs", 1, "", PieMenuData({{1, slashes, ""}, {1, "Sit", ""}}));
    TempArchive archive(builder.build());
    ChunkCatalog catalog;
    ASSERT_TRUE(ScanArchive(archive.path(), catalog).ok());
    const auto strings = ReadPieMenuStrings(archive.path(), catalog, 0);
    ASSERT_TRUE(strings.ok());
    ASSERT_EQ(strings->entries.size(), 2u);

    const std::vector<MenuNode> tree = BuildMenuTree(strings->entries);
    ASSERT_GE(tree.size(), 3u);
    std::size_t held = 0;
    for (std::size_t i = 0; i + 1 < tree.size(); ++i) {
        EXPECT_EQ(tree[i].kind, MenuNodeKind::Group);
        held += tree[i].text.size();
        for (const MenuNode& command : tree[i].children)
            held += command.text.size();
    }
    EXPECT_LE(held, slashes.size() + kMenuSplitLimit);
    // The last command keeps the slashes that were not split.
    EXPECT_EQ(tree[tree.size() - 2].text.size() + 1 +
                  tree[tree.size() - 2].children.back().text.size(),
              slashes.size());
    EXPECT_EQ(tree.back().kind, MenuNodeKind::Plain);
    EXPECT_EQ(tree.back().text, "Sit");
}
