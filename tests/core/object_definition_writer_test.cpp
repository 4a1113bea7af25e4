#include "objects/object_definition.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

constexpr std::size_t kData = 64 + 76; // data offset 0 of the first chunk

struct WritableArchive {
    explicit WritableArchive(const Bytes& bytes) : file(bytes) {
        auto outcome = ScanArchive(file.path(), catalog);
        EXPECT_TRUE(outcome.ok() && outcome.value() == ScanOutcome::Scanned);
    }
    Status read(FieldGroup group) {
        return ReadObjectDefinition(file.path(), catalog, 0, group, table, names);
    }
    Status write(FieldGroup group) { return WriteObjectDefinition(file.path(), catalog, 0, group, table); }

    TempArchive file;
    ChunkCatalog catalog;
    ObjectDefinitionTable table;
    BuyModeNames names;
};

Bytes OneObject(const ObjectData& data, std::string_view type = "OBJD") {
    ArchiveBuilder builder;
    builder.addChunk(type, 1, "Chair", data);
    builder.listEntry("OBJD", {64, 1, "", true});
    return builder.build();
}

// The bytes that differ between two files of equal length.
std::vector<std::size_t> ChangedOffsets(const Bytes& before, const Bytes& after) {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i])
            changed.push_back(i);
    }
    return changed;
}

// The error of a write made by a process that may not write to any file it cannot open for
// writing: root may write to a read-only file, so as root the write runs in a child process that
// has given root up. Nothing when the write succeeded.
std::optional<ArchiveError> WriteWithoutRoot(WritableArchive& archive, FieldGroup group) {
    if (::getuid() != 0) {
        const Status written = archive.write(group);
        return written.ok() ? std::nullopt : std::optional(written.error());
    }
    constexpr int kWritten = 100;
    constexpr int kCannotDropRoot = 101;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(kCannotDropRoot);
        const Status written = archive.write(group);
        ::_exit(written.ok() ? kWritten : static_cast<int>(written.error()));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == kCannotDropRoot) {
        ADD_FAILURE() << "the write without root did not run";
        return std::nullopt;
    }
    if (WEXITSTATUS(status) == kWritten)
        return std::nullopt;
    return static_cast<ArchiveError>(WEXITSTATUS(status));
}

} // namespace

TEST(ObjectDefinitionWriterTest, EachGroupPatchesExactlyItsWords) {
    struct Case {
        FieldGroup group;
        std::vector<std::size_t> dataOffsets;
    };
    const Case cases[] = {
        {FieldGroup::Value, {36, 68, 70, 72, 74, 76}},
        {FieldGroup::Guids, {28, 30, 140, 142, 182, 184}},
        {FieldGroup::Scores, {164, 166, 168, 170, 172, 174, 176}},
        {FieldGroup::BuyMode, {78, 80}},
        {FieldGroup::Skills, {178}},
    };
    Bytes filled(220);
    for (std::size_t i = 0; i < filled.size(); ++i)
        filled[i] = static_cast<std::uint8_t>(0x80 | i); // no byte equals what the writer stores
    ObjectData data;
    for (std::size_t i = 0; i < filled.size(); ++i)
        data.bytes(i, {filled[i]});
    for (const Case& c : cases) {
        WritableArchive archive(OneObject(data));
        ObjectDefinition& record = archive.table[0];
        // Every field holds 1, stored as the bytes 01 00.
        record = ObjectDefinition{};
        const std::int16_t next = 1;
        for (std::int16_t* word : {&record.price, &record.salePrice, &record.initialDepreciation,
                                   &record.dailyDepreciation, &record.selfDepreciating,
                                   &record.depreciationLimit, &record.hungerScore, &record.comfortScore,
                                   &record.hygieneScore, &record.bladderScore, &record.energyScore,
                                   &record.funScore, &record.roomScore, &record.skillFlags})
            *word = next;
        for (auto& half : record.guidWord)
            half = next;
        record.roomFlags = 1;
        record.typeFlags = 1;
        const Bytes before = archive.file.contents();
        ASSERT_TRUE(archive.write(c.group).ok());
        const Bytes after = archive.file.contents();
        ASSERT_EQ(after.size(), before.size());
        std::vector<std::size_t> expected;
        for (const std::size_t offset : c.dataOffsets) {
            expected.push_back(kData + offset);
            expected.push_back(kData + offset + 1);
            EXPECT_EQ(after[kData + offset], 1);
            EXPECT_EQ(after[kData + offset + 1], 0);
        }
        EXPECT_EQ(ChangedOffsets(before, after), expected) << static_cast<int>(c.group);
    }
}

