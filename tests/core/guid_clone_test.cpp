// A copy with fresh GUIDs: it differs from its original only in the GUID words of its objects,
// the fresh GUIDs avoid 0, each other and every GUID of the folders searched, and a copy that
// fails leaves no file under its name.

#include "objects/guid_clone.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <random>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tessilor;
using namespace tessilor::testing;
namespace fs = std::filesystem;

namespace {

// A GUID's position in the file is its chunk's offset, plus the 76-byte chunk header, plus 28 into
// the object's data, where WithGuids writes the object's own GUID.
constexpr std::size_t kGuidAt = 76 + 28;

// Writes each GUID big-endian, so 0x0AB01234 becomes 0A B0 12 34, the order that the tests' u32be
// reads expect. The words at 140 and 182 are filled too, and the byte-for-byte check below expects
// a copy to leave them unchanged.
ObjectData WithGuids(Guid own, Guid clonedFrom, Guid attributeClone) {
    ObjectData data;
    const auto put = [&](std::size_t at, Guid guid) {
        data.bytes(at,
                   {static_cast<std::uint8_t>(guid >> 24), static_cast<std::uint8_t>(guid >> 16),
                    static_cast<std::uint8_t>(guid >> 8), static_cast<std::uint8_t>(guid)});
    };
    put(28, own);
    put(140, clonedFrom);
    put(182, attributeClone);
    data.price(250).catalogId(7);
    return data;
}

// Objects with the given GUIDs between other chunks, as real archives hold them; returns the
// archive and the chunk offset of each object.
struct Built {
    Bytes bytes;
    std::vector<std::uint32_t> objects;
};
// Object IDs run on from 128 because id is bumped after each OBJD, its bitmap takes the bumped
// value, and the next OBJD reuses it. For three GUIDs the OBJDs are therefore 128, 129 and 130,
// named Object 128 to Object 130.
Built ArchiveWith(const std::vector<Guid>& guids) {
    ArchiveBuilder builder;
    Built built;
    std::uint16_t id = 128;
    builder.addListedChunk("STR#", 200, "Strings", StringTableData({{1, "text", "note"}}));
    for (const Guid guid : guids) {
        built.objects.push_back(builder.addListedChunk("OBJD", id, "Object " + std::to_string(id),
                                                       WithGuids(guid, 0x11223344, 0x55667788)));
        ++id;
        builder.addListedChunk("BMP_", id, "thumb", BitmapFile(3, 2, [](int, int) {
                                   return Rgb{1, 2, 3};
                               }));
    }
    built.bytes = builder.build();
    return built;
}

// A source that gives these values first, then those of a seeded generator.
RandomSource Scripted(std::vector<Guid> first, unsigned seed = 1) {
    // The queue and the generator sit behind shared pointers, so every copy of the returned source
    // draws from the same state.
    auto values = std::make_shared<std::deque<Guid>>(first.begin(), first.end());
    auto generator = std::make_shared<std::mt19937>(seed);
    return [values, generator]() -> std::uint32_t {
        if (values->empty())
            return static_cast<std::uint32_t>((*generator)());
        const Guid next = values->front();
        values->pop_front();
        return next;
    };
}

struct Folders {
    // Each test gets a temp root holding game/Downloads and work. The destructor removes it
    // through the error-code overload, so a failed removal is not thrown.
    Folders() : root(MakeTempFolder()) {
        fs::create_directories(root / "game" / "Downloads");
        fs::create_directories(root / "work");
    }
    ~Folders() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    fs::path root;
};

} // namespace

