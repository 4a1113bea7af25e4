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
#include <string>

using namespace tessilor::testing;
using tessilor::PathFromUtf8;
using tessilor::Utf8FromPath;

TEST(CliTest, ListsTheSampleObjectsAsTheMainWindowShowsThem) {
    const CommandRun run = Cli({"objects", TESSILOR_SAMPLE});
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run.out, "\"row\": \"Comfy Armchair  128\""));
    EXPECT_TRUE(Has(run.out, "\"roomName\": \"Bedroom, Study\""));
    EXPECT_TRUE(Has(run.out, "\"catalogName\": \"No Description\""));
    EXPECT_TRUE(Has(run.out, "\"thumbnailPosition\": null"));
}

TEST(CliTest, ExitStatusesTellUsageOutcomeAndFileErrorsApart) {
    TempArchive notArchive(Bytes{'n', 'o', 'p', 'e'});
    ArchiveBuilder noMap;
    noMap.setMapType("RSMP");
    TempArchive withoutMap(noMap.build());
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* inOutput;
    };
    const Case cases[] = {
        {{"frobnicate"}, 2, ""},
        {{"object", TESSILOR_SAMPLE, "4"}, 2, ""},
        {{"object", TESSILOR_SAMPLE, "x"}, 2, ""},
        {{"set", TESSILOR_SAMPLE, "0", "colour=3"}, 2, ""},
        {{"objects", notArchive.path()}, 3, "\"outcome\": \"NotAnArchive\""},
        {{"objects", withoutMap.path()}, 3, "\"outcome\": \"NoResourceMap\""},
        {{"scan", notArchive.path()}, 0, "\"message\": \"Not a Valid IFF\""},
        {{"objects", "/nonexistent/archive.iff"}, 4, ""},
        {{"description", "/nonexistent/archive.iff", "-1"}, 4, ""},
        {{"description", "/nonexistent/archive.iff", "0"}, 4, ""},
        {{"description", TESSILOR_SAMPLE, "-1"}, 0, "TIP: Check for Thumbnails."},
    };
    for (const Case& c : cases) {
        const CommandRun run = Cli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[0];
        EXPECT_TRUE(Has(run.out, c.inOutput)) << run.out;
    }
}

