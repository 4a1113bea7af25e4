#include "iff/archive_file.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tessilor;
using namespace tessilor::testing;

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
    EXPECT_EQ(file->textUntilNul(2), "\x03\x04\x05");   // no NUL: the end of the file ends it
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

TEST(ArchiveFileTest, ReadBigEndian32TakesTheFirstByteAsTheHighest) {
    EXPECT_EQ(ReadBigEndian32(0, 0, 1, 2), 258u);
    EXPECT_EQ(ReadBigEndian32(0xFF, 0, 0, 1), 0xFF000001u);
}
