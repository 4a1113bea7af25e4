// tessilor-cli set-description, set-strings and set-menu, and the backups of every writing
// command, run as a script would run them.

#include "tests/support/archive_builder.h"
#include "tests/support/cli_run.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tessilor::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

Bytes TextArchive(const Bytes& strings =
                      StringTableData({{1, "Hi", ""}, {2, "Salut", ""}, {1, "Yo", ""}}, {0xA3})) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 10, "Chair", ObjectData().catalogId(100).price(50));
    builder.addListedChunk("CTSS", 100, "",
                           StringTableData({{1, "Chair", ""}, {1, "A chair.", ""}}));
    builder.addListedChunk("STR#", 128, "Menu", strings, "Menu");
    builder.addListedChunk("TTAs", 200, "", PieMenuData({{1, "Sit", ""}, {1, "Watch/News", "tv"}}));
    return builder.build();
}

// The strings `strings` prints, in order; none when it printed no list of strings.
std::vector<std::string> PrintedStrings(const CommandRun& run) {
    const json strings = At(Document(run), "/strings");
    std::vector<std::string> printed;
    if (strings.is_array()) {
        for (const json& string : strings)
            printed.push_back(string.is_string() ? string.get<std::string>() : string.dump());
    }
    return printed;
}

} // namespace

TEST(CliTextCommandsTest, EachCommandWritesItsTextsAndPrintsTheTableReadBack) {
    struct Case {
        std::vector<std::string> arguments;                // after FILE
        std::vector<std::pair<std::string, json>> printed; // at a JSON pointer, the value
    };
    const Case cases[] = {
        {{"set-description", "0", "catalogName=Throne", "description=Caf\xC3\xA9 \xE2\x82\xAC",
          "developerNotes=v2"},
         {{"/catalogName", "Throne"},
          {"/developerNotes", "v2"},
          {"/description", "Caf\xC3\xA9 \xE2\x82\xAC"}}},
        // The last value of a field counts; 1 is the second US English entry, after the French.
        {{"set-strings", "0", "1=first", "0.comment=c", "1=Bonjour /x"},
         {{"/strings", json::array({"Hi", "Bonjour /x"})}}},
        {{"set-menu", "0", "1=Watch/Films", "0.note=rest"},
         {{"/entries/1/text", "Watch/Films"},
          {"/entries/0/note", "rest"},
          {"/tree/1/children/0/text", "Films"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        TempArchive archive(TextArchive(), "Chair.iff");
        const Bytes original = archive.contents();
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin() + 1, archive.path());
        const CommandRun run = Cli(arguments);
        ASSERT_EQ(run.status, 0);
        for (const auto& [pointer, value] : c.printed)
            EXPECT_EQ(At(Document(run), pointer), value) << pointer << " in " << run.out;
        EXPECT_EQ(ReadFile(archive.path() + ".bak"), original);
        EXPECT_NE(archive.contents(), original);
    }
}

TEST(CliTextCommandsTest, NoBackupIsHonouredWhereverItStands) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"set-strings", "--no-backup", "FILE", "0", "0=A"},
          std::vector<std::string>{"set-strings", "FILE", "0", "0=A", "--no-backup"},
          std::vector<std::string>{"set", "FILE", "--no-backup", "0", "price=9"},
          std::vector<std::string>{"set", "FILE", "0", "price=9", "--no-backup"}}) {
        TempArchive archive(TextArchive());
        std::vector<std::string> withFile = arguments;
        for (std::string& argument : withFile) {
            if (argument == "FILE")
                argument = archive.path();
        }
        EXPECT_EQ(Cli(withFile).status, 0) << arguments[0];
        EXPECT_FALSE(fs::exists(archive.path() + ".bak")) << arguments[0];
    }
    // Without it, set makes the backup before it patches.
    TempArchive archive(TextArchive());
    const Bytes original = archive.contents();
    ASSERT_EQ(Cli({"set", archive.path(), "0", "price=9"}).status, 0);
    EXPECT_EQ(ReadFile(archive.path() + ".bak"), original);
}

// Exit status 5: the table or the archive is not one Tessilor rewrites; nothing is written.
TEST(CliTextCommandsTest, ANonRewritableTableOrArchiveExitsWithFive) {
    Bytes notEditable = StringTableData({{1, "Hi", ""}});
    notEditable[0] = 0x01;
    Bytes trailing = TextArchive();
    trailing.push_back(0);
    struct Case {
        Bytes archive;
        const char* inSentence;
    };
    for (const Case& c :
         {Case{TextArchive(notEditable), "This table's layout is not one Tessilor edits"},
          Case{trailing, "is cut short by the end of the file"}}) {
        TempArchive archive(c.archive);
        const CommandRun run = Cli({"set-strings", archive.path(), "0", "0=x"});
        EXPECT_EQ(run.status, 5);
        EXPECT_TRUE(run.out.empty());
        EXPECT_TRUE(Has(run.err, c.inSentence)) << run.err;
        EXPECT_EQ(archive.contents(), c.archive);
        EXPECT_FALSE(fs::exists(archive.path() + ".bak"));
    }
}