TEST(CliTest, SetWritesTheNamedFieldsAndKeepsTheRestOfTheGroup) {
    TempArchive archive(ReadFile(TESSILOR_SAMPLE));
    const Bytes before = archive.contents();
    const CommandRun run =
        Cli({"set", archive.path(), "1", "price=-1", "funScore=7", "guid2=abcd", "roomFlags=33"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run.out, "\"price\": -1"));
    EXPECT_TRUE(Has(run.out, "\"salePrice\": 650")); // the rest of the Value group is kept
    EXPECT_TRUE(Has(run.out, "\"funScore\": 7"));
    EXPECT_TRUE(Has(run.out, "\"ABCD\""));
    EXPECT_TRUE(Has(run.out, "\"roomName\": \"Kitchen, Dining Room\""));
    const Bytes after = archive.contents();
    ASSERT_EQ(after.size(), before.size());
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
        std::vector<std::string> inOutput;
    };
    const Case cases[] = {
        // An entry in another language is passed over; the map's name keeps its pound sign.
        {{"strings", TESSILOR_SAMPLE, "0"},
         0,
         {"\"id\": 128", "\"name\": \"Menu\"", "\"Relax\",\n    \"Move\""}},
        {{"strings", TESSILOR_SAMPLE, "1"}, 0, {"\"name\": \"Prices \u00A3\"", "\"Cheap\""}},
        {{"bhav", TESSILOR_SAMPLE, "0"},
         0,
         {"\"instructionCount\": 3", "\"header6Hex\": \"0500\"",
          "\"0200 FDFE\",\n      \"0000 0100\",\n      \"0A00 0000\""}},
        {{"dgrp", TESSILOR_SAMPLE, "0"},
         0,
         {"\"rowCount\": 2", "[1, -1, -32768, 32767, 0, 0, 0, 0]"}},
        // Watch/... share a group; A/B/C gives B/C under A and C under A/B; German is hidden.
        {{"ttas", TESSILOR_SAMPLE, "0"},
         0,
         {"\"id\": 128", "\"text\": \"Watch\",\n      \"entryIndex\": null",
          "\"text\": \"Sports\",\n          \"entryIndex\": 2", "\"text\": \"B/C\"",
          "\"text\": \"A/B\"", "\"text\": \"Watch/Cartoons\",\n      \"note\": \"\""}},
        {{"ttas", TESSILOR_SAMPLE, "1"}, 0, {"\"kind\": \"plain\",\n      \"text\": \"Turn Off\""}},
        {{"palette", TESSILOR_SAMPLE, "1"}, 0, {"\"id\": 2", "[0, 60, 89]"}},
        {{"thumbnails", TESSILOR_SAMPLE, "--dir", folder.string()},
         0,
         {"\"name\": \"Lamp thumb\"", "\"bytes\": 5814", "thumbnail-2.bmp"}},
        {{"export-strings", TESSILOR_SAMPLE, "1", "--dir", folder.string()},
         0,
         {"#129#Prices \u00A3.cst"}},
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
        for (const std::string& part : c.inOutput)
            EXPECT_TRUE(Has(run.out, part)) << part << "\n" << run.out;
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
    const CommandRun run = Cli({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "tessilor-cli " TESSILOR_VERSION "\n");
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
        {{"guids", "--help"}, {"Usage: tessilor-cli guids PATH...\n", "PATH"}},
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

    // A rename that fails after the first one says what it replaced, and leaves no new file.
    const std::filesystem::path blocked = work / "blocked";
    std::filesystem::create_directories(blocked / "thumbnail-1.bmp" / "in the way");
    WriteFile(blocked / "thumbnail-2.bmp", Bytes{'o', 'l', 'd'});
    const CommandRun partly = Cli({"thumbnails", archive.path(), "--dir", blocked.string()});
    EXPECT_EQ(partly.status, 4);
    EXPECT_EQ(partly.out, "");
    EXPECT_TRUE(Has(partly.err, "1 of the 3 files were replaced before it.")) << partly.err;
    EXPECT_EQ(ReadFile(blocked / "thumbnail-0.bmp"), Bytes(300, 'n'));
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
        std::vector<std::string> inOutput;
    };
    const Case cases[] = {
        {{"scan", archive}, {"\"outcome\": \"Scanned\""}},
        {{"objects", archive}, {"\"row\": \"Comfy Armchair  128\""}},
        {{"set", archive, "1", "price=77"}, {"\"price\": 77"}},
        {{"strings", archive, "1"}, {"\"Cheap\""}},
        {{"export-strings", archive, "1", "--dir", out}, {"#129#Prices \u00A3.cst"}},
        {{"thumbnails", archive, "--dir", out}, {"thumbnail-2.bmp"}},
        // A rewrite, and its backup beside the archive.
        {{"set-strings", archive, "1", "0=Costly"}, {"\"Costly\""}},
        {{"import-thumbnail", archive, "0", Utf8FromPath(folder / "out" / "thumbnail-1.bmp"),
          "--dir", Utf8FromPath(folder / PathFromUtf8("Ωδή"))},
         {"thumbnail-0.bmp\""}},
        {{"guids", Utf8FromPath(root)},
         {"\"archives\": 2", "\"unreadable\": []", "Ωδή.iff\"", "日本.iff\""}},
    };
    for (const Case& c : cases) {
        const CommandRun run = Cli(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments[0] << ": " << run.err;
        for (const std::string& part : c.inOutput)
            EXPECT_TRUE(Has(run.out, part)) << part << "\n" << run.out;
    }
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
    EXPECT_TRUE(Has(run.out, "#128#Menu.cst")) << run.out;
    EXPECT_FALSE(ReadFile(folder / "#128#Menu.cst").empty());
    const std::filesystem::path program(TESSILOR_CLI);
    EXPECT_FALSE(std::filesystem::exists(program.parent_path() / "#128#Menu.cst"));
    EXPECT_TRUE(Has(Cli({"export-strings", "--help"}).out, "the current folder"));
    std::filesystem::remove_all(folder);
}
