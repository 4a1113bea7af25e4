/*
 * Tests that ReadPieMenuStrings pulls text and note pairs out of a TTAs chunk, and that
 * BuildMenuTree groups those texts at their slashes. Each case builds a one-chunk archive with
 * ArchiveBuilder, scans it into a ChunkCatalog and reads an entry through that catalog, so the
 * scan has to come before any read. Outline flattens each tree into indented text, so a whole tree
 * is checked with one string compare.
 */
#include "viewers/pie_menu_strings.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// Owns the temporary file and the catalog scanned from it. The scan runs in the constructor, after
// file is built, so read always finds a filled catalog.
struct MenuArchive {
    explicit MenuArchive(const Bytes& bytes) : file(bytes) {
        EXPECT_TRUE(ScanArchive(file.path(), catalog).ok());
    }
    // The index is a position in the catalog's TTAs table, and OneMenu lists only position 0.
    Result<PieMenuStrings> read(int index = 0) {
        return ReadPieMenuStrings(file.path(), catalog, index);
    }
    TempArchive file;
    ChunkCatalog catalog;
};

// Makes body the only listed TTAs chunk, with id 128 and an empty label.
Bytes OneMenu(const Bytes& body) {
    ArchiveBuilder builder;
    builder.addListedChunk("TTAs", 128, "", body);
    return builder.build();
}

// A failed read is recorded and an empty list returned, so the case compares and fails instead of
// dereferencing an error.
std::vector<PieMenuEntry> Read(const Bytes& body) {
    MenuArchive archive(OneMenu(body));
    auto menu = archive.read();
    EXPECT_TRUE(menu.ok());
    return menu.ok() ? menu->entries : std::vector<PieMenuEntry>{};
}

std::vector<PieMenuEntry> Texts(std::initializer_list<const char*> texts) {
    std::vector<PieMenuEntry> entries;
    for (const char* text : texts)
        entries.push_back({text, ""});
    return entries;
}

// The tree as text: "plain Sit #0", "group Watch" with "  command News #1" lines below it.
std::string Outline(const std::vector<MenuNode>& nodes, const std::string& indent = "") {
    // Groups print no index, and other nodes print their entryIndex. Children are outlined with
    // two more spaces, and a node without children adds nothing after its newline.
    std::string out;
    for (const MenuNode& node : nodes) {
        const char* kind = node.kind == MenuNodeKind::Plain   ? "plain"
                           : node.kind == MenuNodeKind::Group ? "group"
                                                              : "command";
        out += indent + kind + " " + node.text;
        if (node.kind != MenuNodeKind::Group)
            out += " #" + std::to_string(node.entryIndex);
        out += "\n" + Outline(node.children, indent + "  ");
    }
    return out;
}

} // namespace

