#include "viewers/string_tables.h"

#include "iff/atomic_file.h"
#include "iff/file_path.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// An archive whose STR# table lists the given bodies (IDs 128, 129, ... in map and header).
struct StringArchive {
    explicit StringArchive(const Bytes& bytes, std::string_view name = "archive.iff")
        : file(bytes, name) {
        auto outcome = ScanArchive(file.path(), catalog);
        EXPECT_TRUE(outcome.ok() && outcome.value() == ScanOutcome::Scanned);
    }
    Result<StringTable> read(int index = 0) { return ReadStringTable(file.path(), catalog, index); }
    Result<std::filesystem::path> exportTo(const std::filesystem::path& folder, int index = 0) {
        return ExportStringTable(file.path(), catalog, index, folder);
    }
    TempArchive file;
    ChunkCatalog catalog;
};

Bytes OneTable(const Bytes& body, std::string_view name = "Menu") {
    ArchiveBuilder builder;
    builder.addListedChunk("STR#", 128, "", body, name);
    return builder.build();
}

Bytes Text(std::string_view text) {
    Bytes out;
    PutText(out, text);
    return out;
}

// The pound sign of the Western code page, which is also the pad byte.
const std::string kPound = "\xA3";

std::string Cr(std::string text) {
    for (char& c : text)
        c = c == '|' ? '\r' : c;
    return text;
}

} // namespace

TEST(StringTablesTest, ReadsTheUsEnglishStringsAndExportsTheirText) {
    struct Case {
        const char* name;
        Bytes body;
        std::vector<std::string> strings;
        std::string exported; // '|' stands for a carriage return
    };
    const Case cases[] = {
        // A pad byte that ends the chunk: the export stops in front of the last 0.
        {"pad ends the chunk",
         StringTableData({{1, "Hi", ""}, {1, "Yo", ""}}, {0xA3}),
         {"Hi", "Yo"},
         "Hi|||Yo|"},
        {"language 3 ends the table",
         StringTableData({{1, "Hi", ""}, {1, "Yo", ""}, {3, "Drei", ""}}),
         {"Hi", "Yo"},
         "Hi|||Yo|"},
        // The skip passes over entries in other languages; the export writes their code as is.
        {"other language skipped",
         StringTableData({{1, "Sit", ""}, {2, "Sitzen", "de"}, {1, "Move", ""}}, {3}),
         {"Sit", "Move"},
         "Sit||\x02Sitzen|de||Move|"},
        // An empty value yields its 0 byte and the comment behind it, shown empty.
        {"empty value",
         StringTableData({{1, "A", ""}, {1, "", "x"}, {1, "B", ""}}, {3}),
         {"A", std::string("\0x", 2), "B"},
         "A||||x||B|"},
        // 0xA3 in a comment ends the table; in a value it does not. The export stops in front of
        // the byte before any 0xA3.
        {"pound in a comment",
         StringTableData({{1, "A", "5" + kPound}, {1, "B", ""}}, {3}),
         {"A"},
         "A|"},
        {"pound in a value",
         StringTableData({{1, "ab" + kPound + "c", ""}, {1, "B", ""}}, {3}),
         {"ab" + kPound + "c", "B"},
         "a"},
    };
    for (const Case& c : cases) {
        StringArchive archive(OneTable(c.body));
        auto table = archive.read();
        ASSERT_TRUE(table.ok()) << c.name;
        EXPECT_EQ(table->strings, c.strings) << c.name;
        const std::filesystem::path folder = archive.file.folder();
        auto exported = archive.exportTo(folder);
        ASSERT_TRUE(exported.ok()) << c.name;
        EXPECT_EQ(exported.value(), folder / "#128#Menu.cst");
        const Bytes written = ReadFile(exported.value());
        EXPECT_EQ(std::string(written.begin(), written.end()), Cr(c.exported)) << c.name;
    }
}

TEST(StringTablesTest, ShownStringsAreCutAtTheirFirstZero) {
    EXPECT_EQ(ShownString(std::string("\0x", 2)), "");
    EXPECT_EQ(ShownString("Sit"), "Sit");
}

