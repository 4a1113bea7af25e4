#include "objects/object_definition.h"

#include "iff/atomic_file.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#ifdef _WIN32
#include "iff/file_path.h"

#include "iff/windows_api.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace tessilor;
using namespace tessilor::testing;

namespace {

constexpr std::size_t kData = 64 + 76; // data offset 0 of the first chunk

struct WritableArchive {
    explicit WritableArchive(const Bytes& bytes) : file(bytes) {
        auto outcome = ScanArchive(file.path(), catalog);
        EXPECT_TRUE(outcome.ok() && outcome.value() == ScanOutcome::Scanned);
        if (catalog.objd.count > 0)
            readAll();
    }
    Status read(FieldGroup group) {
        return ReadObjectDefinition(file.path(), catalog, 0, group, table[0], names);
    }
    // Stamps the archive and reads every group, as a save's caller does before it writes.
    void readAll() {
        auto taken = StampObjectArchive(file.path(), catalog, 0);
        ASSERT_TRUE(taken.ok());
        stamp = taken.value();
        for (const FieldGroup group : kGroups)
            ASSERT_TRUE(read(group).ok());
        readRecord = table[0];
    }
    // Writes the words of the groups whose values in the table differ from those read.
    ObjectWriteReport write(std::initializer_list<FieldGroup> groups) {
        const std::vector<WordWrite> words =
            ChangedWords(readRecord, table[0], std::vector<FieldGroup>(groups));
        return WriteObjectDefinition(file.path(), catalog, 0, stamp, words);
    }