TEST(ObjectDefinitionWriterTest, WordsAreLittleEndianAndBuyModeClearsTheHighByte) {
    WritableArchive archive(OneObject(ObjectData().room(0x0108).bytes(28, {0x12, 0x34})));
    ASSERT_TRUE(archive.read(FieldGroup::BuyMode).ok());
    ASSERT_TRUE(archive.read(FieldGroup::Value).ok());
    archive.table[0].price = -1;
    archive.table[0].guidWord = {static_cast<std::int16_t>(0xCDAB), 0, 0, 0, 0, 0}; // text ABCD
    ASSERT_TRUE(archive.write(FieldGroup::BuyMode).ok());
    ASSERT_TRUE(archive.write(FieldGroup::Value).ok());
    ASSERT_TRUE(archive.write(FieldGroup::Guids).ok());
    const Bytes after = archive.file.contents();
    EXPECT_EQ(after[kData + 78], 0x08);
    EXPECT_EQ(after[kData + 79], 0x00);
    EXPECT_EQ(after[kData + 36], 0xFF);
    EXPECT_EQ(after[kData + 37], 0xFF);
    EXPECT_EQ(after[kData + 28], 0xAB);
    EXPECT_EQ(after[kData + 29], 0xCD);
    EXPECT_EQ(after[kData + 30], 0x00);
}

TEST(ObjectDefinitionWriterTest, WritingWhatWasReadRewritesTheSameBytes) {
    ObjectData data;
    for (std::size_t i = 0; i < 220; ++i)
        data.bytes(i, {static_cast<std::uint8_t>(i * 13)});
    WritableArchive archive(OneObject(data));
    const Bytes before = archive.file.contents();
    for (const FieldGroup group : {FieldGroup::Value, FieldGroup::Scores, FieldGroup::Skills}) {
        ASSERT_TRUE(archive.read(group).ok());
        ASSERT_TRUE(archive.write(group).ok());
    }
    EXPECT_EQ(archive.file.contents(), before);
}

TEST(ObjectDefinitionWriterTest, RefusesToWriteAnythingItCannotPlaceSafely) {
    struct Case {
        const char* name;
        Bytes archive;
        ArchiveError expected;
    };
    ArchiveBuilder pastEnd;
    pastEnd.listEntry("OBJD", {0x7FFFFF00, 1, "", true});
    ArchiveBuilder headerCut; // the entry points at the file's last two bytes
    headerCut.addChunk("OBJD", 1, "Chair", ObjectData());
    headerCut.listType("OBJD", {{0, 1, "", true}});
    Bytes headerCutBytes = headerCut.build();
    const auto lastTwo = static_cast<std::uint32_t>(headerCutBytes.size() - 2);
    headerCut.listType("OBJD", {{lastTwo, 1, "", true}});
    headerCutBytes = headerCut.build();
    ArchiveBuilder shortInFile; // 100 data bytes by its size field, then more bytes in the file
    shortInFile.addChunk("OBJD", 1, "Short", ObjectData(), 76 + 100);
    shortInFile.listEntry("OBJD", {64, 1, "", true});
    const Case cases[] = {
        {"another chunk type", OneObject(ObjectData(), "BHAV"), ArchiveError::NotAnObjectRecord},
        {"past the end of the file", pastEnd.build(), ArchiveError::NotAnObjectRecord},
        {"chunk header cut by the end of the file", headerCutBytes, ArchiveError::NotAnObjectRecord},
        {"record shorter than the words", OneObject(ObjectData(150)), ArchiveError::RecordTooShort},
        {"chunk size shorter than the words", shortInFile.build(), ArchiveError::RecordTooShort},
    };
    for (const Case& c : cases) {
        WritableArchive archive(c.archive);
        ASSERT_EQ(archive.catalog.objd.count, 1) << c.name;
        archive.table[0].skillFlags = 0x5555;
        archive.table[0].hungerScore = 0x5555;
        const Bytes before = archive.file.contents();
        const Status skills = archive.write(FieldGroup::Skills);
        const Status scores = archive.write(FieldGroup::Scores);
        EXPECT_FALSE(skills.ok() && scores.ok()) << c.name;
        const Status& failed = skills.ok() ? scores : skills;
        EXPECT_EQ(failed.error(), c.expected) << c.name;
        EXPECT_EQ(archive.file.contents(), before) << c.name;
    }
}