TEST(StringTablesTest, AChunkWithoutMarkerRunsOnIntoTheNextChunk) {
    // The skip runs through the next chunk's header to the 1 that starts its label, which then
    // gives a further string; the 3 in that chunk's data ends the table.
    ArchiveBuilder builder;
    builder.addListedChunk("STR#", 128, "", StringTableData({{1, "Hi", ""}}), "Menu");
    builder.addChunk("ABCD", 2,
                     "\x01"
                     "Extra",
                     {3});
    StringArchive archive(builder.build());
    auto table = archive.read();
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(table->strings, (std::vector<std::string>{"Hi", "Extra"}));
}

TEST(StringTablesTest, TheIdComesFromTheChunkHeader) {
    ArchiveBuilder builder;
    const std::uint32_t chunk =
        builder.addChunk("STR#", 0x1080, "", StringTableData({{1, "A", ""}}, {3}));
    builder.listEntry("STR#", {chunk, 7, "Menu", true});
    StringArchive archive(builder.build());
    EXPECT_EQ(archive.catalog.strs.entries[0].id, 7);
    // Exporting first refreshes the ID just as reading does.
    auto exported = archive.exportTo(archive.file.folder());
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ(exported->filename().string(), "#4224#Menu.cst");
    archive.catalog.strs.entries[0].id = 7;
    auto table = archive.read();
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(table->id, 4224);
    EXPECT_EQ(archive.catalog.strs.entries[0].id, 4224);
}

TEST(StringTablesTest, ExportNamesStayInTheirFolderAndKeepOrdinaryCharacters) {
    EXPECT_EQ(StringTableExportName(128, "Menu"), "#128#Menu.cst");
    EXPECT_EQ(StringTableExportName(65535, "Prices \xA3"), "#65535#Prices \u00A3.cst");
    EXPECT_EQ(StringTableExportName(1, "../a\\b<c>d:e\"f|g?h*i\x01j\x1F"
                                       "k"),
              "#1#.._a_b_c_d_e_f_g_h_i_j_k.cst");

    StringArchive archive(OneTable(StringTableData({{1, "A", ""}}, {3}), "../../escape/x"));
    const std::filesystem::path folder = archive.file.folder() / "exports";
    std::filesystem::create_directory(folder);
    auto exported = archive.exportTo(folder);
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ(exported.value(), folder / "#128#.._.._escape_x.cst");
    EXPECT_TRUE(std::filesystem::exists(exported.value()));
}

TEST(StringTablesTest, TheExportReplacesALongerOlderFileWhole) {
    StringArchive archive(OneTable(StringTableData({{1, "Hi", ""}, {1, "Yo", ""}}, {0xA3})));
    const std::filesystem::path path = archive.file.folder() / "#128#Menu.cst";
    WriteFile(path, Text("an older and much longer export"));
    ASSERT_TRUE(archive.exportTo(archive.file.folder()).ok());
    EXPECT_EQ(ReadFile(path), Text("Hi\r\r\rYo\r"));
    ASSERT_TRUE(archive.exportTo(archive.file.folder()).ok());
    EXPECT_EQ(ReadFile(path), Text("Hi\r\r\rYo\r"));
}

// The export never writes into the file it replaces: a write that fails anywhere (a full disk, a
// failing flush or rename) leaves an older export byte for byte and no file beside it.
TEST(StringTablesTest, AFailingExportLeavesTheOlderExportWhole) {
    StringArchive archive(OneTable(StringTableData({{1, "Hi", ""}, {1, "Yo", ""}}, {0xA3})));
    const std::filesystem::path folder = archive.file.folder() / "exports";
    std::filesystem::create_directory(folder);
    const Bytes older = Text("an older export");
    WriteFile(folder / "#128#Menu.cst", older);
    WriteFaultPlan full, flush, rename;
    full.failAfterBytes = 3;
    flush.failFlush = true;
    rename.failRename = true;
    for (const WriteFaultPlan& plan : {full, flush, rename}) {
        const WriteFaults faults(plan);
        const auto failed = archive.exportTo(folder);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), ArchiveError::WriteFailed);
        EXPECT_EQ(ReadFile(folder / "#128#Menu.cst"), older);
        EXPECT_EQ(NamesIn(folder), std::set<std::string>{"#128#Menu.cst"});
    }
}