    static constexpr FieldGroup kGroups[] = {FieldGroup::Scores, FieldGroup::Value,
                                             FieldGroup::Skills, FieldGroup::BuyMode,
                                             FieldGroup::Guids};
    TempArchive file;
    ChunkCatalog catalog;
    std::map<int, ObjectDefinition> table;
    BuyModeNames names;
    ReadStamp stamp;
    ObjectDefinition readRecord;
};

// A file's modification time, taken to be put back exactly, as another program may do. On
// Windows std::filesystem sets it in whole seconds while the file keeps 100-nanosecond steps.
class WriteTime {
  public:
#ifdef _WIN32
    explicit WriteTime(const std::string& path) {
        const HANDLE file = Open(path);
        EXPECT_TRUE(::GetFileTime(file, nullptr, nullptr, &time_)) << path;
        ::CloseHandle(file);
    }
    void putOn(const std::string& path) const {
        const HANDLE file = Open(path);
        EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &time_)) << path;
        ::CloseHandle(file);
    }

  private:
    static HANDLE Open(const std::string& path) {
        return ::CreateFileW(WideFromUtf8(path).c_str(),
                             FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    FILETIME time_{};
#else
    explicit WriteTime(const std::string& path) : time_(std::filesystem::last_write_time(path)) {}
    void putOn(const std::string& path) const {
        std::filesystem::last_write_time(path, time_);
    }

  private:
    std::filesystem::file_time_type time_;
#endif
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

#ifndef _WIN32
// The error of the write made in a child process that has given root up.
std::optional<ArchiveError> WriteAsNobody(WritableArchive& archive, FieldGroup group) {
    constexpr int kWritten = 100;
    constexpr int kCannotDropRoot = 101;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(kCannotDropRoot);
        const ObjectWriteReport written = archive.write({group});
        ::_exit(written.ok() ? kWritten : static_cast<int>(written.failure->error));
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
#endif

// The error of a write made by a process that may not write to any file it cannot open for
// writing: root may write to a read-only file, so as root the write runs in a child process that
// has given root up (the Windows test run is made by an unprivileged user from the start).
// Nothing when the write succeeded.
std::optional<ArchiveError> WriteWithoutRoot(WritableArchive& archive, FieldGroup group) {
#ifndef _WIN32
    if (::getuid() == 0)
        return WriteAsNobody(archive, group);
#endif
    const ObjectWriteReport written = archive.write({group});
    return written.ok() ? std::nullopt : std::optional(written.failure->error);
}

} // namespace

TEST(ObjectDefinitionWriterTest, EachGroupPatchesExactlyItsChangedWords) {
    // Room and type are one byte each: the high byte of their words stays as it is in the file.
    struct Case {
        FieldGroup group;
        std::vector<std::size_t> dataOffsets;
        int width;
    };
    const Case cases[] = {
        {FieldGroup::Value, {36, 68, 70, 72, 74, 76}, 2},
        {FieldGroup::Guids, {28, 30, 140, 142, 182, 184}, 2},
        {FieldGroup::Scores, {164, 166, 168, 170, 172, 174, 176}, 2},
        {FieldGroup::BuyMode, {78, 80}, 1},
        {FieldGroup::Skills, {178}, 2},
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
        // Every field becomes 1, stored as the bytes 01 00 (01 alone for room and type).
        const std::int16_t next = 1;
        for (std::int16_t* word :
             {&record.price, &record.salePrice, &record.initialDepreciation,
              &record.dailyDepreciation, &record.selfDepreciating, &record.depreciationLimit,
              &record.hungerScore, &record.comfortScore, &record.hygieneScore, &record.bladderScore,
              &record.energyScore, &record.funScore, &record.roomScore, &record.skillFlags})
            *word = next;
        for (auto& half : record.guidWord)
            half = next;
        record.roomFlags = 1;
        record.typeFlags = 1;
        const Bytes before = archive.file.contents();
        const ObjectWriteReport report = archive.write({c.group});
        ASSERT_TRUE(report.ok()) << DescribeWriteFailure(report, archive.file.path());
        EXPECT_EQ(report.written.size(), c.dataOffsets.size());
        const Bytes after = archive.file.contents();
        ASSERT_EQ(after.size(), before.size());
        std::vector<std::size_t> expected;
        for (const std::size_t offset : c.dataOffsets) {
            expected.push_back(kData + offset);
            EXPECT_EQ(after[kData + offset], 1);
            if (c.width == 2) {
                expected.push_back(kData + offset + 1);
                EXPECT_EQ(after[kData + offset + 1], 0);
            }
        }
        EXPECT_EQ(ChangedOffsets(before, after), expected) << static_cast<int>(c.group);
    }
}

TEST(ObjectDefinitionWriterTest, WordsAreLittleEndianAndRoomAndTypeKeepTheirHighBytes) {
    // The byte after the room byte, and the one after the type byte, are never the program's.
    WritableArchive archive(
        OneObject(ObjectData().room(0x0108).type(0x0100).bytes(28, {0x12, 0x34})));
    archive.table[0].roomFlags = 4;
    archive.table[0].typeFlags = 2;
    archive.table[0].price = -1;
    archive.table[0].guidWord = {static_cast<std::int16_t>(0xCDAB), 0, 0, 0, 0, 0}; // text ABCD
    const ObjectWriteReport report =
        archive.write({FieldGroup::BuyMode, FieldGroup::Value, FieldGroup::Guids});
    ASSERT_TRUE(report.ok());
    const Bytes after = archive.file.contents();
    EXPECT_EQ(after[kData + 78], 0x04);
    EXPECT_EQ(after[kData + 79], 0x01);
    EXPECT_EQ(after[kData + 80], 0x02);
    EXPECT_EQ(after[kData + 81], 0x01);
    EXPECT_EQ(after[kData + 36], 0xFF);
    EXPECT_EQ(after[kData + 37], 0xFF);
    EXPECT_EQ(after[kData + 28], 0xAB);
    EXPECT_EQ(after[kData + 29], 0xCD);
    EXPECT_EQ(after[kData + 30], 0x00);
}

TEST(ObjectDefinitionWriterTest, WritingWhatWasReadWritesNothing) {
    ObjectData data;
    for (std::size_t i = 0; i < 220; ++i)
        data.bytes(i, {static_cast<std::uint8_t>(i * 13)});
    WritableArchive archive(OneObject(data));
    const Bytes before = archive.file.contents();
    archive.table[0].guidWord = {}; // what the GUID halves are written as comes from guidWord
    for (std::size_t half = 0; half < 6; ++half)
        archive.table[0].guidWord[half] = ParseGuidBox(archive.table[0].guidText[half]);
    const ObjectWriteReport report =
        archive.write({FieldGroup::Value, FieldGroup::Scores, FieldGroup::Skills,
                       FieldGroup::BuyMode, FieldGroup::Guids});
    ASSERT_TRUE(report.ok());
    EXPECT_TRUE(report.written.empty());
    EXPECT_EQ(archive.file.contents(), before);
}

TEST(ObjectDefinitionWriterTest, ALabelThatRunsIntoTheRecordDoesNotStopTheLaterWords) {
    // The label has no NUL: the object's name runs on into the record, through the price. Once
    // the price is written the name is another; the check is made once, before the first word.
    ObjectData data;
    for (std::size_t i = 0; i < 40; ++i)
        data.bytes(i, {'x'});
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 1, std::string(64, 'L'), data);
    WritableArchive archive(builder.build());
    ASSERT_EQ(archive.catalog.objd.entries[0].objectName.size(), 64u + 40u);
    archive.table[0].price = 300;
    archive.table[0].guidWord[0] = static_cast<std::int16_t>(0x3412);
    archive.table[0].guidWord[1] = ParseGuidBox(archive.table[0].guidText[1]);
    const ObjectWriteReport report = archive.write({FieldGroup::Value, FieldGroup::Guids});
    ASSERT_TRUE(report.ok()) << DescribeWriteFailure(report, archive.file.path());
    EXPECT_EQ(report.written.size(), 2u);
    const Bytes after = archive.file.contents();
    EXPECT_EQ(after[kData + 36], 300 & 0xFF);
    EXPECT_EQ(after[kData + 37], 300 >> 8);
    EXPECT_EQ(after[kData + 28], 0x12);
    EXPECT_EQ(after[kData + 29], 0x34);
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
        {"chunk header cut by the end of the file", headerCutBytes,
         ArchiveError::NotAnObjectRecord},
        {"record shorter than the words", OneObject(ObjectData(150)), ArchiveError::RecordTooShort},
        {"chunk size shorter than the words", shortInFile.build(), ArchiveError::RecordTooShort},
    };
    for (const Case& c : cases) {
        WritableArchive archive(c.archive);
        ASSERT_EQ(archive.catalog.objd.count, 1) << c.name;
        archive.table[0].price = 0x1234; // fits every record but the cut and misplaced ones
        archive.table[0].skillFlags = 0x5555;
        archive.table[0].hungerScore = 0x5555;
        const Bytes before = archive.file.contents();
        const ObjectWriteReport report =
            archive.write({FieldGroup::Value, FieldGroup::Skills, FieldGroup::Scores});
        ASSERT_FALSE(report.ok()) << c.name;
        EXPECT_EQ(report.failure->error, c.expected) << c.name;
        EXPECT_TRUE(report.written.empty()) << c.name;
        EXPECT_EQ(archive.file.contents(), before) << c.name;
    }
}