// Three objects are cloned with a seeded source, and every byte outside their three GUID words
// must match, including the other GUID words each object holds.
TEST(GuidCloneTest, TheCopyDiffersOnlyInEachObjectsGuidWords) {
    Folders folders;
    const Built source = ArchiveWith({0x0AB01234, 0xCAFEF00D, 0x00000001});
    const fs::path sourcePath = folders.root / "work" / "Chair.iff";
    WriteFile(sourcePath, source.bytes);
    const fs::path copyPath = folders.root / "work" / "New Chair.iff";

    CloneRequest request{
        sourcePath.string(), copyPath.string(), ExistingTarget::Refuse, {}, Scripted({}, 42)};
    Result<CloneReport> cloned = CloneWithFreshGuids(request);
    ASSERT_TRUE(cloned.ok()) << DescribeFailure(cloned.failure(), copyPath.string());
    EXPECT_EQ(ReadFile(sourcePath), source.bytes); // the original is only read

    const Bytes copy = ReadFile(copyPath);
    ASSERT_EQ(copy.size(), source.bytes.size());
    ASSERT_EQ(cloned->objects.size(), 3u);
    // guidBytes collects the four positions of each object's GUID, which are the only bytes
    // allowed to differ.
    std::set<std::size_t> guidBytes;
    for (std::size_t i = 0; i < 3; ++i) {
        const ClonedObject& object = cloned->objects[i];
        EXPECT_EQ(object.index, static_cast<int>(i));
        EXPECT_EQ(object.objectName, "Object " + std::to_string(128 + i));
        // `at` is the GUID's position in both files, since a clone keeps the size and every other
        // byte, and with them every chunk offset.
        const std::size_t at = source.objects[i] + kGuidAt;
        const Guid inFile = ByteCursor(copy).u32be(at).value();
        const Guid before = ByteCursor(source.bytes).u32be(at).value();
        EXPECT_EQ(object.oldGuid, before);
        EXPECT_EQ(object.newGuid, inFile);
        EXPECT_NE(inFile, before);
        for (std::size_t k = 0; k < 4; ++k)
            guidBytes.insert(at + k);
    }
    for (std::size_t at = 0; at < copy.size(); ++at) {
        if (!guidBytes.count(at)) {
            ASSERT_EQ(copy[at], source.bytes[at]) << "byte " << at;
        }
    }
    // GuidHex gives eight upper-case hex digits, and GuidHalves splits them four and four.
    EXPECT_EQ(GuidHex(0x0AB01234), "0AB01234");
    EXPECT_EQ(GuidHalves(0x0AB01234), (std::array<std::string, 2>{"0AB0", "1234"}));
}

