#include "iff/archive_file.h"
#include "iff/file_path.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifdef _WIN32
#include "iff/windows_api.h"
#include <winioctl.h>
#else
#include <unistd.h>
#endif

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// Makes the file `size` bytes long without writing the bytes: a sparse file where the file
// system has them, so a file of several GiB costs no disk.
bool MakeLongFile(const std::string& path, std::uint64_t size) {
#ifdef _WIN32
    const HANDLE file = ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD ignored = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool done = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    ::CloseHandle(file);
    return done;
#else
    return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
#endif
}

} // namespace

TEST(ArchiveFileTest, ReadsStopAtTheEndOfTheFileWithoutPartialValues) {
    TempArchive archive(Bytes{0x01, 0x02, 0x03, 0x04, 0x05});
    auto file = ArchiveFile::Open(archive.path());
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->size(), 5u);
    EXPECT_EQ(file->byteAt(4), 0x05);
    EXPECT_EQ(file->byteAt(5), std::nullopt);
    EXPECT_EQ(file->u32le(1), 0x05040302u);
    EXPECT_EQ(file->u32le(2), std::nullopt); // would need one byte past the end
    EXPECT_EQ(file->u16be(3), 0x0405);
    EXPECT_EQ(file->u16be(UINT64_MAX - 1), std::nullopt); // no overflow of offset + n
    EXPECT_EQ(file->textUntilNul(2), "\x03\x04\x05");     // no NUL: the end of the file ends it
}

TEST(ArchiveFileTest, ReadsAcrossItsWindowMatchTheFile) {
    Bytes bytes(40000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    TempArchive archive(bytes);
    auto file = ArchiveFile::Open(archive.path());
    ASSERT_TRUE(file.ok());
    for (std::uint64_t at : {0ull, 16383ull, 16384ull, 39999ull, 100ull, 32767ull}) {
        EXPECT_EQ(file->byteAt(at), bytes[at]) << at;
    }
    Bytes span(20000);
    ASSERT_TRUE(file->read(10000, span.size(), span.data()));
    EXPECT_TRUE(std::equal(span.begin(), span.end(), bytes.begin() + 10000));
}

// Taking bytes in ahead changes how the file is read, never what a read gives: not past the end,
// not for more than the window holds, not for nothing.
TEST(ArchiveFileTest, BytesTakenInAheadReadAsTheFile) {
    Bytes bytes(100000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
    TempArchive archive(bytes);
    struct Case {
        std::uint64_t offset;
        std::size_t n;
    };
    for (const Case c :
         {Case{5000, 3000}, Case{99990, 10}, Case{99990, 11}, Case{0, 0}, Case{200000, 4},
          Case{1000, ArchiveFile::kLargestView + 1}, Case{30000, ArchiveFile::kLargestView}}) {
        auto file = ArchiveFile::Open(archive.path());
        ASSERT_TRUE(file.ok());
        file->byteAt(60000); // a window elsewhere first
        file->prefetch(c.offset, c.n);
        for (std::uint64_t at : {0ull, 4999ull, 5000ull, 7999ull, 8000ull, 30000ull, 99999ull})
            EXPECT_EQ(file->byteAt(at), bytes[at]) << c.offset << "+" << c.n << " at " << at;
        EXPECT_EQ(file->byteAt(100000), std::nullopt);
        Bytes span(3000);
        ASSERT_TRUE(file->read(5000, span.size(), span.data()));
        EXPECT_TRUE(std::equal(span.begin(), span.end(), bytes.begin() + 5000));
    }
}

TEST(ArchiveFileTest, PatchesOnlyExistingBytes) {
    TempArchive archive(Bytes{1, 2, 3, 4});
    {
        auto file = ArchiveFile::OpenForPatching(archive.path());
        ASSERT_TRUE(file.ok());
        const std::uint8_t word[2] = {0xAA, 0xBB};
        EXPECT_EQ(file->byteAt(2), 3); // fills the window before the patch
        EXPECT_TRUE(file->patch(2, word, 2));
        EXPECT_EQ(file->byteAt(2), 0xAA); // the window does not keep stale bytes
        EXPECT_FALSE(file->patch(3, word, 2));
        EXPECT_TRUE(file->flush());
    }
    EXPECT_EQ(archive.contents(), (Bytes{1, 2, 0xAA, 0xBB}));

    auto readOnly = ArchiveFile::Open(archive.path());
    const std::uint8_t word[2] = {0, 0};
    EXPECT_FALSE(readOnly->patch(0, word, 2));
}

TEST(ArchiveFileTest, MissingFilesAndFoldersFailWithTheSystemsReason) {
    auto missing = ArchiveFile::Open("/nonexistent/archive.iff");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), ArchiveError::CannotOpen);
    EXPECT_FALSE(missing.failure().reason.empty());

    TempArchive archive(Bytes{});
    EXPECT_FALSE(ArchiveFile::Open(archive.folder().string()).ok());
}

