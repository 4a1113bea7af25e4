// tessilor-cli clone and import-thumbnail, run as a script would: the documents they print, their
// exit statuses and the files they leave.

#include "tests/support/archive_builder.h"
#include "tests/support/cli_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

using namespace tessilor::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Each object's GUID under `key` ("oldGuid" or "newGuid"), when it is eight hex digits.
std::vector<std::string> All(const json& document, const std::string& key) {
    std::vector<std::string> values;
    const std::regex hex("[0-9A-F]{8}");
    for (const json& object : At(document, "/objects")) {
        const json guid = At(object, "/" + key);
        if (guid.is_string() && std::regex_match(guid.get<std::string>(), hex))
            values.push_back(guid);
    }
    return values;
}

class Folder {
  public:
    Folder() : root(MakeTempFolder()) {}
    ~Folder() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    fs::path root;
};

} // namespace

TEST(CloneCommandTest, PrintsEachObjectsOldAndNewGuidAndWritesTheCopy) {
    Folder folder;
    const fs::path source = folder.root / "sample.iff";
    fs::copy_file(TESSILOR_SAMPLE, source);
    const std::string copy = (folder.root / "copy.iff").string();

    const CommandRun run = Cli({"clone", source.string(), copy});
    ASSERT_EQ(run.status, 0);
    const json document = Document(run);
    EXPECT_EQ(At(document, "/path"), copy) << run.out;
    EXPECT_EQ(At(document, "/objects/0/objectName"), "Comfy Armchair");
    const std::vector<std::string> oldGuids = All(document, "oldGuid");
    const std::vector<std::string> newGuids = All(document, "newGuid");
    ASSERT_EQ(oldGuids.size(), 4u);
    EXPECT_EQ(oldGuids[0], "4F1A0080"); // as `object` prints its guid
    ASSERT_EQ(newGuids.size(), 4u);
    EXPECT_EQ(std::set<std::string>(newGuids.begin(), newGuids.end()).size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NE(newGuids[i], oldGuids[i]);
        EXPECT_NE(newGuids[i], "00000000");
        // The copy holds what was printed.
        const CommandRun object = Cli({"object", copy, std::to_string(i)});
        EXPECT_EQ(At(Document(object), "/guid"), newGuids[i]) << object.out;
    }
    EXPECT_EQ(ReadFile(source), ReadFile(TESSILOR_SAMPLE));
}

TEST(CloneCommandTest, ExitStatusesForAnExistingCopyAMissingSourceAndNoArchive) {
    Folder folder;
    const fs::path source = folder.root / "sample.iff";
    fs::copy_file(TESSILOR_SAMPLE, source);
    const fs::path existing = folder.root / "taken.iff";
    WriteFile(existing, Bytes{'o', 'l', 'd'});
    WriteFile(folder.root / "text.iff", Bytes{'n', 'o', 'p', 'e'});
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{"clone", source.string()}, 2},
        {{"clone", source.string(), existing.string()}, 2},
        {{"clone", source.string(), source.string(), "--replace"}, 2},
        {{"clone", source.string(), (folder.root / "a.iff").string(), "--unique-in"}, 2},
        {{"clone", (folder.root / "missing.iff").string(), (folder.root / "b.iff").string()}, 4},
        {{"clone", (folder.root / "text.iff").string(), (folder.root / "c.iff").string()}, 3},
        {{"clone", source.string(), (folder.root / "no folder" / "d.iff").string()}, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cli(c.arguments).status, c.status) << c.arguments.back();
    }
    EXPECT_EQ(ReadFile(existing), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(ReadFile(source), ReadFile(TESSILOR_SAMPLE));
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder.root))
        names.insert(item.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"sample.iff", "taken.iff", "text.iff"}));

    // --replace, placed anywhere, replaces it; --unique-in may be given more than once.
    const CommandRun replaced =
        Cli({"clone", "--replace", source.string(), existing.string(), "--unique-in",
             folder.root.string(), "--unique-in", source.string()});
    EXPECT_EQ(replaced.status, 0);
    EXPECT_EQ(ReadFile(existing).size(), ReadFile(source).size());
}