// Usage errors (2): refused characters before the file is opened, fields the table lacks.
TEST(CliTextCommandsTest, RefusedTextsAndMissingEntriesAreUsageErrors) {
    const std::string missing = "/nonexistent/a.iff"; // never opened: the text is refused first
    const std::vector<std::vector<std::string>> beforeOpening = {
        {"set-strings", missing, "0", "0=\xC2\xA3"},
        {"set-menu", missing, "0", "0.note=a\x03"},
        {"set-description", missing, "0", "description=\xE4\xB8\xAD"},
        {"set-description", missing, "0", "price=1"},
        {"set-strings", missing, "0", "0.note=x"},
        {"set-menu", missing, "0", "x=1"},
    };
    for (const auto& arguments : beforeOpening)
        EXPECT_EQ(Cli(arguments).status, 2) << arguments[3];

    TempArchive archive(TextArchive());
    const Bytes original = archive.contents();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"set-strings", archive.path(), "0", "2=x"},
          std::vector<std::string>{"set-menu", archive.path(), "0", "2.note=x"},
          std::vector<std::string>{"set-strings", archive.path(), "1", "0=x"}}) {
        EXPECT_EQ(Cli(arguments).status, 2) << arguments[3];
    }
    EXPECT_EQ(archive.contents(), original);
    EXPECT_FALSE(fs::exists(archive.path() + ".bak"));

    // A description needs a second US English entry.
    ArchiveBuilder builder;
    builder.addListedChunk("CTSS", 100, "", StringTableData({{1, "Chair", ""}, {2, "Chaise", ""}}));
    TempArchive single(builder.build());
    EXPECT_EQ(Cli({"set-description", single.path(), "0", "description=x"}).status, 2);
    EXPECT_EQ(Cli({"set-description", single.path(), "0", "catalogName=Seat"}).status, 0);
}

// set-strings N= changes the string that `strings` shows as N, in a table of several languages
// too, or changes nothing: a number past the list is a usage error (2), and a table whose list
// the reader does not take from its entries one by one is not rewritable (5).
TEST(CliTextCommandsTest, SetStringsChangesTheStringThatStringsShowsAtThatNumber) {
    struct Case {
        const char* name;
        Bytes table;
        std::vector<int> statuses; // for N = 0, 1, ... one past the list
    };
    const Case cases[] = {
        {"German first",
         StringTableData({{2, "Eins", ""}, {1, "One", ""}, {1, "Two", ""}}, {3}),
         {0, 0, 0, 2}},
        {"a language-3 entry ends the list",
         StringTableData({{1, "One", ""}, {3, "Drei", ""}, {1, "Two", ""}}, {3}),
         {0, 2}},
        {"a byte 1 in a comment",
         StringTableData({{1, "One", "a\001b"}, {1, "Two", ""}}, {3}),
         {5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        TempArchive probe(TextArchive(c.table));
        const std::vector<std::string> before = PrintedStrings(Cli({"strings", probe.path(), "0"}));
        ASSERT_EQ(before.size() + 1, c.statuses.size()) << c.name;
        for (std::size_t n = 0; n < c.statuses.size(); ++n) {
            SCOPED_TRACE(std::string(c.name) + ", N = " + std::to_string(n));
            TempArchive archive(TextArchive(c.table));
            const Bytes original = archive.contents();
            const CommandRun run =
                Cli({"set-strings", archive.path(), "0", std::to_string(n) + "=EDITED"});
            EXPECT_EQ(run.status, c.statuses[n]) << run.err;
            std::vector<std::string> expected = before;
            if (run.status == 0) {
                expected[n] = "EDITED";
                EXPECT_EQ(PrintedStrings(run), expected);
            } else {
                EXPECT_TRUE(Has(run.err, "the reader shows")) << run.err;
                EXPECT_EQ(archive.contents(), original);
                EXPECT_FALSE(fs::exists(archive.path() + ".bak"));
            }
            EXPECT_EQ(PrintedStrings(Cli({"strings", archive.path(), "0"})), expected);
        }
    }
}

// A text longer than the readers keep would be read back cut: it is refused, naming the field
// and the bound, and the archive is not opened. The longest kept text is written whole.
TEST(CliTextCommandsTest, ATextLongerThanTheReadersKeepIsAUsageError) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows command line holds no argument that long";
#else
    const std::string kept(65535, 'a');
    const std::string missing = "/nonexistent/a.iff";
    for (const auto& [command, field] :
         {std::pair{"set-description", "description"}, std::pair{"set-strings", "0.comment"},
          std::pair{"set-menu", "1"}}) {
        const CommandRun run = Cli({command, missing, "0", std::string(field) + "=" + kept + "a"});
        EXPECT_EQ(run.status, 2) << command;
        EXPECT_TRUE(run.err.starts_with("tessilor-cli: The text of " + std::string(field) +
                                        " holds 65536 bytes, more than the 65535 bytes a reader "
                                        "keeps of a text; nothing was written (usage: "
                                        "tessilor-cli " +
                                        command + " FILE INDEX "))
            << run.err;
    }
    TempArchive archive(TextArchive());
    const CommandRun run = Cli({"set-description", archive.path(), "0", "description=" + kept});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(At(Document(run), "/description"), kept) << run.out.size();
#endif
}