TEST(ArchiveFileTest, TwoNamesOfOneFileHaveOneIdentity) {
    // Equal contents and sizes: only the identity tells the copy from a second name.
    TempArchive archive(Bytes{1, 2, 3, 4});
    const std::filesystem::path second = archive.folder() / "second name.iff";
    std::filesystem::create_hard_link(archive.path(), second);
    const std::filesystem::path copy = archive.folder() / "copy.iff";
    std::filesystem::copy_file(archive.path(), copy);

    auto file = ArchiveFile::Open(archive.path());
    auto sameFile = ArchiveFile::Open(second.string());
    auto dotted = ArchiveFile::Open((archive.folder() / "." / "archive.iff").string());
    auto other = ArchiveFile::Open(copy.string());
    ASSERT_TRUE(file.ok() && sameFile.ok() && dotted.ok() && other.ok());
    ASSERT_TRUE(file->identity().has_value());
    EXPECT_EQ(file->identity(), sameFile->identity());
    EXPECT_EQ(file->identity(), dotted->identity());
    EXPECT_NE(file->identity(), other->identity());
}

TEST(ArchiveFileTest, PositionsPastTwoAndFourGibibytesReadAndPatchTheirOwnBytes) {
    // A position kept in 32 bits, signed or not, lands somewhere else or is refused.
    TempArchive archive(Bytes{'F', 'O', 'R', 'M'});
    constexpr std::uint64_t kSize = (std::uint64_t{1} << 32) + 8192;
    ASSERT_TRUE(MakeLongFile(archive.path(), kSize));
    const std::uint64_t places[] = {(std::uint64_t{1} << 31) + 3, (std::uint64_t{1} << 32) + 5,
                                    kSize - 2};
    {
        auto file = ArchiveFile::OpenForPatching(archive.path());
        ASSERT_TRUE(file.ok()) << file.failure().reason;
        EXPECT_EQ(file->size(), kSize);
        for (std::size_t i = 0; i < std::size(places); ++i) {
            const std::uint8_t word[2] = {0xA0, static_cast<std::uint8_t>(i + 1)};
            EXPECT_TRUE(file->patch(places[i], word, 2)) << places[i];
        }
        EXPECT_TRUE(file->flush());
    }
    auto file = ArchiveFile::Open(archive.path());
    ASSERT_TRUE(file.ok()) << file.failure().reason;
    EXPECT_EQ(file->size(), kSize);
    EXPECT_EQ(file->u32be(0), 0x464F524Du); // nothing was written at the low 32 bits instead
    for (std::size_t i = 0; i < std::size(places); ++i) {
        EXPECT_EQ(file->u16be(places[i]), static_cast<std::uint16_t>(0xA000 + i + 1)) << places[i];
        EXPECT_EQ(file->byteAt(places[i] - 1), 0) << places[i];
    }
    EXPECT_EQ(file->byteAt(kSize), std::nullopt);
}

TEST(ArchiveFileTest, NamesOutsideTheAnsiCodePageOpen) {
    // Windows reads narrow names in its ANSI code page, which holds none of these whole.
    for (const char* name : {"José.iff", "Ωδή.iff", "日本語.iff", "emoji \U0001F600.iff"}) {
        TempArchive archive(Bytes{1, 2, 3, 4}, name);
        EXPECT_EQ(Utf8FromPath(PathFromUtf8(archive.path()).filename()), name);
        {
            auto file = ArchiveFile::OpenForPatching(archive.path());
            ASSERT_TRUE(file.ok()) << name << ": " << file.failure().reason;
            const std::uint8_t word[2] = {9, 9};
            EXPECT_TRUE(file->patch(0, word, 2)) << name;
        }
        auto file = ArchiveFile::Open(archive.path());
        ASSERT_TRUE(file.ok()) << name << ": " << file.failure().reason;
        EXPECT_EQ(file->u32be(0), 0x09090304u) << name;
    }
}
