// tessilor-cli run as a script would run it: exit statuses, documents and the bytes on disk.

#include "iff/file_path.h"
#include "tests/support/archive_builder.h"
#include "tests/support/cli_run.h"
#include "tests/support/run_command.h"

#ifndef _WIN32
#include "tests/support/file_size_limit.h"
#endif

#include "tessilor_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

using namespace tessilor::testing;
using nlohmann::json;
using tessilor::PathFromUtf8;
using tessilor::Utf8FromPath;

TEST(CliTest, ListsTheSampleObjectsAsTheMainWindowShowsThem) {
    const CommandRun run = Cli({"objects", TESSILOR_SAMPLE});
    ASSERT_EQ(run.status, 0);
    const json objects = At(Document(run), "/objects");
    EXPECT_EQ(At(objects, "/0/row"), "Comfy Armchair  128") << run.out;
    EXPECT_EQ(At(objects, "/2/roomName"), "Bedroom, Study");
    EXPECT_EQ(At(objects, "/3/catalogName"), "No Description");
    EXPECT_EQ(At(objects, "/3/thumbnailPosition"), nullptr);
}

TEST(CliTest, ExitStatusesTellUsageOutcomeAndFileErrorsApart) {
    TempArchive notArchive(Bytes{'n', 'o', 'p', 'e'});
    ArchiveBuilder noMap;
    noMap.setMapType("RSMP");
    TempArchive withoutMap(noMap.build());
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* pointer = nullptr; // a value of the document, when one is printed
        json value = nullptr;
    };
    const Case cases[] = {
        {{"frobnicate"}, 2},
        {{"object", TESSILOR_SAMPLE, "4"}, 2},
        {{"object", TESSILOR_SAMPLE, "x"}, 2},
        {{"set", TESSILOR_SAMPLE, "0", "colour=3"}, 2},
        {{"objects", notArchive.path()}, 3, "/outcome", "NotAnArchive"},
        {{"objects", withoutMap.path()}, 3, "/outcome", "NoResourceMap"},
        {{"scan", notArchive.path()}, 0, "/message", "Not a Valid IFF"},
        {{"objects", "/nonexistent/archive.iff"}, 4},
        {{"description", "/nonexistent/archive.iff", "-1"}, 4},
        {{"description", "/nonexistent/archive.iff", "0"}, 4},
        {{"description", TESSILOR_SAMPLE, "-1"}, 0},
    };
    for (const Case& c : cases) {
        const CommandRun run = Cli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[0];
        if (c.pointer != nullptr) {
            EXPECT_EQ(At(Document(run), c.pointer), c.value) << run.out;
        }
    }
    // -1 gives the texts shown for an object without a description.
    const json none = At(Document(Cli({"description", TESSILOR_SAMPLE, "-1"})), "/description");
    EXPECT_TRUE(none.is_string() && Has(none.get<std::string>(), "TIP: Check for Thumbnails."))
        << none;
}

TEST(CliTest, SetWritesTheNamedFieldsAndKeepsTheRestOfTheGroup) {
    TempArchive archive(ReadFile(TESSILOR_SAMPLE));
    const Bytes before = archive.contents();
    const CommandRun run =
        Cli({"set", archive.path(), "1", "price=-1", "funScore=7", "guid2=abcd", "roomFlags=33"});
    ASSERT_EQ(run.status, 0) << run.out;
    const json object = Document(run);
    EXPECT_EQ(At(object, "/price"), -1) << run.out;
    EXPECT_EQ(At(object, "/salePrice"), 650); // the rest of the Value group is kept
    EXPECT_EQ(At(object, "/funScore"), 7);
    EXPECT_EQ(At(object, "/clonedFrom"), "ABCD1234");
    EXPECT_EQ(At(object, "/roomName"), "Kitchen, Dining Room");
    const Bytes after = archive.contents();
    ASSERT_EQ(after.size(), before.size());
}

