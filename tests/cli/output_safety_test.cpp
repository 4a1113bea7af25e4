// What the commands write besides the archive, and what they make of the streams and files they
// are given: closed standard streams, links planted under an output's name, outputs that are no
// regular files, a source the system gives a size of 0, a picture whose pixels are never needed;
// and the archive changed between the command's scan and its write.

#include "cli/command_line.h"
#include "iff/atomic_file.h"
#include "iff/file_path.h"
#include "tests/support/archive_builder.h"
#include "tests/support/cli_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tessilor::testing;
namespace fs = std::filesystem;

namespace {

// A chair with a thumbnail and a string table; the object record is the first chunk, at 64.
Bytes ChairArchive(const Bytes& thumbnail = BitmapFile(30, 20, [](int, int) {
                       return Rgb{0, 128, 255};
                   })) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData().catalogId(7).price(10));
    builder.addListedChunk("BMP_", 7, "chair", thumbnail, "chair");
    builder.addListedChunk("STR#", 128, "Menu", StringTableData({{1, "Sit", ""}}), "Menu");
    return builder.build();
}

#ifndef _WIN32
Bytes Secret() {
    return {'s', 'e', 'c', 'r', 'e', 't'};
}
#endif

} // namespace

#ifndef _WIN32
// A command started with standard error closed must not hand that descriptor to the archive: a
// notice (here: a leftover of an interrupted write, removed) would be written into it.
TEST(CliOutputSafetyTest, AClosedStandardErrorNeverReachesTheArchive) {
    for (const char* command : {"set", "new-guid"}) {
        SCOPED_TRACE(command);
        TempArchive archive(ChairArchive(), "Chair.iff");
        // Leftovers beside the archive and beside its backup, which the command removes and names.
        WriteFile(archive.folder() / ".Chair.iff.new-999999999-0", Bytes{'x'});
        WriteFile(archive.folder() / ".Chair.iff.bak.new-999999999-0", Bytes{'x'});
        std::vector<std::string> arguments{"-c",    "exec 2>&-; exec \"$@\"", "sh", TESSILOR_CLI,
                                           command, archive.path(),           "0"};
        if (std::string(command) == "set")
            arguments.push_back("price=77");
        const CommandRun run = RunProgram("/bin/sh", arguments);
        EXPECT_EQ(run.status, 0) << run.out;
        for (const std::string& file : {archive.path(), archive.path() + ".bak"}) {
            const Bytes bytes = ReadFile(file);
            ASSERT_GE(bytes.size(), 8u) << file;
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "IFF FILE") << file;
        }
        const CommandRun object = Cli({"object", archive.path(), "0"});
        ASSERT_EQ(object.status, 0) << object.err;
        if (std::string(command) == "set") {
            EXPECT_EQ(At(Document(object), "/price"), 77);
        }
    }
}

// Every file a command makes for the user replaces a link planted under its name, never the file
// the link leads to; and a name that holds a pipe is refused, never replaced.
TEST(CliOutputSafetyTest, OutputsReplaceALinkOfTheirNameAndRefuseWhatIsNoFile) {
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(const fs::path& folder, const std::string& archive)>
            arguments;
        std::string output; // under the folder
    };
    const Case cases[] = {
        {"export-chunk --replace",
         [](const fs::path& folder, const std::string& archive) {
             return std::vector<std::string>{"export-chunk", archive, "64",
                                             (folder / "out.bin").string(), "--replace"};
         },
         "out.bin"},
        {"thumbnails --dir",
         [](const fs::path& folder, const std::string& archive) {
             return std::vector<std::string>{"thumbnails", archive, "--dir",
                                             (folder / "out").string()};
         },
         "out/thumbnail-0.bmp"},
        {"export-strings --dir",
         [](const fs::path& folder, const std::string& archive) {
             return std::vector<std::string>{"export-strings", archive, "0", "--dir",
                                             (folder / "out").string()};
         },
         "out/#128#Menu.cst"},
        {"import-thumbnail --dir",
         [](const fs::path& folder, const std::string& archive) {
             return std::vector<std::string>{
                 "import-thumbnail",       archive, "0", (folder / "new.bmp").string(), "--dir",
                 (folder / "out").string()};
         },
         "out/thumbnail-0.bmp"},
        {"clone --replace",
         [](const fs::path& folder, const std::string& archive) {
             return std::vector<std::string>{"clone", archive, (folder / "Copy.iff").string(),
                                             "--replace"};
         },
         "Copy.iff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempArchive archive(ChairArchive(), "Chair.iff");
        const fs::path folder = archive.folder();
        WriteFile(folder / "new.bmp", BitmapFile(10, 10, [](int, int) { return Rgb{255, 0, 0}; }));
        fs::create_directories(folder / "out");
        const fs::path elsewhere = MakeTempFolder();
        const fs::path victim = elsewhere / "private";
        WriteFile(victim, Secret());
        const fs::path output = folder / c.output;
        fs::create_symlink(victim, output);
        const CommandRun linked = Cli(c.arguments(folder, archive.path()));
        EXPECT_EQ(linked.status, 0) << linked.err;
        EXPECT_EQ(ReadFile(victim), Secret());
        EXPECT_FALSE(fs::is_symlink(output));
        EXPECT_TRUE(fs::is_regular_file(output));

        fs::remove(output);
        ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
        const Bytes before = archive.contents();
        const CommandRun piped = Cli(c.arguments(folder, archive.path()));
        EXPECT_EQ(piped.status, 4) << piped.err;
        EXPECT_TRUE(Has(piped.err, "not a regular file")) << piped.err;
        EXPECT_TRUE(fs::is_fifo(output));
        EXPECT_EQ(archive.contents(), before);
        fs::remove_all(elsewhere);
    }
}

