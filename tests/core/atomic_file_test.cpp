#include "iff/atomic_file.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace tessilor;
using namespace tessilor::testing;
namespace fs = std::filesystem;

namespace {

Bytes Counting(std::size_t n, std::uint8_t start) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(start + i);
    return bytes;
}

// Writes `bytes` in pieces of three, the way a writer streams chunk after chunk.
Status WriteInPieces(const std::string& target, const Bytes& bytes, ExistingTarget existing) {
    auto file = AtomicFile::Begin(target, existing);
    if (!file)
        return file.failure();
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
        if (auto written = file->write({bytes.data() + at, n}); !written)
            return written;
    }
    return file->commit();
}

#ifndef _WIN32
mode_t PermissionsOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}
#endif

} // namespace

TEST(AtomicFileTest, ReplacesTheWholeFileKeepingItsPermissionsAndLeavesNothingBeside) {
    TempArchive old(Counting(40, 0));
    ::chmod(old.path().c_str(), 0640);
    const Bytes replacement = Counting(17, 100);
    ASSERT_TRUE(WriteInPieces(old.path(), replacement, ExistingTarget::Replace).ok());
    EXPECT_EQ(old.contents(), replacement);
#ifndef _WIN32 // Windows files have no permission bits
    EXPECT_EQ(PermissionsOf(old.path()), 0640u);
#endif
    EXPECT_EQ(NamesIn(old.folder()), std::set<std::string>{"archive.iff"});
}

TEST(AtomicFileTest, CreatingANewFileOnlyRefusesAnyExistingTarget) {
    TempArchive old(Counting(8, 0));
    const std::string fresh = (old.folder() / "fresh.bmp").string();
    ASSERT_TRUE(WriteWholeFile(fresh, Counting(5, 9), ExistingTarget::Refuse).ok());
    EXPECT_EQ(ReadFile(fresh), Counting(5, 9));

    // A link that leads nowhere is taken too; where the system gives no symbolic links (wine),
    // a plain file stands in its place.
    const std::string dangling = (old.folder() / "dangling").string();
    std::error_code noLinks;
    fs::create_symlink(old.folder() / "nowhere", dangling, noLinks);
    if (noLinks)
        WriteFile(dangling, Counting(1, 0));
    for (const std::string& taken : {old.path(), fresh, dangling}) {
        auto refused = WriteWholeFile(taken, Counting(3, 50), ExistingTarget::Refuse);
        ASSERT_FALSE(refused.ok()) << taken;
        EXPECT_EQ(refused.error(), ArchiveError::TargetExists) << taken;
    }
    EXPECT_EQ(old.contents(), Counting(8, 0));
    EXPECT_EQ(ReadFile(fresh), Counting(5, 9));
    EXPECT_EQ(NamesIn(old.folder()),
              (std::set<std::string>{"archive.iff", "fresh.bmp", "dangling"}));
}

TEST(AtomicFileTest, ASymbolicLinkKeepsPointingAtTheFileItNamedWhichIsReplaced) {
    TempArchive real(Counting(30, 0), "Chair.iff");
    const fs::path elsewhere = MakeTempFolder();
    const fs::path link = elsewhere / "link.iff";
    const fs::path linkToLink = elsewhere / "link2.iff";
    std::error_code noLinks;
    fs::create_symlink(real.path(), link, noLinks);
    if (noLinks) {
        fs::remove_all(elsewhere);
        GTEST_SKIP() << "no symbolic links here: " << noLinks.message();
    }
    fs::create_symlink("link.iff", linkToLink); // relative to the link's folder
    ASSERT_TRUE(WriteWholeFile(linkToLink.string(), Counting(4, 7), ExistingTarget::Replace).ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(linkToLink));
    EXPECT_EQ(real.contents(), Counting(4, 7));
    EXPECT_EQ(NamesIn(elsewhere), (std::set<std::string>{"link.iff", "link2.iff"}));
    EXPECT_EQ(NamesIn(real.folder()), std::set<std::string>{"Chair.iff"});
    fs::remove_all(elsewhere);
}