// The GUIDs are shown by what they are, each as `guids` prints one, and the self-depreciating word
// as the dialog's tick box: ticked, unticked, or greyed for a word other than 0 and 1.
TEST(CliTest, ObjectShowsLabelledGuidsAndSelfDepreciatingAsABoolean) {
    struct Case {
        std::string value; // given to set
        json shown;
        std::string sameAs; // the word the value is written as
    };
    const Case cases[] = {
        {"true", true, "1"}, {"false", false, "0"}, {"1", true, "1"}, {"2", nullptr, "2"}};
    for (const Case& c : cases) {
        TempArchive archive(ReadFile(TESSILOR_SAMPLE));
        TempArchive word(ReadFile(TESSILOR_SAMPLE));
        const CommandRun run = Cli({"set", archive.path(), "0", "selfDepreciating=" + c.value,
                                    "guid0=0ab0", "guid1=1234", "guid3=0001", "guid4=ffff"});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(Cli({"set", word.path(), "0", "selfDepreciating=" + c.sameAs, "guid0=0ab0",
                       "guid1=1234", "guid3=0001", "guid4=ffff"})
                      .status,
                  0);
        EXPECT_EQ(archive.contents(), word.contents()) << c.value;
        const json object = Document(Cli({"object", archive.path(), "0"}));
        EXPECT_EQ(At(object, "/selfDepreciating"), c.shown) << c.value;
        EXPECT_EQ(At(object, "/guid"), "0AB01234");
        EXPECT_EQ(At(object, "/attributeClone").get<std::string>().substr(0, 4), "FFFF");
        EXPECT_EQ(At(object, "/clonedFrom").get<std::string>().substr(4), "0001");
        EXPECT_FALSE(object.contains("guidText")) << "replaced by the labelled fields";
    }
    TempArchive archive(ReadFile(TESSILOR_SAMPLE));
    EXPECT_EQ(Cli({"set", archive.path(), "0", "selfDepreciating=yes"}).status, 2);
    EXPECT_EQ(archive.contents(), ReadFile(TESSILOR_SAMPLE));
}

TEST(CliTest, AFailedSetWritesNothing) {
    // The object's record is too short for the GUID words at the end, but holds the price.
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 1, "Short", ObjectData(100));
    TempArchive archive(builder.build());
    const Bytes before = archive.contents();
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"set", archive.path(), "0", "price=5", "guid5=0000"},
             {"set", archive.path(), "0", "price=5", "skillFlags=40000"},
             {"set", archive.path(), "0", "price=5", "guid1=12345"},
         }) {
        const CommandRun run = Cli(arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(archive.contents(), before);
    }
}

TEST(CliTest, MalformedArchivesGiveADocumentOrAnErrorNeverACrash) {
    const Bytes sample = ReadFile(TESSILOR_SAMPLE);
    for (std::size_t length = 0; length < sample.size(); length += 97) {
        TempArchive cut(Bytes(sample.begin(), sample.begin() + static_cast<long>(length)));
        for (const char* command : {"scan", "objects"}) {
            const CommandRun run = Cli({command, cut.path()});
            EXPECT_TRUE(run.status == 0 || run.status == 3 || run.status == 4) << command << length;
        }
    }
}