// The folders an import made for its export are removed when the import fails.
TEST(CliOutputSafetyTest, AFailedImportRemovesTheFoldersItMadeForItsExport) {
    TempArchive archive(ChairArchive(), "Chair.iff");
    WriteFile(archive.folder() / "new.bmp", BitmapFile(10, 10, [](int, int) {
                  return Rgb{255, 0, 0};
              }));
    fs::permissions(archive.path(), fs::perms::owner_read);
    const fs::path made = archive.folder() / "made";
    const CommandRun imported =
        Cli({"import-thumbnail", archive.path(), "0", (archive.folder() / "new.bmp").string(),
             "--dir", (made / "inner").string()});
    EXPECT_EQ(imported.status, 4) << imported.err;
    EXPECT_FALSE(fs::exists(made));
}
#endif

#ifdef __linux__
// A file of the system's gives its size as 0 and still holds bytes: the import takes what it reads.
TEST(CliOutputSafetyTest, ImportChunkTakesWhatASourceReadsNotTheSizeItGives) {
    TempArchive archive(ChairArchive(), "Chair.iff");
    std::ifstream version("/proc/version", std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(version), {}};
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(fs::file_size("/proc/version"), 0u);
    const CommandRun imported =
        Cli({"import-chunk", archive.path(), "64", "/proc/version", "--no-backup"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(At(Document(imported), "/bytes"), expected.size());
    const fs::path out = archive.folder() / "chunk.bin";
    ASSERT_EQ(Cli({"export-chunk", archive.path(), "64", out.string()}).status, 0);
    const Bytes data = ReadFile(out);
    EXPECT_EQ(std::string(data.begin(), data.end()), expected);
}
#endif

// An old thumbnail whose size and depth make every new bitmap too large for its chunk refuses the
// import before the picture's pixels are decoded: here they cannot be, and it is not said.
TEST(CliOutputSafetyTest, AThumbnailThatTakesNoPictureIsRefusedBeforeThePictureIsDecoded) {
    Bytes large = BitmapFile(30, 20, [](int, int) { return Rgb{0, 128, 255}; });
    large[18] = large[22] = 0x2C; // 300 x 300 pixels by its headers: 270,000 bytes at 24 bits
    large[19] = large[23] = 0x01;
    TempArchive archive(ChairArchive(large), "Chair.iff");
    const Bytes before = archive.contents();
    Bytes cut = BitmapFile(60, 30, [](int, int) { return Rgb{255, 0, 0}; });
    cut.resize(cut.size() / 2); // its headers are whole, its pixels are not
    const fs::path picture = archive.folder() / "cut.bmp";
    WriteFile(picture, cut);
    const CommandRun run = Cli({"import-thumbnail", archive.path(), "0", picture.string()});
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_TRUE(Has(run.err, "more than a thumbnail chunk holds")) << run.err;
    EXPECT_EQ(archive.contents(), before);
}

// `set` scans the archive, then stamps it: a change in between (here another program patches a
// byte the write does not touch) must stop the write, or the object INDEX names may not be the one
// the scan found.
TEST(CliOutputSafetyTest, SetRefusesAnArchiveChangedBetweenItsScanAndItsWrite) {
    TempArchive archive(ChairArchive(), "Chair.iff");
    tessilor::WriteFaultPlan plan;
    plan.atStep = [&](tessilor::WriteStep step) {
        if (step != tessilor::WriteStep::ArchiveRead)
            return;
        Bytes changed = archive.contents();
        changed[changed.size() - 1] ^= 0x01; // the string table's last byte
        WriteFile(archive.path(), changed);
        fs::last_write_time(archive.path(),
                            fs::last_write_time(archive.path()) + std::chrono::seconds(2));
    };
    int status = 0;
    {
        const tessilor::WriteFaults faults(plan);
        status = tessilor::cli::RunCommandLine(
            {"tessilor-cli", "set", archive.path(), "0", "price=77", "--no-backup"});
    }
    EXPECT_EQ(status, 6);
    const CommandRun object = Cli({"object", archive.path(), "0"});
    EXPECT_EQ(At(Document(object), "/price"), 10);
}