TEST(GuidCloneTest, FreshGuidsAvoidZeroEachOtherAndTheGuidsOfTheFoldersSearched) {
    // The first values of a seeded generator are planted in the folder, so the same generator
    // must pass over them.
    std::mt19937 planted(7);
    const auto next = [&planted] { return static_cast<Guid>(planted()); };
    // p1, p2 and p3 are the first three values of mt19937 seeded with 7. The clone's source below
    // uses seed 7 too, so its first draws are exactly the planted GUIDs.
    const Guid p1 = next(), p2 = next(), p3 = next();
    const Guid inSource = 0x01020304;

    struct Case {
        const char* name;
        bool plantedBesideCopy; // else in a folder named with --unique-in
        std::vector<Guid> script;
    };
    // In the scripted case, 0, p1, inSource, the second 0xAAAA0001, p3 and the second 0 are each
    // refused, which leaves 0xAAAA0001, 0xAAAA0002 and 0xAAAA0003 for the three objects.
    const Case cases[] = {
        {"the copy's folder, seeded", true, {}},
        {"a named folder, seeded", false, {}},
        {"zero, a planted GUID, the source's and a repeat are all passed over",
         true,
         {0, p1, inSource, 0xAAAA0001, 0xAAAA0001, p3, 0, 0xAAAA0002, 0xAAAA0003}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folders folders;
        // The copy goes to game/Copy.iff, so planting under game tests the copy's own folder,
        // while elsewhere is reached only through uniqueIn.
        const fs::path plantedFolder =
            c.plantedBesideCopy ? folders.root / "game" : folders.root / "elsewhere";
        // Planted in a folder below, in an archive named in capitals, as the GUID search finds
        // them.
        fs::create_directories(plantedFolder / "Downloads");
        WriteFile(plantedFolder / "Downloads" / "OTHER.IFF", ArchiveWith({p1, p2}).bytes);
        WriteFile(plantedFolder / "more.iff", ArchiveWith({p3}).bytes);
        const fs::path sourcePath = folders.root / "work" / "Chair.iff";
        WriteFile(sourcePath, ArchiveWith({inSource, 0x0BADF00D, 0x12345678}).bytes);

        CloneRequest request{sourcePath.string(),
                             (folders.root / "game" / "Copy.iff").string(),
                             ExistingTarget::Refuse,
                             {},
                             {}};
        if (!c.plantedBesideCopy)
            request.uniqueIn = {plantedFolder.string()};
        request.random = c.script.empty() ? Scripted({}, 7) : Scripted(c.script, 7);

        Result<CloneReport> cloned = CloneWithFreshGuids(request);
        ASSERT_TRUE(cloned.ok()) << DescribeFailure(cloned.failure(), request.destination);
        std::set<Guid> fresh;
        for (const ClonedObject& object : cloned->objects) {
            EXPECT_NE(object.newGuid, 0u);
            EXPECT_FALSE(object.newGuid == p1 || object.newGuid == p2 || object.newGuid == p3);
            EXPECT_NE(object.newGuid, inSource);
            fresh.insert(object.newGuid);
        }
        EXPECT_EQ(fresh.size(), 3u);
        if (!c.script.empty()) {
            EXPECT_EQ(fresh, (std::set<Guid>{0xAAAA0001, 0xAAAA0002, 0xAAAA0003}));
        }
    }
}

// Each fault plan breaks one step of writing the copy: a write after 0, after 100 or after size −
// 1 bytes of a copy that is the source's size, the flush, or the rename. WriteFaults holds its
// fault for the case's scope.
TEST(GuidCloneTest, AnInterruptedCopyLeavesNoFileUnderItsName) {
    Folders folders;
    const Bytes source = ArchiveWith({0x10203040, 0x50607080}).bytes;
    const fs::path work = folders.root / "work";
    const fs::path sourcePath = work / "Chair.iff";
    WriteFile(sourcePath, source);
    const fs::path copyPath = work / "Copy.iff";

    struct Case {
        const char* name;
        WriteFaultPlan plan;
    };
    const Case cases[] = {
        {"the first write", {0, {}, false, false, {}, {}}},
        {"after 100 bytes", {100, {}, false, false, {}, {}}},
        {"one byte short", {source.size() - 1, {}, false, false, {}, {}}},
        {"the flush", {{}, {}, true, false, {}, {}}},
        {"the rename", {{}, {}, false, true, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteFaults faults(c.plan);
        CloneRequest request{
            sourcePath.string(), copyPath.string(), ExistingTarget::Refuse, {}, Scripted({}, 3)};
        Result<CloneReport> cloned = CloneWithFreshGuids(request);
        EXPECT_FALSE(cloned.ok());
        // Only the source remains, so no partly written or temporary file is left behind.
        EXPECT_EQ(NamesIn(work), std::set<std::string>{"Chair.iff"});
        EXPECT_EQ(ReadFile(sourcePath), source);
    }
}

TEST(GuidCloneTest, AnExistingFileIsReplacedOnlyWhenAskedAndNeverTheOriginal) {
    Folders folders;
    const Bytes source = ArchiveWith({0x10203040}).bytes;
    const fs::path sourcePath = folders.root / "work" / "Chair.iff";
    WriteFile(sourcePath, source);
    const fs::path copyPath = folders.root / "work" / "Copy.iff";
    const Bytes old{'o', 'l', 'd'};
    WriteFile(copyPath, old);

    CloneRequest request{
        sourcePath.string(), copyPath.string(), ExistingTarget::Refuse, {}, Scripted({}, 5)};
    Result<CloneReport> refused = CloneWithFreshGuids(request);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), ArchiveError::TargetExists);
    EXPECT_EQ(ReadFile(copyPath), old);

    // With Replace, the old three bytes give way to a full copy of the source's size.
    request.existing = ExistingTarget::Replace;
    ASSERT_TRUE(CloneWithFreshGuids(request).ok());
    EXPECT_EQ(ReadFile(copyPath).size(), source.size());

    // The original named as the copy, even by another path, is never written.
    for (const fs::path& same : {sourcePath, folders.root / "work" / ".." / "work" / "Chair.iff"}) {
        request.destination = same.string();
        Result<CloneReport> itself = CloneWithFreshGuids(request);
        ASSERT_FALSE(itself.ok());
        EXPECT_EQ(itself.error(), ArchiveError::TargetExists);
        EXPECT_EQ(ReadFile(sourcePath), source);
    }
}

// A case with an error must fail with that error. The unreadable case is no failure but reports
// NotAnArchive. No case may leave any file besides Source.iff.
TEST(GuidCloneTest, NothingIsWrittenForAnArchiveWhoseObjectsCannotTakeAGuid) {
    Folders folders;
    struct Case {
        const char* name;
        Bytes archive;
        std::optional<ArchiveError> error; // nothing: the outcome is not Scanned
    };
    std::vector<Case> cases;
    {
        ArchiveBuilder builder;
        builder.addListedChunk("OBJD", 128, "Fine", WithGuids(1, 2, 3));
        // Listed as an object, but the chunk there is a string table.
        const std::uint32_t strings =
            builder.addChunk("STR#", 129, "Not an object", StringTableData({{1, "x", ""}}));
        // This OBJD map entry points at the STR# chunk's offset, so the clone meets a string table
        // where an object record is listed.
        builder.listEntry("OBJD", {strings, 129, "Not an object", true});
        cases.push_back(
            {"a map entry naming another chunk", builder.build(), ArchiveError::NotAnObjectRecord});
    }
    {
        ArchiveBuilder builder;
        // The record is built with ObjectData(20) and is expected to be too short for the GUID
        // word at data offset 28.
        builder.addListedChunk("OBJD", 128, "Short", ObjectData(20));
        cases.push_back(
            {"a record too short for its GUID", builder.build(), ArchiveError::RecordTooShort});
    }
    cases.push_back({"no archive", Bytes(100, 'x'), std::nullopt});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path sourcePath = folders.root / "work" / "Source.iff";
        WriteFile(sourcePath, c.archive);
        CloneRequest request{sourcePath.string(),
                             (folders.root / "work" / "Copy.iff").string(),
                             ExistingTarget::Refuse,
                             {},
                             Scripted({}, 9)};
        Result<CloneReport> cloned = CloneWithFreshGuids(request);
        if (c.error) {
            ASSERT_FALSE(cloned.ok());
            EXPECT_EQ(cloned.error(), *c.error);
        } else {
            ASSERT_TRUE(cloned.ok());
            EXPECT_EQ(cloned->outcome, ScanOutcome::NotAnArchive);
        }
        EXPECT_EQ(NamesIn(folders.root / "work"), std::set<std::string>{"Source.iff"});
    }
}