TEST(ObjectDefinitionWriterTest, AReadOnlyOrVanishedArchiveIsReportedAndUntouched) {
    WritableArchive archive(OneObject(ObjectData()));
    archive.table[0].price = 77;
    const Bytes before = archive.file.contents();
    std::filesystem::permissions(archive.file.path(), std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
    const std::optional<ArchiveError> readOnly = WriteWithoutRoot(archive, FieldGroup::Value);
    ASSERT_TRUE(readOnly.has_value());
    EXPECT_EQ(*readOnly, ArchiveError::ReadOnlyArchive);
    std::filesystem::permissions(archive.file.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(archive.file.contents(), before);

    std::filesystem::remove(archive.file.path());
    const ObjectWriteReport vanished = archive.write({FieldGroup::Value});
    ASSERT_FALSE(vanished.ok());
    EXPECT_EQ(vanished.failure->error, ArchiveError::CannotOpenToWrite);
    EXPECT_FALSE(std::filesystem::exists(archive.file.path())); // nothing created in its place

    const std::vector<WordWrite> words =
        ChangedWords(archive.readRecord, archive.table[0], std::vector{FieldGroup::Value});
    EXPECT_EQ(WriteObjectDefinition(archive.file.path(), archive.catalog, 3, archive.stamp, words)
                  .failure->error,
              ArchiveError::IndexOutsideTable);
}

TEST(ObjectDefinitionWriterTest, AnArchiveChangedOrReplacedSinceItWasReadIsNotWritten) {
    // Read: the chair at offset 64. Then, before the write, the file is changed or replaced.
    ArchiveBuilder sofa; // another object at the same offset
    sofa.addListedChunk("OBJD", 2, "Sofa", ObjectData().price(900));
    sofa.addListedChunk("BHAV", 3, "main", BehaviourData(0, 0, 0, {}), "main");
    ArchiveBuilder moved; // the same chair behind an inserted chunk
    moved.addChunk("BHAV", 3, "main", BehaviourData(0, 0, 0, {}));
    moved.addListedChunk("OBJD", 1, "Chair", ObjectData());
    const Bytes chair = OneObject(ObjectData().price(20).word(68, 15));
    namespace fs = std::filesystem;
    // Writes the bytes in place, then puts the modification time back as it was: a change that
    // the file's time cannot show.
    const auto inPlaceUnseen = [](const std::string& path, const Bytes& bytes) {
        const WriteTime time(path);
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
        time.putOn(path);
    };
    Bytes otherPrice = chair;
    otherPrice[kData + 36] = 21; // another program changed the price the write will change
    Bytes otherLabel = chair;
    otherLabel[64 + 12] = 'c'; // the chunk header's label: "chair"
    Bytes otherSalePrice = chair;
    otherSalePrice[kData + 68] = 16; // a word the write does not touch
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> change;
        std::optional<Bytes> expected; // the file afterwards; nothing: a folder
        ArchiveError error;
    };
    const auto replaceWith = [](Bytes bytes) {
        return [bytes](const std::string& path) {
            fs::remove(path);
            WriteFile(path, bytes);
        };
    };
    const Case cases[] = {
        {"a file that is no archive", replaceWith({'n', 'o', 't', 'e', 's'}),
         Bytes{'n', 'o', 't', 'e', 's'}, ArchiveError::ArchiveChanged},
        {"another archive with an object at the same offset", replaceWith(sofa.build()),
         sofa.build(), ArchiveError::ArchiveChanged},
        {"the same object with another catalog ID",
         replaceWith(OneObject(ObjectData().catalogId(7))), OneObject(ObjectData().catalogId(7)),
         ArchiveError::ArchiveChanged},
        {"the archive with a chunk inserted before the object", replaceWith(moved.build()),
         moved.build(), ArchiveError::ArchiveChanged},
        {"the same bytes put in its place, with its modification time",
         [&](const std::string& path) {
             const std::string other = path + ".new";
             WriteFile(other, chair);
             WriteTime(path).putOn(other);
             fs::rename(other, path);
         },
         chair, ArchiveError::ArchiveChanged},
        {"the price changed in place, the time put back",
         [&](const std::string& path) { inPlaceUnseen(path, otherPrice); }, otherPrice,
         ArchiveError::ArchiveChanged},
        {"the label changed in place, the time put back",
         [&](const std::string& path) { inPlaceUnseen(path, otherLabel); }, otherLabel,
         ArchiveError::ArchiveChanged},
        {"the sale price changed in place",
         [&](const std::string& path) {
             inPlaceUnseen(path, otherSalePrice);
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
         },
         otherSalePrice, ArchiveError::ArchiveChanged},
        {"a folder",
         [](const std::string& path) {
             fs::remove(path);
             fs::create_directory(path);
         },
         std::nullopt, ArchiveError::CannotOpenToWrite},
    };
    for (const Case& c : cases) {
        WritableArchive archive(chair);
        archive.table[0].price = 0x1234;
        c.change(archive.file.path());
        const ObjectWriteReport written = archive.write({FieldGroup::Value});
        ASSERT_FALSE(written.ok()) << c.name;
        EXPECT_EQ(written.failure->error, c.error) << c.name;
        EXPECT_TRUE(written.written.empty()) << c.name;
        if (c.expected)
            EXPECT_EQ(archive.file.contents(), *c.expected) << c.name;
        else
            EXPECT_TRUE(std::filesystem::is_empty(archive.file.path())) << c.name;
    }
}

#ifndef _WIN32 // Windows lets no program take the name of a file that the writer holds open
// Another program replaces the archive while it is patched: after the backup, before the first
// word, or after the last. The words must not go into the old file unreported: the write fails
// and the file that now has the name is as the other program left it.
TEST(ObjectDefinitionWriterTest, AnArchiveReplacedWhileItIsPatchedIsReportedAsChanged) {
    const Bytes chair = OneObject(ObjectData().price(20));
    for (const WriteStep moment : {WriteStep::BeforeFirstPatch, WriteStep::AfterLastPatch}) {
        SCOPED_TRACE(static_cast<int>(moment));
        WritableArchive archive(chair);
        archive.table[0].price = 0x1234;
        const std::string path = archive.file.path();
        WriteFaultPlan plan;
        plan.atStep = [&](WriteStep step) {
            if (step != moment)
                return;
            WriteFile(path + ".other", chair);
            std::filesystem::rename(path + ".other", path);
        };
        ObjectWriteReport report;
        {
            const WriteFaults faults(plan);
            report = archive.write({FieldGroup::Value});
        }
        ASSERT_FALSE(report.ok());
        EXPECT_EQ(report.failure->error, ArchiveError::ArchiveChanged);
        EXPECT_TRUE(report.written.empty());
        EXPECT_EQ(archive.file.contents(), chair);
    }
}
#endif

TEST(ObjectDefinitionWriterTest, AChangeToAWordItDoesNotWriteIsKeptWhenTheTimeCannotShowIt) {
    // Another program sets the sale price while the price is being edited, within the same tick
    // of the file's clock: the write of the price goes ahead and leaves the sale price alone.
    const Bytes chair = OneObject(ObjectData().price(20).word(68, 15));
    WritableArchive archive(chair);
    archive.table[0].price = 25;
    const WriteTime time(archive.file.path());
    Bytes changed = chair;
    changed[kData + 68] = 16;
    WriteFile(archive.file.path(), changed); // in place: the same file
    time.putOn(archive.file.path());
    const ObjectWriteReport report = archive.write({FieldGroup::Value});
    ASSERT_TRUE(report.ok()) << DescribeWriteFailure(report, archive.file.path());
    ASSERT_EQ(report.written.size(), 1u);
    EXPECT_STREQ(report.written[0].field, "price");
    const Bytes after = archive.file.contents();
    EXPECT_EQ(after[kData + 36], 25);
    EXPECT_EQ(after[kData + 68], 16);
}

TEST(ObjectDefinitionWriterTest, AFailureSaysExactlyWhatWasWritten) {
    const WordWrite price{36, 2, 20, 300, "price"};
    const WordWrite guid{28, 2, 0x3412, 0xCDAB, "guid0"};
    const WordWrite room{78, 1, 8, 4, "roomFlags"};
    struct Case {
        ObjectWriteReport report;
        const char* expected;
    };
    const Failure failed{ArchiveError::WriteFailed, "Input/output error"};
    const Case cases[] = {
        {{{}, failed, price, false},
         "Writing to a.iff failed: Input/output error; nothing was written."},
        {{{price, room}, failed, guid, true},
         "Writing to a.iff failed: Input/output error; written before the failure: price = 300, "
         "roomFlags = 4; guid0 may hold part of its new value."},
        {{{}, Failure{ArchiveError::ArchiveChanged, "it was modified"}, std::nullopt, false},
         "The archive a.iff has changed since it was read; nothing was written: it was modified."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeWriteFailure(c.report, "a.iff"), c.expected);
    EXPECT_EQ(DescribeWriteFailure({{guid}, std::nullopt, std::nullopt, false}, "a.iff"), "");
}

// A patch is on the disk before it is reported: a flush the system refuses is a failed write,
// which names the words written before it.
TEST(ObjectDefinitionWriterTest, APatchIsFlushedToTheDiskBeforeItCountsAsWritten) {
    WritableArchive archive(OneObject(ObjectData()));
    archive.table[0].price = 321;
    ObjectWriteReport report;
    {
        const WriteFaults faults({{}, {}, true, false, {}, {}});
        report = archive.write({FieldGroup::Value});
    }
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.failure->error, ArchiveError::WriteFailed);
    EXPECT_EQ(DescribeWriteFailure(report, "a.iff"),
              "Writing to a.iff failed: Input/output error; written before the failure: "
              "price = 321.");
}
