// What every writing command refuses before it writes, whoever runs it, and how it fails when
// the system stops it half-way: a read-only archive, an archive with other names, a folder that
// lets only the archive's owner replace it, a file-size limit.

#include "tests/support/archive_builder.h"
#include "tests/support/run_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tessilor::testing;
namespace fs = std::filesystem;

namespace {

Bytes Archive(std::size_t bigChunk = 0) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 1, "Chair", ObjectData().price(1));
    builder.addListedChunk("CTSS", 1, "Desc",
                           StringTableData({{1, "Chair", ""}, {1, "Nice.", ""}}));
    builder.addListedChunk("STR#", 128, "Menu", StringTableData({{1, "a", ""}}, {3}));
    if (bigChunk > 0)
        builder.addListedChunk("BHAV", 4096, "Big", Bytes(bigChunk, 0x42), "Big");
    return builder.build();
}

const std::vector<std::vector<std::string>> kWritingCommands = {
    {"set", "0", "price=5"},
    {"set-strings", "0", "0=edited"},
    {"set-description", "0", "description=edited"},
    {"add-map"},
};

std::vector<std::string> With(const std::string& path, const std::vector<std::string>& command) {
    std::vector<std::string> arguments{command[0], path};
    arguments.insert(arguments.end(), command.begin() + 1, command.end());
    return arguments;
}

} // namespace

// A read-only archive is written by no command, root's included: exit 4, and the sentence says
// why. An archive with a second hard link is not rewritten (exit 5): only one name would get
// the change; a patch in place reaches every name and goes ahead.
TEST(CliWriteSafetyTest, ReadOnlyArchivesAndArchivesWithOtherNamesAreRefused) {
    for (const auto& command : kWritingCommands) {
        SCOPED_TRACE(command[0]);
        TempArchive archive(Archive(), "Chair.iff");
        const Bytes original = archive.contents();
        fs::permissions(archive.path(),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const CommandRun readOnly = RunProgram(TESSILOR_CLI, With(archive.path(), command));
        EXPECT_EQ(readOnly.status, 4);
        EXPECT_NE(readOnly.err.find(archive.path() + " is read-only, so nothing was written."),
                  std::string::npos)
            << readOnly.err;
        EXPECT_EQ(archive.contents(), original);
        EXPECT_EQ(NamesIn(archive.folder()), std::set<std::string>{"Chair.iff"});

        fs::permissions(archive.path(), fs::perms::owner_read | fs::perms::owner_write);
        std::error_code noLinks;
        fs::create_hard_link(archive.path(), archive.folder() / "Other.iff", noLinks);
        if (noLinks)
            continue; // a file system without hard links
        const CommandRun linked = RunProgram(TESSILOR_CLI, With(archive.path(), command));
        if (command[0] == "set") {
            EXPECT_EQ(linked.status, 0) << linked.err;
            EXPECT_EQ(ReadFile(archive.folder() / "Other.iff"), archive.contents());
            continue;
        }
        EXPECT_EQ(linked.status, 5);
        EXPECT_NE(linked.err.find("names (hard links), which a rewrite would separate"),
                  std::string::npos)
            << linked.err;
        EXPECT_EQ(archive.contents(), original);
        EXPECT_TRUE(fs::equivalent(archive.path(), archive.folder() / "Other.iff"));
    }
}

#ifndef _WIN32
// In a shared folder with the sticky bit, another user's archive cannot be replaced by this one:
// the rewrite is refused before any file, the backup included, is written, and the sentence says
// that the archive is as it was.
TEST(CliWriteSafetyTest, AStickyFolderRefusesTheRewriteBeforeTheBackup) {
    if (::getuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and setpriv to run as another user";
    TempArchive archive(Archive(), "Chair.iff");
    ::chmod(archive.folder().c_str(), 01777);
    ::chmod(archive.path().c_str(), 0666); // anyone may patch it; only its owner may replace it
    const Bytes original = archive.contents();
    const CommandRun run =
        RunProgramWithoutRoot(TESSILOR_CLI, With(archive.path(), {"set-strings", "0", "0=edited"}));
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("sticky bit"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(archive.path() + " was left as it was"), std::string::npos) << run.err;
    EXPECT_EQ(archive.contents(), original);
    EXPECT_EQ(NamesIn(archive.folder()), std::set<std::string>{"Chair.iff"});
}

// Under a file-size limit (ulimit -f) a write fails as on a full disk: a sentence and exit 4,
// never a death by signal, and nothing left beside the archive.
TEST(CliWriteSafetyTest, AFileSizeLimitFailsTheWriteLikeAFullDisk) {
    TempArchive archive(Archive(1u << 20), "Chair.iff");
    const Bytes original = archive.contents();
    for (const char* backup : {"", " --no-backup"}) {
        SCOPED_TRACE(backup);
        const CommandRun run =
            RunCommand("ulimit -f 256; exec " +
                       CommandLine(TESSILOR_CLI, {"set-strings", archive.path(), "0", "0=edited"}) +
                       backup + " 2>&1");
        EXPECT_EQ(run.status, 4) << run.out;
        EXPECT_NE(run.out.find("File too large"), std::string::npos) << run.out;
        EXPECT_EQ(archive.contents(), original);
        EXPECT_EQ(NamesIn(archive.folder()), std::set<std::string>{"Chair.iff"});
    }
}

// The document on standard output is the answer: when it cannot be written (here /dev/full, a
// disk that is always full), the command says so and fails, instead of ending with success and
// a cut-off document or none. A writing command says that its change was made all the same.
TEST(CliWriteSafetyTest, AnOutputThatCannotBeWrittenFailsTheCommand) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    TempArchive archive(Archive(), "Chair.iff");
    struct Case {
        std::vector<std::string> arguments;
        bool changes;
    };
    const std::vector<Case> cases = {
        {{"objects", archive.path()}, false},
        {{"catalog", archive.folder().string()}, false},
        {{"guids", archive.folder().string()}, false},
        {{"--help"}, false},
        {{"set", archive.path(), "0", "price=7", "--no-backup"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const Bytes before = archive.contents();
        const CommandRun run =
            RunCommand(CommandLine(TESSILOR_CLI, c.arguments) + " 2>&1 >/dev/full");
        EXPECT_EQ(run.status, 4) << run.out;
        EXPECT_NE(run.out.find("Cannot write the output: No space left on device"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("written all the same") != std::string::npos, c.changes) << run.out;
        EXPECT_EQ(archive.contents() != before, c.changes);
    }
}
#endif