// DrawFreshGuid refuses 0 and any value already taken, and returns nothing when its source never
// offers another. When it does find one, it adds it to taken: for the script 0, 5, 6, the 0 and
// the 5 are skipped and 6 is returned.
TEST(GuidCloneTest, ASourceThatNeverGivesAFreshGuidStopsTheCopy) {
    std::unordered_set<Guid> taken{5};
    EXPECT_FALSE(DrawFreshGuid([] { return 5u; }, taken).has_value());
    EXPECT_FALSE(DrawFreshGuid([] { return 0u; }, taken).has_value());
    EXPECT_EQ(DrawFreshGuid(Scripted({0, 5, 6}), taken), 6u);
    EXPECT_TRUE(taken.count(6));
}

#ifndef _WIN32
// A copy is a new file: it takes the original's permission bits less the umask, so a private
// archive gives a private copy.
TEST(GuidCloneTest, TheCopyTakesTheOriginalsPermissionsLessTheUmask) {
    struct Case {
        mode_t source;
        mode_t umask;
        mode_t copy;
    };
    // Worked out: 0600 & ~022 stays 0600, 0664 & ~022 is 0644, and 0666 & ~077 is 0600.
    const Case cases[] = {{0600, 022, 0600}, {0664, 022, 0644}, {0666, 077, 0600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Folders folders;
        const fs::path sourcePath = folders.root / "work" / "Chair.iff";
        WriteFile(sourcePath, ArchiveWith({0x10203040}).bytes);
        ::chmod(sourcePath.c_str(), c.source);
        const fs::path copyPath = folders.root / "work" / "Copy.iff";
        // The umask is set only around the clone and restored at once, so later tests keep the
        // process's own.
        const mode_t old = ::umask(c.umask);
        Result<CloneReport> cloned = CloneWithFreshGuids(
            {sourcePath.string(), copyPath.string(), ExistingTarget::Refuse, {}, Scripted({}, 9)});
        ::umask(old);
        ASSERT_TRUE(cloned.ok());
        struct stat info {};
        ASSERT_EQ(::stat(copyPath.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.copy);
    }
}
#endif

// The copy is written by the rewrite's verified writer: what the disk gives back is checked, and
// a source that another program changes while it is copied gives no copy at all.
TEST(GuidCloneTest, ACopyReadsBackAsPlannedOfASourceThatStayedTheSame) {
    Folders folders;
    const fs::path work = folders.root / "work";
    const fs::path sourcePath = work / "Chair.iff";
    const Bytes source = ArchiveWith({0x10203040, 0x50607080}).bytes;
    const fs::path copyPath = work / "Copy.iff";

    WriteFile(sourcePath, source);
    {
        const WriteFaults faults({{}, {}, false, false, 300, {}}); // a byte the disk gets wrong
        // The read-back check must catch the wrong byte as RewriteCheckFailed, and leave no copy.
        Result<CloneReport> cloned = CloneWithFreshGuids(
            {sourcePath.string(), copyPath.string(), ExistingTarget::Refuse, {}, Scripted({}, 3)});
        ASSERT_FALSE(cloned.ok());
        EXPECT_EQ(cloned.error(), ArchiveError::RewriteCheckFailed);
        EXPECT_EQ(NamesIn(work), std::set<std::string>{"Chair.iff"});
    }

    // The GUIDs are drawn after the source was read: the change lands before the copy is made.
    const RandomSource changing = [&, draws = 0]() mutable -> std::uint32_t {
        if (draws++ == 0) {
            Bytes patched = ReadFile(sourcePath);
            patched[64 + 76 + 36] ^= 0x5A;
            WriteFile(sourcePath, patched);
            fs::last_write_time(sourcePath,
                                fs::last_write_time(sourcePath) + std::chrono::seconds(2));
        }
        return 0x01020304u + static_cast<std::uint32_t>(draws);
    };
    Result<CloneReport> cloned = CloneWithFreshGuids(
        {sourcePath.string(), copyPath.string(), ExistingTarget::Refuse, {}, changing});
    ASSERT_FALSE(cloned.ok());
    EXPECT_EQ(cloned.error(), ArchiveError::ArchiveChanged);
    EXPECT_EQ(NamesIn(work), std::set<std::string>{"Chair.iff"});
}

namespace {

// Reads the big-endian GUID word at a file position.
Guid GuidIn(const Bytes& archive, std::size_t at) {
    return ByteCursor(archive).u32be(at).value();
}

} // namespace

// A new GUID for one object, in place: it avoids 0, every GUID of the folders searched and every
// GUID of the archive's own objects, and only the object's GUID words change.
TEST(GiveNewGuidTest, TheFreshGuidAvoidsTheFoldersAndTheArchiveAndOnlyItsWordsChange) {
    constexpr Guid kShared = 0x0AB01234, kOther = 0xCAFEF00D, kElsewhere = 0x51525354;
    constexpr Guid kFresh = 0x7E57AB1E;
    struct Case {
        const char* name;
        std::vector<Guid> archive; // Chair.iff's objects
        std::vector<Guid> beside;  // More.iff's, in the same folder
        bool uniqueInElsewhere;    // search only a folder holding kElsewhere, not the archive's
        int index;
        std::vector<Guid> script; // kFresh comes once each value before it was refused
        bool backUp;
    };
    // Case one draws 0, then kShared and kOther, both held by Chair.iff's own objects. Case two
    // refuses kOther and kShared, which More.iff beside it holds. Case three searches only
    // elsewhere: it refuses kElsewhere from Far.iff and still refuses kOther and kShared because
    // the archive itself holds them.
    const Case cases[] = {
        {"two objects of one archive",
         {kShared, kOther, kShared},
         {},
         false,
         2,
         {0, kShared, kOther, kFresh},
         true},
        {"one archive's object against another archive's",
         {kShared},
         {kOther, kShared},
         false,
         0,
         {kOther, kShared, kFresh},
         false},
        {"the archive's own GUIDs outside the folders searched",
         {kShared, kOther, kShared},
         {},
         true,
         0,
         {kElsewhere, kOther, kShared, kFresh},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folders folders;
        const fs::path work = folders.root / "work";
        const Built chair = ArchiveWith(c.archive);
        const fs::path chairPath = work / "Chair.iff";
        WriteFile(chairPath, chair.bytes);
        if (!c.beside.empty())
            WriteFile(work / "More.iff", ArchiveWith(c.beside).bytes);
        const fs::path elsewhere = folders.root / "elsewhere";
        fs::create_directories(elsewhere);
        WriteFile(elsewhere / "Far.iff", ArchiveWith({kElsewhere}).bytes);

        NewGuidRequest request;
        request.archive = chairPath.string();
        request.objectIndex = c.index;
        if (c.uniqueInElsewhere)
            request.uniqueIn = {elsewhere.string()};
        request.backUp = c.backUp;
        // The default seed 1 is given, though every script reaches kFresh before the generator is
        // used.
        request.random = Scripted(c.script);
        Result<NewGuidReport> given = GiveNewGuid(request);
        ASSERT_TRUE(given.ok()) << DescribeFailure(given.failure(), request.archive);
        ASSERT_EQ(given->outcome, ScanOutcome::Scanned);
        EXPECT_EQ(given->objectIndex, c.index);
        EXPECT_EQ(given->objectName, "Object " + std::to_string(128 + c.index));
        EXPECT_EQ(given->oldGuid, c.archive[static_cast<std::size_t>(c.index)]);
        EXPECT_EQ(given->newGuid, kFresh);

        const Bytes after = ReadFile(chairPath);
        ASSERT_EQ(after.size(), chair.bytes.size());
        // Only the four GUID bytes of the chosen object may differ, and the archive keeps its
        // size.
        const std::size_t at = chair.objects[static_cast<std::size_t>(c.index)] + kGuidAt;
        EXPECT_EQ(GuidIn(after, at), kFresh);
        for (std::size_t k = 0; k < after.size(); ++k) {
            if (k < at || k >= at + 4) {
                ASSERT_EQ(after[k], chair.bytes[k]) << "byte " << k;
            }
        }
        // The backup holds the archive as it was before the write.
        EXPECT_EQ(given->backedUp, c.backUp);
        EXPECT_EQ(fs::exists(work / "Chair.iff.bak"), c.backUp);
        // The backup, when asked for, holds Chair.iff's bytes from before the write.
        if (c.backUp) {
            EXPECT_EQ(ReadFile(work / "Chair.iff.bak"), chair.bytes);
        }
        // What the caller keeps instead of reading the archive again.
        auto reopened = ArchiveFile::Open(request.archive);
        ASSERT_TRUE(reopened.ok());
        EXPECT_EQ(given->written.fileSize, reopened->size());
        EXPECT_EQ(given->written.modified, reopened->modified());
    }
}

TEST(GiveNewGuidTest, NothingIsWrittenToAnArchiveThatChangedOrCannotTakeTheGuid) {
    Folders folders;
    const fs::path work = folders.root / "work";
    const fs::path chairPath = work / "Chair.iff";
    const Bytes chair = ArchiveWith({0x10203040, 0x10203040}).bytes;
    constexpr std::size_t kPatched = 64 + 76 + 36; // a byte of the archive that is no GUID's
    // Flips one byte and pushes the modified time 2 seconds on, so the change shows even though
    // the size stays the same.
    const auto changeByAnotherProgram = [&] {
        Bytes patched = ReadFile(chairPath);
        patched[kPatched] ^= 0x5A;
        WriteFile(chairPath, patched);
        fs::last_write_time(chairPath, fs::last_write_time(chairPath) + std::chrono::seconds(2));
    };
    ArchiveBuilder shortRecord;
    shortRecord.addListedChunk("OBJD", 128, "Short", ObjectData(20));

    struct Case {
        const char* name;
        Bytes archive;
        int index;
        bool listedEarlier;     // the caller's row was read before the archive changed
        bool changeOnFirstDraw; // another program patches the archive between read and write
        std::optional<ArchiveError> error; // nothing: the outcome is not Scanned
    };
    // Both objects share 0x10203040, and index 2 is one past the second of them.
    const Case cases[] = {
        {"changed since the caller listed it", chair, 1, true, false, ArchiveError::ArchiveChanged},
        {"changed between the read and the write", chair, 1, false, true,
         ArchiveError::ArchiveChanged},
        {"an index past the objects", chair, 2, false, false, ArchiveError::IndexOutsideTable},
        {"a record too short for its GUID", shortRecord.build(), 0, false, false,
         ArchiveError::RecordTooShort},
        {"no archive", Bytes(100, 'x'), 0, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // work is emptied and rebuilt for each case, so no archive or backup from an earlier case
        // remains.
        fs::remove_all(work);
        fs::create_directories(work);
        WriteFile(chairPath, c.archive);
        NewGuidRequest request;
        request.archive = chairPath.string();
        request.objectIndex = c.index;
        // asRead records the size and time of the earlier listing, and the change made after it
        // must make GiveNewGuid refuse with ArchiveChanged.
        if (c.listedEarlier) {
            auto listed = ArchiveFile::Open(request.archive);
            ASSERT_TRUE(listed.ok());
            request.asRead = ArchiveAsRead{listed->size(), listed->modified()};
            changeByAnotherProgram();
        }
        // `before` is read after any earlier change, so it is the file GiveNewGuid starts from.
        const Bytes before = ReadFile(chairPath);
        // draws only counts when changeOnFirstDraw is set, because && skips the increment
        // otherwise. The patch then lands between GiveNewGuid's read of the archive and its write.
        request.random = [&, draws = 0]() mutable -> std::uint32_t {
            if (c.changeOnFirstDraw && draws++ == 0)
                changeByAnotherProgram();
            return 0x7E57AB1Eu;
        };

        Result<NewGuidReport> given = GiveNewGuid(request);
        if (c.error) {
            ASSERT_FALSE(given.ok());
            EXPECT_EQ(given.error(), *c.error);
        } else {
            ASSERT_TRUE(given.ok());
            EXPECT_EQ(given->outcome, ScanOutcome::NotAnArchive);
        }
        // Only the other program's change is in the file.
        Bytes expected = before;
        if (c.changeOnFirstDraw)
            expected[kPatched] ^= 0x5A;
        EXPECT_EQ(ReadFile(chairPath), expected);
        EXPECT_EQ(NamesIn(work), std::set<std::string>{"Chair.iff"}); // no backup either
    }
}