TEST(CliTest, ResourceCommandsShowTheSampleAsTheWindowsWould) {
    const std::filesystem::path folder = MakeTempFolder();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::pair<std::string, json>> values; // at a JSON pointer, the value
    };
    const Case cases[] = {
        // An entry in another language is passed over; the map's name keeps its pound sign.
        {{"strings", TESSILOR_SAMPLE, "0"},
         0,
         {{"/id", 128}, {"/name", "Menu"}, {"/strings", json::array({"Sit", "Relax", "Move"})}}},
        {{"strings", TESSILOR_SAMPLE, "1"},
         0,
         {{"/name", "Prices \u00A3"}, {"/strings", json::array({"Cheap", "Dear"})}}},
        {{"bhav", TESSILOR_SAMPLE, "0"},
         0,
         {{"/instructionCount", 3},
          {"/header6Hex", "0500"},
          {"/cells/0", json::array({"0200 FDFE", "0000 0100", "0A00 0000"})}}},
        {{"dgrp", TESSILOR_SAMPLE, "0"},
         0,
         {{"/rowCount", 2}, {"/rows/0", json::array({1, -1, -32768, 32767, 0, 0, 0, 0})}}},
        // Watch/... share a group; A/B/C gives B/C under A and C under A/B; German is hidden.
        {{"ttas", TESSILOR_SAMPLE, "0"},
         0,
         {{"/id", 128},
          {"/tree/1/text", "Watch"},
          {"/tree/1/entryIndex", nullptr},
          {"/tree/1/children/1/text", "Sports"},
          {"/tree/1/children/1/entryIndex", 2},
          {"/tree/2/text", "A"},
          {"/tree/2/children/0/text", "B/C"},
          {"/tree/3/text", "A/B"},
          {"/tree/3/children/0/text", "C"},
          {"/entries/3/text", "Watch/Cartoons"},
          {"/entries/3/note", ""}}},
        {{"ttas", TESSILOR_SAMPLE, "1"},
         0,
         {{"/tree/1/kind", "plain"}, {"/tree/1/text", "Turn Off"}}},
        {{"palette", TESSILOR_SAMPLE, "1"},
         0,
         {{"/id", 2}, {"/colors/0", json::array({0, 60, 89})}}},
        {{"thumbnails", TESSILOR_SAMPLE, "--dir", folder.string()},
         0,
         {{"/2/name", "Lamp thumb"},
          {"/2/bytes", 5814},
          {"/2/path", Utf8FromPath(folder / "thumbnail-2.bmp")}}},
        {{"export-strings", TESSILOR_SAMPLE, "1", "--dir", folder.string()},
         0,
         {{"/path", Utf8FromPath(folder / PathFromUtf8("#129#Prices \u00A3.cst"))}}},
        {{"strings", TESSILOR_SAMPLE, "2"}, 2, {}},
        {{"palette", TESSILOR_SAMPLE, "-1"}, 2, {}},
        {{"thumbnails", TESSILOR_SAMPLE}, 2, {}},
        {{"bhav", TESSILOR_SAMPLE, "0", "--dir", "x"}, 2, {}},
        {{"export-strings", TESSILOR_SAMPLE, "0", "--dir", (folder / "missing").string()}, 4, {}},
        {{"dgrp", "/nonexistent/archive.iff", "0"}, 4, {}},
    };
    for (const Case& c : cases) {
        const CommandRun run = Cli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.arguments.back();
        if (c.status != 0) {
            EXPECT_EQ(run.out, "") << c.arguments[0];
        }
        const json document = Document(run);
        for (const auto& [pointer, value] : c.values)
            EXPECT_EQ(At(document, pointer), value) << pointer << "\n" << run.out;
    }
    EXPECT_EQ(ReadFile(folder / "thumbnail-0.bmp").size(), 5814u);
    EXPECT_EQ(ReadFile(folder / PathFromUtf8("#129#Prices \u00A3.cst")),
              (Bytes{'C', 'h', 'e', 'a', 'p', 13, 13, 13, 'D', 'e', 'a', 'r', 13}));
    std::filesystem::remove_all(folder);
}