// A file made for the user replaces a link planted under its name, never the file the link leads
// to; and no new file takes the place of a folder, a pipe or a device, whoever runs the program.
TEST(AtomicFileTest, AnOutputReplacesALinkOfItsNameAndNeverAnythingButAFile) {
    const fs::path folder = MakeTempFolder();
    const fs::path victim = folder / "private.dat";
    WriteFile(victim, Counting(8, 1));
    const fs::path output = folder / "export.bin";
    std::error_code noLinks;
    fs::create_symlink(victim, output, noLinks);
    if (!noLinks) {
        ASSERT_TRUE(
            WriteWholeFile(output.string(), Counting(3, 9), OutputFile(ExistingTarget::Replace))
                .ok());
        EXPECT_FALSE(fs::is_symlink(output));
        EXPECT_EQ(ReadFile(output), Counting(3, 9));
        EXPECT_EQ(ReadFile(victim), Counting(8, 1));
    }

    std::vector<fs::path> notFiles{folder / "a folder"};
    fs::create_directory(notFiles.back());
#ifndef _WIN32
    notFiles.push_back(folder / "a pipe");
    ASSERT_EQ(::mkfifo(notFiles.back().c_str(), 0600), 0);
    // Through a link too: the archive's own writes follow links.
    notFiles.push_back(folder / "a link to a pipe");
    fs::create_symlink(folder / "a pipe", notFiles.back());
#endif
    for (const fs::path& target : notFiles) {
        for (const bool asOutput : {false, true}) {
            SCOPED_TRACE(target.string() + (asOutput ? " as an output" : ""));
            const NewFileOptions options =
                asOutput ? OutputFile(ExistingTarget::Replace) : NewFileOptions{};
            if (asOutput && fs::is_symlink(target))
                continue; // an output replaces the link itself
            const Status written = WriteWholeFile(target.string(), Counting(3, 9), options);
            ASSERT_FALSE(written.ok());
            EXPECT_EQ(written.failure().reason, "it is not a regular file");
        }
    }
    EXPECT_TRUE(fs::is_directory(folder / "a folder"));
#ifndef _WIN32
    EXPECT_TRUE(fs::is_fifo(folder / "a pipe"));
#endif
    fs::remove_all(folder);
}

// Whatever step fails, and wherever the write stops, the old file stays byte for byte and the
// new one is gone.
TEST(AtomicFileTest, EveryFailureLeavesTheOldFileAndNoStrayFile) {
    const Bytes before = Counting(25, 0);
    const Bytes after = Counting(20, 200);
    std::vector<WriteFaultPlan> plans(after.size() + 7 + 2);
    for (std::uint64_t k = 0; k < after.size(); ++k)
        plans[k].failAfterBytes = k;
    for (int call = 1; call <= 7; ++call)
        plans[after.size() + static_cast<std::size_t>(call) - 1].failWriteCall = call;
    plans[plans.size() - 2].failFlush = true;
    plans.back().failRename = true;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        TempArchive old(before);
        Status written = Success();
        {
            WriteFaults faults(plans[i]);
            written = WriteInPieces(old.path(), after, ExistingTarget::Replace);
        }
        ASSERT_FALSE(written.ok()) << "plan " << i;
        EXPECT_EQ(written.error(), ArchiveError::WriteFailed) << "plan " << i;
        EXPECT_EQ(old.contents(), before) << "plan " << i;
        EXPECT_EQ(NamesIn(old.folder()), std::set<std::string>{"archive.iff"}) << "plan " << i;
    }
    // The seam is gone with its object: the same write now succeeds.
    TempArchive old(before);
    EXPECT_TRUE(WriteInPieces(old.path(), after, ExistingTarget::Replace).ok());
    EXPECT_EQ(old.contents(), after);
}

TEST(AtomicFileTest, AFileGivenUpBeforeCommitLeavesTheTargetAlone) {
    TempArchive old(Counting(10, 0));
    {
        auto file = AtomicFile::Begin(old.path(), ExistingTarget::Replace);
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file->write(Counting(3, 1)).ok());
        EXPECT_EQ(NamesIn(old.folder()).size(), 2u); // the new file, beside the old
    }
    EXPECT_EQ(old.contents(), Counting(10, 0));
    EXPECT_EQ(NamesIn(old.folder()), std::set<std::string>{"archive.iff"});
}