TEST(PieMenuStringsTest, ReadsTextsAndNotesUpToTheEndMarker) {
    struct Case {
        const char* name;
        Bytes body;
        std::vector<PieMenuEntry> entries;
    };
    Bytes endsAtFour = PieMenuData({{1, "Sit", "x"}});
    // Writing 0xA3 at body byte 4 makes the list end before the one entry that was written, so
    // this case expects no entries.
    endsAtFour[4] = 0xA3;
    // In the note rule case, a note starting with a space, "!" or "~" reads as empty, notes
    // starting with a quote or "}" are kept whole, and an empty text keeps its note. In "other
    // languages", "Hidden" is never read because the code 3 before it ends the list.
    const Case cases[] = {
        {"two entries",
         PieMenuData({{1, "Sit", "sit down"}, {1, "Watch/News", "news"}}),
         {{"Sit", "sit down"}, {"Watch/News", "news"}}},
        {"empty list, 3", PieMenuData({}, 3), {}},
        {"empty list, 0xA3", endsAtFour, {}},
        // Any first language code but 3 and 0xA3 starts the first entry.
        {"first code 2", PieMenuData({{2, "Zwei", "n"}}), {{"Zwei", "n"}}},
        {"note rule",
         PieMenuData({{1, "a", " blank first"},
                      {1, "b", "!bang"},
                      {1, "c", "~tilde"},
                      {1, "d", "\"quoted"},
                      {1, "e", "}brace"},
                      {1, "", "note of nothing"}}),
         {{"a", ""},
          {"b", ""},
          {"c", ""},
          {"d", "\"quoted"},
          {"e", "}brace"},
          {"", "note of nothing"}}},
        // Language 2 entries are passed over in the note's skip; language 3 ends the list.
        {"other languages",
         PieMenuData({{1, "Sit", "one"},
                      {2, "Sitzen", "zwei"},
                      {1, "Walk", ""},
                      {3, "Gehen", ""},
                      {1, "Hidden", ""}}),
         {{"Sit", "one"}, {"Walk", ""}}},
        // A note without a NUL before the stop byte keeps the stop byte.
        {"note without nul", Bytes{0xFD, 0xFF, 1, 0, 1, 'a', 0, 'n', 'o', 3}, {{"a", "no\x03"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.body), c.entries) << c.name;
}

// The map lists the chunk with id 5, but its header carries 0x9C40, which is 40000. The catalog
// shows 5 after the scan and 40000 after the read, so reading takes the header id and writes it
// back into the entry. Since 40000 is above 32767, it only comes out positive when read unsigned.
TEST(PieMenuStringsTest, TheIdComesFromTheChunkHeaderUnsigned) {
    ArchiveBuilder builder;
    const std::uint32_t chunk = builder.addChunk("TTAs", 0x9C40, "", PieMenuData({{1, "A", ""}}));
    builder.listEntry("TTAs", {chunk, 5, "", true});
    MenuArchive archive(builder.build());
    EXPECT_EQ(archive.catalog.ttas.entries[0].id, 5);
    auto menu = archive.read();
    ASSERT_TRUE(menu.ok());
    EXPECT_EQ(menu->id, 40000);
    EXPECT_EQ(archive.catalog.ttas.entries[0].id, 40000);
}

TEST(PieMenuStringsTest, WalksEndAtThreeHundredAndOneEntriesAndAtTheEndOfTheFile) {
    // 500 entries are written, but the walk stops after 301.
    EXPECT_EQ(Read(PieMenuData(std::vector<TextEntry>(500, TextEntry{1, "x", "y"}))).size(), 301u);

    // No marker anywhere: every cut of the file ends the walk at the end of the file.
    ArchiveBuilder builder;
    builder.addListedChunk("TTAs", 128, "", PieMenuData({{1, "Sit", "down"}, {1, "Go", "away"}}));
    const Bytes whole = builder.build();
    MenuArchive archive(whole);
    const std::uint64_t chunk = archive.catalog.ttas.entries[0].offset;
    // The catalog keeps the offsets from scanning the whole file, while each pass rewrites the
    // file as a prefix of 0 up to all of its bytes. Every read must therefore succeed and stop at
    // the file's end.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        WriteFile(archive.file.path(),
                  Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        auto menu = archive.read();
        ASSERT_TRUE(menu.ok());
        if (length == chunk + 76 + 6) { // the first text cut after "S"
            EXPECT_EQ(menu->entries, (std::vector<PieMenuEntry>{{"S", ""}}));
        }
        if (length == chunk + 76 + 12) { // the first note cut after "dow"
            EXPECT_EQ(menu->entries, (std::vector<PieMenuEntry>{{"Sit", "dow"}}));
        }
    }
}

// With one menu listed, index 1 is past the table and gives IndexOutsideTable. A path that cannot
// be opened gives CannotOpen even with a good catalog.
TEST(PieMenuStringsTest, FailsOnlyForAMissingFileOrEntry) {
    MenuArchive archive(OneMenu(PieMenuData({})));
    EXPECT_EQ(archive.read(1).error(), ArchiveError::IndexOutsideTable);
    EXPECT_EQ(ReadPieMenuStrings("/nonexistent/a.iff", archive.catalog, 0).error(),
              ArchiveError::CannotOpen);
}

TEST(MenuTreeTest, GroupsCommandsUnderTheTextBeforeEachSlash) {
    struct Case {
        const char* name;
        std::vector<PieMenuEntry> entries;
        const char* outline;
    };
    // A command joins the newest group only when its group text matches. So a plain entry in
    // between leaves Watch open, but a Play group in between starts a second Watch group. Each
    // slash yields its own group and command, both pointing at the same entry, and the "#" numbers
    // are positions in the input list.
    const Case cases[] = {
        {"flat", Texts({"Sit", "Stand"}), "plain Sit #0\nplain Stand #1\n"},
        {"shared group", Texts({"Watch/News", "Watch/Sports"}),
         "group Watch\n  command News #0\n  command Sports #1\n"},
        {"plain nodes keep the group", Texts({"Watch/News", "Sit", "Watch/Sports"}),
         "group Watch\n  command News #0\n  command Sports #2\nplain Sit #1\n"},
        {"a group that comes back", Texts({"Watch/News", "Play/Cards", "Watch/Sports"}),
         "group Watch\n  command News #0\ngroup Play\n  command Cards #1\ngroup Watch\n  command "
         "Sports #2\n"},
        {"two slashes", Texts({"A/B/C"}), "group A\n  command B/C #0\ngroup A/B\n  command C #0\n"},
        {"empty command", Texts({"Walk To/"}), "group Walk To\n  command  #0\n"},
        {"empty text", Texts({""}), "plain  #0\n"},
        // A leading "/" before any group: an empty group, which later leading slashes share.
        {"leading slash", Texts({"/Top", "/Again", "A/x"}),
         "group \n  command Top #0\n  command Again #1\ngroup A\n  command x #2\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outline(BuildMenuTree(c.entries)), c.outline) << c.name;
}