TEST(CliTest, ResourceCommandsOnBrokenArchivesGiveADocumentOrAnError) {
    // Entries of every type whose chunks begin past the end of the file (the map alone is about
    // 300 bytes long), and entries whose header lies in the map and whose data the file ends in.
    ArchiveBuilder builder;
    for (const char* type : {"STR#", "BHAV", "DGRP", "TTAs", "PALT", "BMP_"})
        builder.listEntry(type, {5000, 1, "", true});
    for (const char* type : {"STR#", "BHAV", "DGRP", "BMP_"})
        builder.listEntry(type, {200, 2, "", true});
    TempArchive broken(builder.build());

    const Bytes sample = ReadFile(TESSILOR_SAMPLE);
    std::vector<std::string> archives{broken.path()};
    std::vector<std::unique_ptr<TempArchive>> cuts;
    for (std::size_t length = 0; length < sample.size(); length += 1013) {
        cuts.push_back(std::make_unique<TempArchive>(
            Bytes(sample.begin(), sample.begin() + static_cast<long>(length))));
        archives.push_back(cuts.back()->path());
    }
    const std::filesystem::path folder = MakeTempFolder();
    for (const std::string& archive : archives) {
        for (const char* command :
             {"strings", "export-strings", "bhav", "dgrp", "ttas", "palette"}) {
            for (const char* index : {"0", "1"}) {
                std::vector<std::string> arguments{command, archive, index};
                if (std::string(command) == "export-strings")
                    arguments.insert(arguments.end(), {"--dir", folder.string()});
                const CommandRun run = Cli(arguments);
                EXPECT_TRUE(run.status == 0 || run.status == 2 || run.status == 3 ||
                            run.status == 4)
                    << command << " " << archive << " " << run.status;
                // A document exactly when the command did its work or the scan failed.
                EXPECT_EQ(run.status == 0 || run.status == 3, !run.out.empty()) << command;
            }
        }
        const CommandRun run = Cli({"thumbnails", archive, "--dir", folder.string()});
        EXPECT_TRUE(run.status == 0 || run.status == 3) << archive;
    }
    std::filesystem::remove_all(folder);
}

TEST(CliTest, VersionIsTheProjectVersion) {
    for (const char* option : {"--version", "-V"}) {
        const CommandRun run = Cli({option});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.out, "tessilor-cli " TESSILOR_VERSION "\n") << option;
    }
}

// Every command takes its arguments by the same rules and says what is wrong with them in the
// same words, in one sentence that ends with its usage line; nothing is printed on standard
// output and no file is read.
TEST(CliTest, UsageErrorsSayWhatIsWrongInTheSameWordsForEveryCommand) {
    const std::string missing = "/nonexistent/a.iff";
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const Case cases[] = {
        {{"frobnicate"}, "Unknown command \"frobnicate\"; see tessilor-cli --help."},
        {{"--frob"}, "Unknown option \"--frob\"; see tessilor-cli --help."},
        {{"scan"}, "Missing FILE (usage: tessilor-cli scan FILE)."},
        {{"set", missing},
         "Missing INDEX and NAME=VALUE (usage: tessilor-cli set FILE INDEX "
         "NAME=VALUE...)."},
        {{"guids"}, "Missing PATH (usage: tessilor-cli guids PATH... [--exit-code])."},
        {{"thumbnails", missing},
         "Missing --dir DIR (usage: tessilor-cli thumbnails FILE --dir DIR)."},
        {{"scan", missing, "b"}, "Unexpected argument \"b\" (usage: tessilor-cli scan FILE)."},
        {{"objects", "-x.iff"}, "Unknown option \"-x.iff\" (usage: tessilor-cli objects FILE)."},
        {{"bhav", missing, "0", "--dir", "x"},
         "Unknown option \"--dir\" (usage: tessilor-cli bhav FILE INDEX)."},
        {{"export-strings", missing, "0", "--dir"},
         "--dir needs DIR (usage: tessilor-cli export-strings FILE INDEX [--dir DIR])."},
        {{"import-thumbnail", missing, "0", missing, "--dir", "x", "--dir", "y"},
         "--dir is given more than once (usage: tessilor-cli import-thumbnail FILE INDEX PICTURE "
         "[--no-backup] [--dir DIR])."},
        {{"clone", missing, "copy.iff", "--unique-in"},
         "--unique-in needs DIR (usage: tessilor-cli clone SRC DEST [--unique-in DIR]... "
         "[--replace])."},
        {{"set", missing, "0", "colour=3"},
         "Unknown field \"colour\" (usage: tessilor-cli set FILE INDEX NAME=VALUE...)."},
        {{"set-strings", missing, "0", "Sit"},
         "Expected NAME=TEXT, got \"Sit\" (usage: tessilor-cli set-strings FILE INDEX N=TEXT... "
         "N.comment=TEXT... [--no-backup])."},
    };
    for (const Case& c : cases) {
        const CommandRun run = Cli(c.arguments);
        EXPECT_EQ(run.status, 2) << c.err;
        EXPECT_EQ(run.out, "") << c.err;
        EXPECT_EQ(run.err, "tessilor-cli: " + c.err + "\n");
    }
}