TEST(ImportThumbnailCommandTest, ReplacesTheThumbnailAndPrintsItAsThumbnailsDoes) {
    Folder folder;
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData().catalogId(7));
    builder.addListedChunk("BMP_", 7, "chair",
                           BitmapFile(30, 20,
                                      [](int, int) {
                                          return Rgb{0, 128, 255};
                                      }),
                           "chair");
    builder.addListedChunk("BMP_", 8, "broken", Bytes{'h', 'e', 'l', 'l', 'o'}, "broken");
    const fs::path archive = folder.root / "Chair.iff";
    WriteFile(archive, builder.build());
    const fs::path picture = folder.root / "new.bmp";
    WriteFile(picture, BitmapFile(60, 30, [](int, int) { return Rgb{255, 0, 0}; }));
    const fs::path notBitmap = folder.root / "new.png";
    WriteFile(notBitmap,
              Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

    const CommandRun run = Cli({"import-thumbnail", archive.string(), "0", picture.string(),
                                "--dir", (folder.root / "out").string()});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(At(Document(run), "/name"), "chair") << run.out;
    EXPECT_EQ(At(Document(run), "/bytes"), 54 + 92 * 20);
    const Bytes written = ReadFile(folder.root / "out" / "thumbnail-0.bmp");
    EXPECT_EQ(written.size(), std::size_t{54 + 92 * 20});
    EXPECT_TRUE(fs::exists(archive.string() + ".bak"));

    const Bytes now = ReadFile(archive);
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{"import-thumbnail", archive.string(), "1", picture.string(), "--no-backup"}, 5},
        {{"import-thumbnail", archive.string(), "0", notBitmap.string()}, 2},
        {{"import-thumbnail", archive.string(), "2", picture.string()}, 2},
        {{"import-thumbnail", archive.string(), "0"}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cli(c.arguments).status, c.status) << c.arguments[2] << " " << c.arguments.back();
    EXPECT_EQ(ReadFile(archive), now);
}

// --dir is checked before the archive is touched: a folder that takes no file stops the command
// with nothing written. A failure of the export after the rewrite says what was written.
TEST(ImportThumbnailCommandTest, AnExportThatCannotBeWrittenSaysWhatWasWritten) {
    Folder folder;
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData().catalogId(7));
    const Bytes thumbnail = BitmapFile(30, 20, [](int, int) { return Rgb{0, 128, 255}; });
    builder.addListedChunk("BMP_", 7, "chair", thumbnail, "chair");
    const Bytes original = builder.build();
    const fs::path archive = folder.root / "Chair.iff";
    const fs::path picture = folder.root / "new.bmp";
    WriteFile(picture, BitmapFile(60, 30, [](int, int) { return Rgb{255, 0, 0}; }));

    // A folder under a regular file cannot be made, whoever runs the command.
    WriteFile(archive, original);
    CommandRun run = Cli({"import-thumbnail", archive.string(), "0", picture.string(), "--dir",
                          (archive / "out").string()});
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(Has(run.err, "nothing was written")) << run.err;
    EXPECT_EQ(ReadFile(archive), original);
    EXPECT_FALSE(fs::exists(archive.string() + ".bak"));

    // A folder in the export's place takes no file: the rename fails once the archive is written.
    fs::create_directories(folder.root / "out" / "thumbnail-0.bmp");
    run = Cli({"import-thumbnail", archive.string(), "0", picture.string(), "--dir",
               (folder.root / "out").string()});
    EXPECT_EQ(run.status, 4);
    EXPECT_FALSE(Has(run.err, "nothing was written")) << run.err;
    EXPECT_TRUE(Has(run.err, "was written into " + archive.string())) << run.err;
    EXPECT_TRUE(Has(run.err, archive.string() + ".bak")) << run.err;
    EXPECT_TRUE(Has(run.err, "export failed")) << run.err;
    EXPECT_NE(ReadFile(archive), original);
    EXPECT_EQ(ReadFile(archive.string() + ".bak"), original);
    EXPECT_TRUE(fs::is_empty(folder.root / "out" / "thumbnail-0.bmp"));
}