TEST(AtomicFileTest, AFolderThatTakesNoNewFileIsNamedAndNothingIsWritten) {
    auto missing =
        WriteWholeFile("/nonexistent-folder/a.iff", Counting(3, 0), ExistingTarget::Replace);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), ArchiveError::CannotCreateFile);
    EXPECT_EQ(DescribeFailure(missing.failure(), "/nonexistent-folder/a.iff"),
              "Cannot make a new file in the folder of /nonexistent-folder/a.iff, so nothing was "
              "written: No such file or directory.");
}

TEST(AtomicFileTest, ACopyTakesTheSourcesPermissionsOrKeepsThoseOfTheFileItReplaces) {
    TempArchive source(Counting(3000, 5), "Chair.iff");
    ::chmod(source.path().c_str(), 0604);
    const std::string backup = source.path() + ".bak";
    ASSERT_TRUE(CopyWholeFile(source.path(), backup, ExistingTarget::Replace).ok());
    EXPECT_EQ(ReadFile(backup), Counting(3000, 5));
#ifndef _WIN32 // Windows files have no permission bits
    EXPECT_EQ(PermissionsOf(backup), 0604u);
#endif

    ::chmod(backup.c_str(), 0600);
    WriteFile(source.path(), Counting(7, 1));
    ASSERT_TRUE(CopyWholeFile(source.path(), backup, ExistingTarget::Replace).ok());
    EXPECT_EQ(ReadFile(backup), Counting(7, 1));
#ifndef _WIN32
    EXPECT_EQ(PermissionsOf(backup), 0600u);
#endif

    auto unreadable = CopyWholeFile(source.path() + ".missing", backup, ExistingTarget::Replace);
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error(), ArchiveError::CannotOpen);
    EXPECT_EQ(ReadFile(backup), Counting(7, 1));
}

#ifndef _WIN32
// A write killed in the middle leaves its new file. The next write of the same target removes
// those whose writer no longer runs, and says so; a file a running writer may still be writing,
// a link or any other name stays.
TEST(AtomicFileTest, LeftoversOfWritersThatNoLongerRunAreRemovedAndNamed) {
    TempArchive old(Counting(10, 0), "Chair.iff");
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string mine = std::to_string(::getpid());
    WriteFile(old.folder() / (".Chair.iff.new-" + dead + "-0"), Counting(5, 1));
    WriteFile(old.folder() / (".Chair.iff.new-" + mine + "-99"), Counting(5, 1)); // may be in use
    WriteFile(old.folder() / ".Chair.iff.new-1-0", Counting(5, 1));               // init runs
    WriteFile(old.folder() / (".Chair.iff.new-" + dead + "-0x"), Counting(5, 1));
    WriteFile(old.folder() / (".Other.iff.new-" + dead + "-0"), Counting(5, 1));
    WriteFile(old.folder() / "victim", Counting(5, 1));
    fs::create_symlink(old.folder() / "victim", old.folder() / (".Chair.iff.new-" + dead + "-1"));

    std::vector<std::string> notices;
    SetNoticeSink([&](const std::string& notice) { notices.push_back(notice); });
    ASSERT_TRUE(WriteWholeFile(old.path(), Counting(3, 9), ExistingTarget::Replace).ok());
    SetNoticeSink(nullptr);

    EXPECT_EQ(
        NamesIn(old.folder()),
        (std::set<std::string>{"Chair.iff", ".Chair.iff.new-" + mine + "-99", ".Chair.iff.new-1-0",
                               ".Chair.iff.new-" + dead + "-0x", ".Other.iff.new-" + dead + "-0",
                               "victim", ".Chair.iff.new-" + dead + "-1"}));
    EXPECT_EQ(ReadFile(old.folder() / "victim"), Counting(5, 1));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(".Chair.iff.new-" + dead + "-0, left behind by an interrupted write"),
              std::string::npos)
        << notices[0];
}
#endif

// A disk that gets a byte wrong without saying so is noticed before the new file takes the
// target's name: the old file stays.
TEST(AtomicFileTest, AWholeFileIsReadBackBeforeItTakesItsName) {
    TempArchive old(Counting(10, 0));
    Status written = Success();
    {
        const WriteFaults faults({{}, {}, false, false, 5, {}});
        written = WriteWholeFile(old.path(), Counting(20, 100), ExistingTarget::Replace);
    }
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), ArchiveError::WriteFailed);
    EXPECT_EQ(old.contents(), Counting(10, 0));
    EXPECT_EQ(NamesIn(old.folder()), std::set<std::string>{"archive.iff"});
}