TEST(StringTablesTest, FailuresAreReportedNotIgnored) {
    StringArchive archive(OneTable(StringTableData({{1, "Hi", ""}}, {3})));
    EXPECT_EQ(archive.read(1).error(), ArchiveError::IndexOutsideTable);
    EXPECT_EQ(archive.exportTo(archive.file.folder(), -1).error(), ArchiveError::IndexOutsideTable);
    EXPECT_EQ(archive.exportTo(archive.file.folder() / "missing").error(),
              ArchiveError::CannotOpenToWrite);
    EXPECT_EQ(ReadStringTable("/nonexistent/a.iff", archive.catalog, 0).error(),
              ArchiveError::CannotOpen);
    EXPECT_EQ(
        ExportStringTable("/nonexistent/a.iff", archive.catalog, 0, archive.file.folder()).error(),
        ArchiveError::CannotOpen);

    // A link to a device under the export's name is replaced by the export, never written
    // through.
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device files";
#else
    const std::filesystem::path path = archive.file.folder() / "#128#Menu.cst";
    std::filesystem::create_symlink("/dev/full", path);
    ASSERT_TRUE(archive.exportTo(archive.file.folder()).ok());
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadFile(path), Text("Hi\r"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
#endif
}

TEST(StringTablesTest, WalksEndAtThreeHundredAndOneStringsAndAtTheEndOfTheFile) {
    std::vector<TextEntry> many(400, TextEntry{1, "s", ""});
    StringArchive crowded(OneTable(StringTableData(many, {3})));
    auto table = crowded.read();
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(table->strings.size(), 301u);

    // A table at the very end of the file with no marker, and a chunk size far past the file.
    ArchiveBuilder builder;
    const std::uint32_t map = builder.nextOffset();
    const std::uint32_t last = map + 76 + 20 + 8 + 11; // after one entry with a one-letter name
    builder.listEntry("STR#", {last - 81, 1, "M", true});
    builder.appendMapBytes(Text("Tail"));
    StringArchive cut(builder.build());
    table = cut.read();
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(table->strings, std::vector<std::string>{"Tail"});
    auto exported = cut.exportTo(cut.file.folder());
    ASSERT_TRUE(exported.ok());
}

TEST(StringTablesTest, ATruncatedArchiveNeverReadsOutsideTheFile) {
    ArchiveBuilder builder;
    builder.addListedChunk(
        "STR#", 128, "",
        StringTableData({{1, "Sit", "x"}, {2, "Sitzen", ""}, {1, "Move", ""}}, {3}), "A");
    builder.addListedChunk("STR#", 129, "", StringTableData({{1, "Cheap", ""}}), "B");
    const Bytes whole = builder.build();
    StringArchive archive(whole);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        WriteFile(archive.file.path(),
                  Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        for (int index = 0; index < archive.catalog.strs.count; ++index) {
            auto table = archive.read(index);
            ASSERT_TRUE(table.ok());
            EXPECT_FALSE(table->strings.empty());
            ASSERT_TRUE(archive.exportTo(archive.file.folder(), index).ok());
        }
    }
}

TEST(StringTablesTest, ExportsIntoAFolderAndUnderANameOutsideTheAnsiCodePage) {
    // On Windows narrow names go through the ANSI code page: a Greek folder could not be named
    // at all, and the pound sign of the table's name would land as two other characters.
    StringArchive archive(OneTable(StringTableData({{1, "A", ""}}, {3}), "Prices " + kPound),
                          "Ωδή José.iff");
    const std::filesystem::path folder = archive.file.folder() / PathFromUtf8("Εξαγωγή 日本");
    std::filesystem::create_directory(folder);
    auto exported = archive.exportTo(folder);
    ASSERT_TRUE(exported.ok()) << exported.failure().reason;
    EXPECT_EQ(Utf8FromPath(exported->filename()), "#128#Prices \u00A3.cst");
    EXPECT_TRUE(std::filesystem::exists(folder / PathFromUtf8("#128#Prices \u00A3.cst")));
}