// "--" ends the options: a file named like an option is named after it. A number below zero
// is an INDEX, a file named like a command is a file, and a value in brackets or with commas is
// taken whole.
TEST(CliTest, ArgumentsThatLookLikeOptionsListsOrCommandsAreTakenAsGiven) {
    const std::filesystem::path folder = MakeTempFolder();
    for (const char* name : {"-x.iff", "[a,b].iff", "scan"})
        WriteFile(folder / name, ReadFile(TESSILOR_SAMPLE));
    struct Case {
        std::vector<std::string> arguments;
        std::string pointer;
        json value;
    };
    const Case cases[] = {
        {{"objects", "--", "-x.iff"}, "/objects/0/row", "Comfy Armchair  128"},
        {{"objects", "[a,b].iff"}, "/objects/0/row", "Comfy Armchair  128"},
        {{"objects", "scan"}, "/objects/0/row", "Comfy Armchair  128"},
        {{"description", "[a,b].iff", "-1"}, "/catalogName", "No Description"},
        {{"set", "--no-backup", "--", "-x.iff", "1", "price=-5"}, "/price", -5},
        {{"guids", "[a,b].iff", "--", "-x.iff", "scan"}, "/archives", 3},
        // Where "[a,b].iff" was split, "a" and "b" would be named as not searched.
        {{"clone", "--unique-in", "[a,b].iff", "scan", "--", "-copy.iff"}, "/path", "-copy.iff"},
    };
    for (const Case& c : cases) {
        const CommandRun run = RunProgram(TESSILOR_CLI, c.arguments, Utf8FromPath(folder));
        EXPECT_EQ(run.status, 0) << c.arguments[0] << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.arguments[0];
        EXPECT_EQ(At(Document(run), c.pointer), c.value) << c.arguments[0] << "\n" << run.out;
    }
    EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"-x.iff", "[a,b].iff", "scan", "-copy.iff"}));
    std::filesystem::remove_all(folder);
}

