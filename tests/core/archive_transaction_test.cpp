#include "iff/archive_rewrite.h"
#include "iff/archive_transaction.h"
#include "objects/object_definition.h"
#include "viewers/string_table_edit.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// An object and a string table, listed by the map.
Bytes Chair(std::int16_t price = 50) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 10, "Chair", ObjectData().catalogId(100).price(price));
    builder.addListedChunk("STR#", 128, "Menu", StringTableData({{1, "Hi", ""}}, {0xA3}), "Menu");
    return builder.build();
}

ChunkCatalog Scan(const std::string& path) {
    ChunkCatalog catalog;
    auto outcome = ScanArchive(path, catalog);
    EXPECT_TRUE(outcome.ok() && outcome.value() == ScanOutcome::Scanned);
    return catalog;
}

Status PatchPrice(const std::string& path) {
    const ChunkCatalog catalog = Scan(path);
    auto stamp = StampObjectArchive(path, catalog, 0);
    if (!stamp)
        return stamp.failure();
    const WordWrite price{36, 2, 50, 777, "price"};
    const ObjectWriteReport report =
        WriteObjectDefinition(path, catalog, 0, stamp.value(), std::span(&price, 1));
    return report.ok() ? Success() : Status(*report.failure);
}

// What the keeper was handed: the archive's bytes as its file gave them then, and the runs.
struct Handed {
    int calls = 0;
    Bytes file;
    Bytes onDisk; // what the archive's name held at that moment
    std::vector<std::pair<std::uint64_t, Bytes>> oldRuns;
};

class KeeperScope {
  public:
    explicit KeeperScope(ReplacedKeeper keeper) { SetReplacedKeeper(std::move(keeper)); }
    ~KeeperScope() { SetReplacedKeeper(nullptr); }
};

} // namespace

// Every kind of write hands what it replaces to the keeper (where a history of changes hooks in)
// once, before anything is committed: the whole old file for a rewrite, the old bytes of each run
// for a patch. A keeper that fails stops the write with the archive, and its backup, as they were.
TEST(ArchiveTransactionTest, EveryWriteHandsWhatItReplacesToTheKeeperBeforeItCommits) {
    struct Case {
        const char* name;
        Bytes archive;
        std::function<Status(const std::string& path)> write;
        std::vector<std::uint64_t> runs; // the offsets a patch writes
        Bytes backup;                    // FILE.bak before the write
    };
    const Bytes older{1, 2, 3};
    const std::uint64_t price = 64 + kChunkHeaderSize + 36;
    const Case cases[] = {
        {"a chunk rewritten",
         Chair(),
         [](const std::string& path) {
             return WriteTableTexts(path, Scan(path), ChunkType::STRs, 0,
                                    {{0, EntryText::Value, "a longer text"}}, true);
         },
         {},
         older},
        {"a map added",
         WithoutMap(Chair()),
         [](const std::string& path) {
             auto added = AddResourceMap(path, true);
             return added ? Success() : Status(added.failure());
         },
         {},
         older},
        {"a revert", Chair(), RevertToBackup, {}, Chair(60)},
        {"words patched", Chair(), PatchPrice, {price}, older},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool keeperFails : {false, true}) {
            SCOPED_TRACE(keeperFails ? "the keeper fails" : "the keeper keeps");
            TempArchive archive(c.archive);
            WriteFile(BackupPath(archive.path()), c.backup);
            Handed handed;
            Status written = Success();
            {
                const KeeperScope scope([&](const ReplacedArchive& replaced) -> Status {
                    ++handed.calls;
                    EXPECT_EQ(replaced.path, archive.path());
                    handed.file.resize(replaced.file.size());
                    EXPECT_TRUE(replaced.file.read(0, handed.file.size(), handed.file.data()));
                    handed.onDisk = archive.contents();
                    for (const PatchRun& run : replaced.patched) {
                        Bytes old(run.bytes.size());
                        EXPECT_TRUE(replaced.file.read(run.offset, old.size(), old.data()));
                        handed.oldRuns.push_back({run.offset, old});
                    }
                    if (keeperFails)
                        return Failure{ArchiveError::WriteFailed, "the history is full"};
                    return Success();
                });
                written = c.write(archive.path());
            }
            const Bytes before = c.archive;
            EXPECT_EQ(handed.calls, 1);
            EXPECT_EQ(handed.file, before);
            EXPECT_EQ(handed.onDisk, before);
            ASSERT_EQ(handed.oldRuns.size(), c.runs.size());
            for (std::size_t i = 0; i < c.runs.size(); ++i) {
                EXPECT_EQ(handed.oldRuns[i].first, c.runs[i]);
                EXPECT_EQ(handed.oldRuns[i].second,
                          Bytes(before.begin() + c.runs[i], before.begin() + c.runs[i] + 2));
            }
            if (keeperFails) {
                ASSERT_FALSE(written.ok());
                EXPECT_EQ(written.failure().reason.rfind("the history is full", 0), 0u);
                EXPECT_EQ(archive.contents(), before);
                EXPECT_EQ(ReadFile(BackupPath(archive.path())), c.backup);
                EXPECT_EQ(NamesIn(archive.folder()),
                          (std::set<std::string>{"archive.iff", "archive.iff.bak"}));
            } else {
                ASSERT_TRUE(written.ok()) << DescribeFailure(written.failure(), archive.path());
                EXPECT_NE(archive.contents(), before);
            }
        }
    }
}