TEST(ObjectDefinitionWriterTest, AReadOnlyOrVanishedArchiveIsReportedAndUntouched) {
    WritableArchive archive(OneObject(ObjectData()));
    const Bytes before = archive.file.contents();
    std::filesystem::permissions(archive.file.path(), std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
    const std::optional<ArchiveError> readOnly = WriteWithoutRoot(archive, FieldGroup::Value);
    ASSERT_TRUE(readOnly.has_value());
    EXPECT_EQ(*readOnly, ArchiveError::CannotOpenToWrite);
    std::filesystem::permissions(archive.file.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(archive.file.contents(), before);

    std::filesystem::remove(archive.file.path());
    const Status vanished = archive.write(FieldGroup::Value);
    ASSERT_FALSE(vanished.ok());
    EXPECT_EQ(vanished.error(), ArchiveError::CannotOpenToWrite);
    EXPECT_FALSE(std::filesystem::exists(archive.file.path())); // nothing created in its place

    EXPECT_EQ(WriteObjectDefinition(archive.file.path(), archive.catalog, 3, FieldGroup::Value, archive.table).error(),
              ArchiveError::IndexOutsideTable);
}

TEST(ObjectDefinitionWriterTest, AnArchiveReplacedAfterItWasScannedIsNotWritten) {
    // Scanned: the chair at offset 64. Then the file is replaced before the write.
    ArchiveBuilder sofa; // another object at the same offset
    sofa.addListedChunk("OBJD", 2, "Sofa", ObjectData().price(900));
    sofa.addListedChunk("BHAV", 3, "main", BehaviourData(0, 0, 0, {}), "main");
    ArchiveBuilder moved; // the same chair behind an inserted chunk
    moved.addChunk("BHAV", 3, "main", BehaviourData(0, 0, 0, {}));
    moved.addListedChunk("OBJD", 1, "Chair", ObjectData());
    struct Case {
        const char* name;
        std::optional<Bytes> replacement; // nothing: a folder takes the file's place
        ArchiveError expected;
    };
    const Case cases[] = {
        {"a file that is no archive", Bytes{'n', 'o', 't', 'e', 's'}, ArchiveError::NotAnObjectRecord},
        {"another archive with an object at the same offset", sofa.build(), ArchiveError::ArchiveChanged},
        {"the same object with another catalog ID", OneObject(ObjectData().catalogId(7)),
         ArchiveError::ArchiveChanged},
        {"the archive with a chunk inserted before the object", moved.build(), ArchiveError::NotAnObjectRecord},
        {"a folder", std::nullopt, ArchiveError::CannotOpenToWrite},
    };
    for (const Case& c : cases) {
        WritableArchive archive(OneObject(ObjectData()));
        archive.table[0].price = 0x1234;
        std::filesystem::remove(archive.file.path());
        if (c.replacement)
            WriteFile(archive.file.path(), *c.replacement);
        else
            std::filesystem::create_directory(archive.file.path());
        const Status written = archive.write(FieldGroup::Value);
        ASSERT_FALSE(written.ok()) << c.name;
        EXPECT_EQ(written.error(), c.expected) << c.name;
        EXPECT_EQ(CheckObjectDefinitionWritable(archive.file.path(), archive.catalog, 0, FieldGroup::Value).error(),
                  c.expected)
            << c.name;
        if (c.replacement)
            EXPECT_EQ(archive.file.contents(), *c.replacement) << c.name;
        else
            EXPECT_TRUE(std::filesystem::is_empty(archive.file.path())) << c.name;
    }
}