TEST(CliTest, EveryCommandExplainsItselfAfterHelpWithoutTouchingAFile) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {{"scan", "--help"}, {"Usage: tessilor-cli scan FILE\n", "FILE"}},
        {{"objects", "-h"}, {"Usage: tessilor-cli objects FILE\n"}},
        {{"object", "--help"}, {"Usage: tessilor-cli object FILE INDEX\n", "INDEX"}},
        // The writing command names every field it takes.
        {{"set", TESSILOR_SAMPLE, "0", "--help"},
         {"Usage: tessilor-cli set FILE INDEX NAME=VALUE...\n", "price", "salePrice",
          "initialDepreciation", "dailyDepreciation", "selfDepreciating", "depreciationLimit",
          "roomFlags", "typeFlags", "hungerScore", "comfortScore", "hygieneScore", "bladderScore",
          "energyScore", "funScore", "roomScore", "skillFlags", "guid0", "guid5"}},
        {{"description", "--help"}, {"Usage: tessilor-cli description FILE INDEX\n", "-1"}},
        {{"strings", "--help"}, {"Usage: tessilor-cli strings FILE INDEX\n"}},
        {{"export-strings", "--help"},
         {"Usage: tessilor-cli export-strings FILE INDEX [--dir DIR]\n", ".cst", "--dir DIR"}},
        {{"bhav", "--help"}, {"Usage: tessilor-cli bhav FILE INDEX\n"}},
        {{"dgrp", "--help"}, {"Usage: tessilor-cli dgrp FILE INDEX\n"}},
        {{"ttas", "--help"}, {"Usage: tessilor-cli ttas FILE INDEX\n"}},
        {{"palette", "--help"}, {"Usage: tessilor-cli palette FILE INDEX\n"}},
        {{"thumbnails", "--help"},
         {"Usage: tessilor-cli thumbnails FILE --dir DIR\n", "thumbnail-J.bmp"}},
        {{"guids", "--help"}, {"Usage: tessilor-cli guids PATH... [--exit-code]\n", "PATH"}},
    };
    for (const Case& c : cases) {
        const CommandRun run = Cli(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments[0];
        for (const std::string& part : c.shown)
            EXPECT_TRUE(Has(run.out, part)) << c.arguments[0] << " lacks " << part << ":\n"
                                            << run.out;
        // Help, not a document about a file named "--help".
        EXPECT_EQ(run.out.rfind("Usage:", 0), 0u) << c.arguments[0];
    }
}

TEST(CliTest, AFailedThumbnailExportLeavesTheFolderAsItWas) {
    // Bodies of 300, 300 and 3000 bytes; the third cannot be written once files may not grow
    // past 1000 bytes, as on a disk that is full by then.
    ArchiveBuilder builder;
    for (const std::size_t length : {300u, 300u, 3000u})
        builder.addListedChunk("BMP_", static_cast<std::uint16_t>(length), "", Bytes(length, 'n'),
                               "thumb");
    TempArchive archive(builder.build());
    const std::filesystem::path work = MakeTempFolder();

    // A folder that holds the exports of an earlier run: they stay as they were.
    const std::filesystem::path earlier = work / "earlier";
    std::filesystem::create_directories(earlier);
    for (const char* name : {"thumbnail-0.bmp", "thumbnail-1.bmp", "thumbnail-2.bmp"})
        WriteFile(earlier / name, Bytes{'o', 'l', 'd'});
#ifndef _WIN32
    // A folder that the command makes, in a folder that it makes too: both go again. (Windows has
    // no limit on a file's size that a test can set; the failed rename below covers it there.)
    const std::filesystem::path made = work / "made" / "inner";
    for (const std::filesystem::path& folder : {earlier, made}) {
        SCOPED_TRACE(folder.string());
        CommandRun run{};
        {
            const FileSizeLimit fullDisk(1000);
            run = Cli({"thumbnails", archive.path(), "--dir", folder.string()});
        }
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.out, "");
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(earlier)) {
        names.push_back(entry.path().filename().string());
        EXPECT_EQ(ReadFile(entry.path()), (Bytes{'o', 'l', 'd'})) << names.back();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"thumbnail-0.bmp", "thumbnail-1.bmp", "thumbnail-2.bmp"}));
    EXPECT_FALSE(std::filesystem::exists(work / "made"));
#endif

    // A folder in the second file's place is refused before any file is replaced, and leaves no
    // new file.
    const std::filesystem::path blocked = work / "blocked";
    std::filesystem::create_directories(blocked / "thumbnail-1.bmp" / "in the way");
    WriteFile(blocked / "thumbnail-0.bmp", Bytes{'o', 'l', 'd'});
    WriteFile(blocked / "thumbnail-2.bmp", Bytes{'o', 'l', 'd'});
    const CommandRun refused = Cli({"thumbnails", archive.path(), "--dir", blocked.string()});
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(Has(refused.err, "not a regular file")) << refused.err;
    EXPECT_EQ(ReadFile(blocked / "thumbnail-0.bmp"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(ReadFile(blocked / "thumbnail-2.bmp"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(blocked),
                            std::filesystem::directory_iterator()),
              3);

    // Without the limit the same export replaces the earlier files.
    const CommandRun run = Cli({"thumbnails", archive.path(), "--dir", earlier.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(earlier / "thumbnail-2.bmp"), Bytes(3000, 'n'));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(earlier),
                            std::filesystem::directory_iterator()),
              3);
    std::filesystem::remove_all(work);
}