// A revert is a write like any other: another program that changes the archive while the backup
// is being put back keeps its change, and both files stay as they were, with nothing beside them.
TEST(ArchiveTransactionTest, ARevertOfAnArchiveChangedMeanwhileKeepsTheOtherProgramsChange) {
    TempArchive archive(Chair());
    WriteFile(BackupPath(archive.path()), Chair(60));
    Bytes changed = Chair(70);
    changed.push_back(0); // its size changes too, whatever the clock shows
    WriteFaultPlan plan;
    plan.atStep = [&](WriteStep step) {
        if (step == WriteStep::BeforeArchiveReplaced)
            WriteFile(archive.path(), changed); // in place
    };
    Status reverted = Success();
    {
        const WriteFaults faults(plan);
        reverted = RevertToBackup(archive.path());
    }
    ASSERT_FALSE(reverted.ok());
    EXPECT_EQ(reverted.error(), ArchiveError::ArchiveChanged);
    EXPECT_EQ(archive.contents(), changed);
    EXPECT_EQ(ReadFile(BackupPath(archive.path())), Chair(60));
    EXPECT_EQ(NamesIn(archive.folder()), (std::set<std::string>{"archive.iff", "archive.iff.bak"}));
}

// The layout of a new archive is checked while its bytes pass on their way to the disk, however
// they are cut into runs: a chunk whose type or size is not the planned one, a header that names
// another map, a file that is not an archive or does not end where its last chunk does. A byte of
// a body is no matter of the layout.
TEST(ArchiveTransactionTest, TheLayoutCheckedAsTheBytesPassFindsEveryHeaderOutOfPlace) {
    const Bytes chair = Chair();
    TempArchive archive(chair);
    auto file = ArchiveFile::Open(archive.path());
    ASSERT_TRUE(file.ok());
    const auto planned = ReadArchiveLayout(file.value());
    ASSERT_TRUE(planned.ok());
    const std::size_t last = planned->chunks.back().offset;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        bool asPlanned;
    };
    const Case cases[] = {
        {"nothing changed", [](Bytes&) {}, true},
        {"a byte of a body", [](Bytes& b) { b[64 + kChunkHeaderSize + 5] ^= 1; }, true},
        {"the first chunk's size", [](Bytes& b) { b[64 + 7] ^= 4; }, false},
        {"the first chunk's type", [](Bytes& b) { b[64] = 'X'; }, false},
        {"the last chunk's type", [last](Bytes& b) { b[last + 3] = 'X'; }, false},
        {"the map's offset in the header", [](Bytes& b) { b[63] ^= 4; }, false},
        {"the signature", [](Bytes& b) { b[0] = 'J'; }, false},
        {"a byte more at the end", [](Bytes& b) { b.push_back(0); }, false},
        {"a byte less at the end", [](Bytes& b) { b.pop_back(); }, false},
    };
    for (const Case& c : cases) {
        Bytes bytes = chair;
        c.change(bytes);
        for (const std::size_t run :
             {std::size_t{1}, std::size_t{3}, kChunkHeaderSize, bytes.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", in runs of " + std::to_string(run));
            PassingLayoutCheck check(planned.value());
            for (std::size_t at = 0; at < bytes.size(); at += run)
                check.take(std::span(bytes).subspan(at, std::min(run, bytes.size() - at)));
            EXPECT_EQ(!check.mismatch().has_value(), c.asPlanned) << check.mismatch().value_or("");
        }
    }
}