TEST(CliTest, ArchivesAndFoldersNamedOutsideTheAnsiCodePageAreReadAndWritten) {
    // Windows reads narrow names and arguments in its ANSI code page: with these names an archive
    // was "not found", guids found none, and the export's pound sign turned into other letters.
    const std::filesystem::path root = MakeTempFolder();
    const std::filesystem::path folder = root / PathFromUtf8("José Ωδή 日本");
    std::filesystem::create_directories(folder / "out");
    const std::string archive = Utf8FromPath(folder / PathFromUtf8("Ωδή.iff"));
    WriteFile(PathFromUtf8(archive), ReadFile(TESSILOR_SAMPLE));
    // A copy, whose objects all share their GUIDs with the first: guids names both files.
    WriteFile(folder / PathFromUtf8("日本.iff"), ReadFile(TESSILOR_SAMPLE));
    const std::string out = Utf8FromPath(folder / "out");
    struct Case {
        std::vector<std::string> arguments;
        std::string pointer;
        json value;
    };
    const Case cases[] = {
        {{"scan", archive}, "/outcome", "Scanned"},
        {{"objects", archive}, "/objects/0/row", "Comfy Armchair  128"},
        {{"set", archive, "1", "price=77"}, "/price", 77},
        {{"strings", archive, "1"}, "/strings/0", "Cheap"},
        {{"export-strings", archive, "1", "--dir", out},
         "/path",
         Utf8FromPath(folder / "out" / PathFromUtf8("#129#Prices \u00A3.cst"))},
        {{"thumbnails", archive, "--dir", out},
         "/2/path",
         Utf8FromPath(folder / "out" / "thumbnail-2.bmp")},
        // A rewrite, and its backup beside the archive.
        {{"set-strings", archive, "1", "0=Costly"}, "/strings/0", "Costly"},
        {{"import-thumbnail", archive, "0", Utf8FromPath(folder / "out" / "thumbnail-1.bmp"),
          "--dir", Utf8FromPath(folder / PathFromUtf8("Ωδή"))},
         "/path",
         Utf8FromPath(folder / PathFromUtf8("Ωδή") / "thumbnail-0.bmp")},
    };
    for (const Case& c : cases) {
        const CommandRun run = Cli(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments[0] << ": " << run.err;
        EXPECT_EQ(At(Document(run), c.pointer), c.value) << c.pointer << "\n" << run.out;
    }
    // Both archives are read, and an object of one shares its GUID with its copy in the other.
    const CommandRun guids = Cli({"guids", Utf8FromPath(root)});
    EXPECT_EQ(guids.status, 0) << guids.err;
    const json found = Document(guids);
    EXPECT_EQ(At(found, "/archives"), 2) << guids.out;
    EXPECT_EQ(At(found, "/unreadable"), json::array());
    std::set<std::string> holders;
    for (const json& holder : At(found, "/conflicts/0/objects"))
        holders.insert(Utf8FromPath(PathFromUtf8(holder.value("path", "")).filename()));
    EXPECT_EQ(holders, (std::set<std::string>{"Ωδή.iff", "日本.iff"})) << guids.out;
    EXPECT_EQ(ReadFile(folder / "out" / PathFromUtf8("#129#Prices \u00A3.cst")).size(), 13u);
    EXPECT_EQ(ReadFile(folder / "out" / "thumbnail-0.bmp").size(), 5814u);
    EXPECT_FALSE(ReadFile(PathFromUtf8(archive + ".bak")).empty());
    EXPECT_FALSE(ReadFile(folder / PathFromUtf8("Ωδή") / "thumbnail-0.bmp").empty());
    std::filesystem::remove_all(root);
}

TEST(CliTest, AnExportWithoutAFolderGoesIntoTheCurrentFolder) {
    // An installed program cannot write beside itself: the export goes where the user is.
    const std::filesystem::path folder = MakeTempFolder();
    const TempArchive archive(ReadFile(TESSILOR_SAMPLE));
    const CommandRun run =
        RunProgram(TESSILOR_CLI, {"export-strings", archive.path(), "0"}, Utf8FromPath(folder));
    ASSERT_EQ(run.status, 0) << run.err;
    const json path = At(Document(run), "/path");
    ASSERT_TRUE(path.is_string()) << run.out;
    std::error_code error;
    EXPECT_TRUE(std::filesystem::equivalent(PathFromUtf8(path.get<std::string>()),
                                            folder / "#128#Menu.cst", error))
        << path;
    EXPECT_FALSE(ReadFile(folder / "#128#Menu.cst").empty());
    const std::filesystem::path program(TESSILOR_CLI);
    EXPECT_FALSE(std::filesystem::exists(program.parent_path() / "#128#Menu.cst"));
    EXPECT_TRUE(Has(Cli({"export-strings", "--help"}).out, "the current folder"));
    std::filesystem::remove_all(folder);
}

#ifndef _WIN32
// "-" reads the archive from standard input, a pipe that can be read only once: a reading command
// shows what it shows of the file itself, and a command that writes refuses it before reading.
TEST(CliTest, ADashReadsTheArchiveFromStandardInputAndWritingCommandsRefuseIt) {
    TempArchive archive(ReadFile(TESSILOR_SAMPLE));
    const Bytes before = archive.contents();
    const auto piped = [&](const std::vector<std::string>& arguments, const std::string& input) {
        return RunCommand(CommandLine("cat", {input}) + " | " +
                          CommandLine(TESSILOR_CLI, arguments) + " 2>&1");
    };
    struct Case {
        std::vector<std::string> arguments; // "-" for the archive
        int status;
    };
    const Case cases[] = {
        {{"objects", "-"}, 0},
        {{"object", "--", "-", "2"}, 0},
        {{"strings", "-", "1"}, 0},
        {{"description", "-", "+0"}, 0},
    };
    for (const Case& c : cases) {
        const CommandRun fromPipe = piped(c.arguments, archive.path());
        std::vector<std::string> named = c.arguments;
        std::replace(named.begin(), named.end(), std::string("-"), archive.path());
        EXPECT_EQ(fromPipe.status, c.status) << c.arguments[0] << ": " << fromPipe.out;
        EXPECT_EQ(fromPipe.out, Cli(named).out) << c.arguments[0];
    }

    const CommandRun notArchive = piped({"objects", "-"}, "/dev/null");
    EXPECT_EQ(notArchive.status, 3);
    EXPECT_TRUE(Has(notArchive.out, "tessilor-cli: standard input was not scanned"))
        << notArchive.out;
    for (const std::vector<std::string>& writing :
         {std::vector<std::string>{"set", "-", "0", "price=5"},
          {"new-guid", "-", "0"},
          {"set-strings", "-", "0", "0=Sit"},
          {"clone", "-", archive.path() + ".copy"}}) {
        const CommandRun refused = piped(writing, archive.path());
        EXPECT_EQ(refused.status, 2) << writing[0];
        EXPECT_TRUE(Has(refused.out, "standard input (-)")) << refused.out;
    }
    EXPECT_EQ(archive.contents(), before);
    EXPECT_FALSE(std::filesystem::exists(archive.path() + ".copy"));
}
#endif
