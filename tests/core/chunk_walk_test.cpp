// Every chunk of an archive by the walk: archives without a resource map read from their chunks,
// the map that add-map writes, the map entries that name no chunk of their type, and a chunk's
// data exported and imported.

#include "iff/archive_rewrite.h"
#include "iff/chunk_walk.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// One chunk of every table type, and one of a type without a table; IDs that read differently
// signed and unsigned; labels with and without a NUL inside their 64 bytes.
Bytes EveryTableType() {
    ArchiveBuilder builder;
    // 0x9C40 is 40000, above the signed 16-bit range, so it reads as 40000 − 65536 = −25536 where
    // the ID is signed; the catalog ID 7 and the label Chair are what the walked OBJD entry is
    // expected to carry as catalogId and objectName.
    builder.addListedChunk("OBJD", 0x9C40, "Chair", ObjectData().catalogId(7));
    builder.addListedChunk("PALT", 0x8010, "palette", Bytes(16 + 768, 1));
    // CTSS and STR# share the ID 0x8010 = 32784, so one value shows both readings: signed for the
    // catalog (32784 − 65536 = −32752) and unsigned for the string table.
    builder.addListedChunk("CTSS", 0x8010, "catalog", StringTableData({{1, "Chair", ""}}));
    builder.addListedChunk("STR#", 0x8010, "Strings", StringTableData({{1, "a", ""}}));
    builder.addListedChunk("TTAs", 128, "pie", PieMenuData({{1, "Sit", ""}}));
    // A label of exactly 64 D's fills the label field with no NUL in it, and the walk is expected
    // to give it back whole.
    builder.addListedChunk("DGRP", 200, std::string(64, 'D'), DrawGroupData(0, {}));
    builder.addListedChunk("BHAV", 4096, "main", BehaviourData(0, 0, 0, {}));
    builder.addListedChunk("BMP_", 7, "thumb\x10tail", Bytes(40, 0));
    builder.addListedChunk("SPR2", 1, "sprite", Bytes(8, 0));
    return builder.build();
}

// Compares the two catalogs one known type at a time, skipping any type for which `a` has no
// table. Counts are asserted, so a mismatch stops the comparison before any entry past the shorter
// table is indexed. Each failure names `what`, the type code and the entry index.
void ExpectSameTables(const ChunkCatalog& a, const ChunkCatalog& b, const std::string& what) {
    for (const KnownChunkType& known : kKnownChunkTypes) {
        const ChunkTable* x = a.table(known.type);
        const ChunkTable* y = b.table(known.type);
        if (x == nullptr)
            continue;
        const std::string type = what + " " + known.code.text();
        EXPECT_EQ(x->listed, y->listed) << type;
        ASSERT_EQ(x->count, y->count) << type;
        for (int i = 0; i < x->count; ++i) {
            EXPECT_EQ(x->entry(i)->offset, y->entry(i)->offset) << type << " " << i;
            EXPECT_EQ(x->entry(i)->id, y->entry(i)->id) << type << " " << i;
            EXPECT_EQ(x->entry(i)->name, y->entry(i)->name) << type << " " << i;
            EXPECT_EQ(x->entry(i)->catalogId, y->entry(i)->catalogId) << type << " " << i;
            EXPECT_EQ(x->entry(i)->objectName, y->entry(i)->objectName) << type << " " << i;
        }
    }
}

// Builds a catalog from a walk of the chunks alone, with no resource map involved. A walk that
// does not report tiles fails the test and prints its stop reason, but the catalog is still built
// from it and returned.
ChunkCatalog WalkCatalog(const std::string& path) {
    auto file = ArchiveFile::Open(path);
    EXPECT_TRUE(file.ok());
    const ChunkWalk walk = WalkArchive(file.value());
    EXPECT_TRUE(walk.tiles) << walk.stop;
    ChunkCatalog catalog;
    CatalogFromWalk(walk, file.value(), catalog);
    return catalog;
}

// Strips the map from the every-type archive and checks that the scanner reports NoResourceMap.
// The walk's catalog is then checked entry by entry, a map is added with a backup, and a scan of
// the rewritten file must match the walk.
TEST(ChunkWalkTest, AnArchiveWithoutAMapReadsAsItsMapWouldGiveIt) {
    const TempArchive archive(WithoutMap(EveryTableType()));
    ChunkCatalog scanned;
    ASSERT_EQ(ScanArchive(archive.path(), scanned).value(), ScanOutcome::NoResourceMap);

    const ChunkCatalog walked = WalkCatalog(archive.path());
    EXPECT_EQ(walked.objd.entry(0)->id, -25536);
    EXPECT_EQ(walked.objd.entry(0)->catalogId, 7);
    EXPECT_EQ(walked.objd.entry(0)->objectName, "Chair");
    EXPECT_EQ(walked.strs.entry(0)->id, 32784);  // unsigned
    EXPECT_EQ(walked.ctss.entry(0)->id, -32752); // signed
    EXPECT_EQ(walked.strs.entry(0)->name, "Strings");
    EXPECT_EQ(walked.dgrp.entry(0)->name, std::string(64, 'D'));
    EXPECT_EQ(walked.bmp.entry(0)->name, "thumb"); // a bitmap's name ends at 0x10
    EXPECT_TRUE(walked.palt.entry(0)->name.empty());

    // The map add-map writes gives the same catalog, and only the header's offset and the map
    // are new; the archive as it was is the backup.
    const Bytes before = archive.contents();
    // With true as the second argument, the file as it was before the rewrite is expected at path
    // + ".bak".
    const Result<ChunkCatalog> added = AddResourceMap(archive.path(), true);
    ASSERT_TRUE(added.ok()) << added.failure().reason;
    ChunkCatalog after;
    ASSERT_EQ(ScanArchive(archive.path(), after).value(), ScanOutcome::Scanned);
    // The catalog scanned from the new map is compared against the walked one, so every table the
    // map gives must match what the walk read.
    ExpectSameTables(after, walked, "after add-map");
    const Bytes now = archive.contents();
    // Every byte from 64 on is unchanged, so the new map only follows the old bytes; the check
    // relies on now being at least as long as before.
    EXPECT_TRUE(std::equal(before.begin() + 64, before.end(), now.begin() + 64));
    // Bytes 0 to 59 match as well, which leaves the four header bytes at 60, where the map's
    // offset is read, as the only ones that may differ.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 60, now.begin()));
    EXPECT_EQ(ReadFile(archive.path() + ".bak"), before);

    // The map lists every chunk now.
    auto file = ArchiveFile::Open(archive.path());
    const ChunkWalk walk = WalkArchive(file.value());
    EXPECT_TRUE(walk.mapProblems.empty());
    // In a fresh walk of the rewritten file, every chunk is flagged as listed except the rsmp map
    // chunk itself.
    for (const WalkedChunk& chunk : walk.chunks)
        EXPECT_EQ(chunk.listed, !(chunk.code == ChunkCode("rsmp"))) << chunk.code.text();
}

// Runs the walk, add-map and scan round trip over three archives: the every-type one, labels of
// several lengths including an empty one, and unlisted chunks of an unknown type and of OBJD
// around a listed OBJD. No backup is asked for here.
TEST(ChunkWalkTest, EveryBuiltArchiveGetsBackTheCatalogOfItsWalk) {
    const std::vector<std::pair<const char*, Bytes>> archives = {
        {"every table type", EveryTableType()},
        {"names with and without pad",
         [] {
             ArchiveBuilder builder;
             builder.addListedChunk("STR#", 1, "", StringTableData({}));
             builder.addListedChunk("STR#", 2, "a long name of strings", StringTableData({}));
             builder.addListedChunk("BHAV", 3, "x", BehaviourData(0, 0, 0, {}));
             builder.addListedChunk("TTAs", 4, "named pie menu", PieMenuData({}));
             builder.addListedChunk("CTSS", 5, "named catalog", StringTableData({}));
             return builder.build();
         }()},
        {"unlisted chunks between listed ones",
         [] {
             ArchiveBuilder builder;
             // XXXX is no known type and the second OBJD is left out of the map; after add-map,
             // the scan must still agree with the walk.
             builder.addChunk("XXXX", 9, "unknown", Bytes(3, 0));
             builder.addListedChunk("OBJD", 128, "Lamp", ObjectData());
             builder.addChunk("OBJD", 129, "Unlisted", ObjectData());
             return builder.build();
         }()},
    };
    for (const auto& [name, bytes] : archives) {
        const TempArchive archive(WithoutMap(bytes));
        const ChunkCatalog walked = WalkCatalog(archive.path());
        const Result<ChunkCatalog> added = AddResourceMap(archive.path(), false);
        ASSERT_TRUE(added.ok()) << name << ": " << added.failure().reason;
        ChunkCatalog after;
        ASSERT_EQ(ScanArchive(archive.path(), after).value(), ScanOutcome::Scanned) << name;
        ExpectSameTables(after, walked, name);
    }
}

// Each case is an archive that add-map must refuse with NotRewritable and a reason containing the
// case's phrase. The refusal must leave the file byte for byte as it was and put no backup or
// other new file in the folder, even though a backup is asked for.
TEST(ChunkWalkTest, AddMapWritesNothingWhereNoMapCanListTheChunks) {
    const auto cut = [] {
        ArchiveBuilder builder;
        builder.addChunk("OBJD", 1, "Chair", ObjectData());
        // A 76-byte header plus 10 bytes of data make up the 86 bytes of the last chunk that the
        // cut below counts on.
        builder.addChunk("STR#", 2, "s", Bytes(10, 0));
        Bytes bytes = WithoutMap(builder.build());
        bytes.resize(bytes.size() - 20); // 66 bytes of the last chunk's 86 remain
        return bytes;
    };
    const auto sized = [](std::uint32_t size) {
        ArchiveBuilder builder;
        builder.addChunk("OBJD", 1, "Chair", ObjectData());
        // The last argument puts `size` in the STR# chunk instead of its true 86 bytes: 1000 runs
        // past the file's end, and 0 is below the 76-byte header.
        builder.addChunk("STR#", 2, "s", Bytes(10, 0), size);
        return builder.build();
    };
    const auto manyOfAType = [] {
        ArchiveBuilder builder;
        // 256 chunks of one type is one past the 255 that the refusal names.
        for (int i = 0; i < 256; ++i)
            builder.addChunk("SLOT", static_cast<std::uint16_t>(i), "", {});
        return builder.build();
    };
    const auto codeInAName = [] {
        ArchiveBuilder builder;
        builder.addChunk("OBJD", 1, "Chair", ObjectData());
        // The BHAV's label holds OBJD's four letters in reverse order, and the case expects a
        // refusal because the map that would be written would not read back.
        builder.addChunk("BHAV", 2, "fake DJBO record", BehaviourData(0, 0, 0, {}));
        return builder.build();
    };
    const auto withMap = [] {
        ArchiveBuilder builder;
        // This archive is kept whole, since WithoutMap is not applied to it, so it still has the
        // map that add-map must refuse to replace.
        builder.addListedChunk("OBJD", 1, "Chair", ObjectData());
        return builder.build();
    };
    struct Case {
        const char* name;
        Bytes archive;
        const char* reason; // a part of the refusal's reason
    };
    const std::vector<Case> cases = {
        {"a cut last chunk", cut(), "cut short by the end of the file"},
        {"a size running past the end", WithoutMap(sized(1000)), "more than the"},
        {"a zero size", WithoutMap(sized(0)), "less than its 76-byte header"},
        {"256 chunks of a type", WithoutMap(manyOfAType()), "at most 255"},
        {"a name the code search misreads", WithoutMap(codeInAName()), "would not read back"},
        {"an archive with a map", withMap(), "already has a resource map"},
    };
    for (const Case& c : cases) {
        const TempArchive archive(c.archive);
        const Result<ChunkCatalog> added = AddResourceMap(archive.path(), true);
        ASSERT_FALSE(added.ok()) << c.name;
        EXPECT_EQ(added.error(), ArchiveError::NotRewritable) << c.name;
        EXPECT_NE(added.failure().reason.find(c.reason), std::string::npos)
            << c.name << ": " << added.failure().reason;
        EXPECT_EQ(archive.contents(), c.archive) << c.name;
        // The folder still holds archive.iff alone, so the refused rewrite left no .bak or other
        // file.
        EXPECT_EQ(NamesIn(archive.folder()), std::set<std::string>{"archive.iff"}) << c.name;
    }
}

// Adds three OBJD map entries that name no OBJD chunk: one at the STR# chunk's offset, one three
// bytes into the chair's chunk, and one past the file's end. The walk must still tile, and it must
// report the three problems in the order the entries were listed.
TEST(ChunkWalkTest, AMapEntryThatNamesNoChunkOfItsTypeIsNamed) {
    ArchiveBuilder builder;
    const std::uint32_t chair = builder.addListedChunk("OBJD", 128, "Chair", ObjectData());
    const std::uint32_t strings = builder.addChunk("STR#", 7, "s", StringTableData({}));
    builder.listEntry("OBJD", {strings, 129, "", true});
    builder.listEntry("OBJD", {chair + 3, 130, "", true});
    builder.listEntry("OBJD", {900000, 131, "", true});
    const TempArchive archive(builder.build());
    auto file = ArchiveFile::Open(archive.path());
    const ChunkWalk walk = WalkArchive(file.value());
    ASSERT_TRUE(walk.tiles) << walk.stop;
    EXPECT_EQ(
        walk.mapProblems,
        (std::vector<std::string>{
            "the map lists \"OBJD\" 129 at " + std::to_string(strings) + ", which holds \"STR#\" 7",
            "the map lists \"OBJD\" 130 at " + std::to_string(chair + 3) +
                ", which holds no chunk's start",
            "the map lists \"OBJD\" 131 at 900000, which holds nothing: it lies past the "
            "end of the file"}));
    // There are three chunks: the two built ones plus the map's own chunk. The STR# chunk stays
    // unlisted even though an OBJD entry points at its offset.
    ASSERT_EQ(walk.chunks.size(), 3u);
    EXPECT_TRUE(walk.chunks[0].listed);
    EXPECT_FALSE(walk.chunks[1].listed);
}

// The chunk at `offset` as a walk of the archive finds it now; a chunk of no type where none
// begins.
ChunkAsRead Walked(const std::string& path, std::uint64_t offset) {
    auto file = ArchiveFile::Open(path);
    const ChunkWalk walk = WalkArchive(file.value());
    // The stamp comes from the file as opened for this walk, and the stale-chunk test below relies
    // on it to tell an export or import that the archive has changed since.
    ChunkAsRead chunk{offset, ChunkCode("    "), 0, file->stamp()};
    if (const WalkedChunk* found = walk.chunkAt(offset)) {
        chunk.code = found->code;
        chunk.id = found->id;
    }
    return chunk;
}

// Exports the data of STR# 7 and imports it back unchanged, then imports longer data with a backup
// and exports it again.
TEST(ChunkWalkTest, AChunkExportedAndImportedGivesTheSameFile) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData());
    const std::uint32_t strings =
        builder.addListedChunk("STR#", 7, "s", StringTableData({{1, "Hello", ""}}));
    builder.addListedChunk("SPR2", 1, "sprite", Bytes(30, 5));
    const TempArchive archive(builder.build());
    const Bytes original = archive.contents();
    const std::string exported = (archive.folder() / "strings.bin").string();

    // Walked is called afresh before every export and import, so each call gets the stamp of the
    // file as it is at that moment.
    ASSERT_TRUE(ExportChunkData(archive.path(), Walked(archive.path(), strings), exported,
                                ExistingTarget::Refuse)
                    .ok());
    // The export holds the chunk's data alone: the same bytes that StringTableData built, without
    // the chunk's header.
    EXPECT_EQ(ReadFile(exported), StringTableData({{1, "Hello", ""}}));
    ASSERT_TRUE(
        ImportChunkData(archive.path(), Walked(archive.path(), strings), ReadFile(exported), false)
            .ok());
    // Importing identical data without a backup leaves the file byte for byte the same.
    EXPECT_EQ(archive.contents(), original);

    // New data of another length moves the chunks after it, and the map follows.
    const Bytes longer = StringTableData({{1, "Hello, a longer text", ""}});
    const Status imported =
        ImportChunkData(archive.path(), Walked(archive.path(), strings), longer, true);
    ASSERT_TRUE(imported.ok()) << imported.failure().reason;
    EXPECT_EQ(ReadFile(archive.path() + ".bak"), original);
    ChunkCatalog catalog;
    // A full scan that succeeds shows that the map was rewritten to follow the chunks that moved.
    ASSERT_EQ(ScanArchive(archive.path(), catalog).value(), ScanOutcome::Scanned);
    // The STR# chunk keeps its offset, because only the chunks after it move, so `strings` still
    // finds it.
    ASSERT_TRUE(ExportChunkData(archive.path(), Walked(archive.path(), strings), exported,
                                ExistingTarget::Replace)
                    .ok());
    EXPECT_EQ(ReadFile(exported), longer);

    struct Refusal {
        const char* name;
        std::uint64_t offset;
        Bytes data;
    };
    const Bytes current = archive.contents();
    // There are two refused imports: one at an offset one byte into a chunk, where Walked gives a
    // blank code, and one of 70000 bytes of data. Each must leave the file as it was.
    for (const Refusal& r : {Refusal{"no chunk there", strings + 1, Bytes(4, 0)},
                             Refusal{"more than its readers take", strings, Bytes(70000, 1)}}) {
        EXPECT_FALSE(
            ImportChunkData(archive.path(), Walked(archive.path(), r.offset), r.data, false).ok())
            << r.name;
        EXPECT_EQ(archive.contents(), current) << r.name;
    }
    // An export from a place where no chunk starts fails as well.
    EXPECT_FALSE(ExportChunkData(archive.path(), Walked(archive.path(), strings + 1), exported,
                                 ExistingTarget::Replace)
                     .ok());
}

// Another writer moves the chunks between the walk that found a chunk and its export or import:
// neither may then act on whatever chunk begins at that offset now.
TEST(ChunkWalkTest, AChunkFoundBeforeAnotherWriterMovedItIsNeitherExportedNorImported) {
    ArchiveBuilder builder;
    const std::uint32_t first =
        builder.addListedChunk("STR#", 7, "s", StringTableData({{1, "A", ""}}));
    builder.addListedChunk("STR#", 8, "t", StringTableData({{1, "B", ""}}));
    const std::uint32_t sprite = builder.addListedChunk("SPR2", 1, "sprite", Bytes(30, 5));
    const TempArchive archive(builder.build());
    // `found` comes from a walk made before the other writer's import, and it keeps that walk's
    // stamp and offset.
    const ChunkAsRead found = Walked(archive.path(), sprite);
    // The other writer grows the first table: every chunk after it moves.
    ASSERT_TRUE(ImportChunkData(archive.path(), Walked(archive.path(), first),
                                StringTableData({{1, "A much longer text than before", ""}}), false)
                    .ok());
    // This is the file as the other writer left it; the refused import below must not change it.
    const Bytes afterOther = archive.contents();
    const std::string exported = (archive.folder() / "sprite.bin").string();

    const Status imported = ImportChunkData(archive.path(), found, Bytes(8, 1), false);
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(imported.error(), ArchiveError::ArchiveChanged);
    EXPECT_EQ(archive.contents(), afterOther);
    const Status exportedStatus =
        ExportChunkData(archive.path(), found, exported, ExistingTarget::Refuse);
    ASSERT_FALSE(exportedStatus.ok());
    EXPECT_EQ(exportedStatus.error(), ArchiveError::ArchiveChanged);
    // A refused export creates no file at the target.
    EXPECT_FALSE(std::filesystem::exists(exported));
}

// An export never takes the archive's own name, whatever name leads to it.
TEST(ChunkWalkTest, AnExportIntoTheArchiveItselfIsRefused) {
    ArchiveBuilder builder;
    const std::uint32_t strings =
        builder.addListedChunk("STR#", 7, "s", StringTableData({{1, "Hello", ""}}));
    const TempArchive archive(builder.build());
    const Bytes original = archive.contents();
    // Errors from making the links are ignored; a link that was not made is skipped by the exists
    // check below.
    std::error_code ignored;
    const auto hardLink = archive.folder() / "hard.iff";
    std::filesystem::create_hard_link(archive.path(), hardLink, ignored);
    const auto softLink = archive.folder() / "soft.iff";
    std::filesystem::create_symlink(archive.path(), softLink, ignored);
    // The archive's own path, a hard link to it and a symlink to it are each refused as export
    // targets, even with Replace, and the archive keeps its bytes.
    for (const std::string& out : {archive.path(), hardLink.string(), softLink.string()}) {
        if (!std::filesystem::exists(out))
            continue; // a system that made no link of this kind
        const Status exported = ExportChunkData(archive.path(), Walked(archive.path(), strings),
                                                out, ExistingTarget::Replace);
        EXPECT_FALSE(exported.ok()) << out;
        EXPECT_EQ(archive.contents(), original) << out;
    }
}

// An archive that did not scan is described as it is: empty, cut short before its header or its
// map, without a map and with chunks that do not run back to back; only an archive without a map
// whose chunks do run back to back keeps the outcome's own message.
TEST(ChunkWalkTest, AnArchiveThatDidNotScanIsDescribedAsItIs) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData());
    builder.addListedChunk("STR#", 7, "s", StringTableData({{1, "Hello", ""}}));
    const Bytes whole = builder.build();
    // The header's big-endian word at byte 60 gives the offset where the map begins.
    const std::uint32_t mapAt = ByteCursor(whole).u32be(60).value();
    Bytes cut = whole;
    // The cut falls 10 bytes before the map's start, so the header promises more than the file
    // holds.
    cut.resize(mapAt - 10);
    // 40 bytes is short of the 64 that the header takes.
    Bytes headerOnly(whole.begin(), whole.begin() + 40);
    Bytes mapless = WithoutMap(whole);
    Bytes maplessCut = mapless;
    // Dropping 5 bytes leaves the last chunk short, so the mapless archive's chunks no longer run
    // back to back to its end.
    maplessCut.resize(maplessCut.size() - 5);
    // This is the NoResourceMap outcome's own message, expected unchanged only for the intact
    // mapless case.
    const ScanMessage own = *MessageFor(ScanOutcome::NoResourceMap);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string text;
    };
    // For the cut-before-map case, the expected total is the map's offset plus its 76-byte chunk
    // header. With the map at 300, for example, the 290-byte file is said to be cut at byte 290 of
    // the 376.
    const Case cases[] = {
        {"empty", {}, "Not a Valid IFF: the file is empty."},
        {"no archive", Bytes{'n', 'o', 't'}, "Not a Valid IFF"},
        {"cut inside its header", headerOnly,
         "The archive is cut short at byte 40 of the 64 its header takes."},
        {"cut before its map", cut,
         "The archive is cut short at byte " + std::to_string(mapAt - 10) + " of the " +
             std::to_string(mapAt + 76) +
             " its header gives: its resource map would begin at byte " + std::to_string(mapAt) +
             "."},
        {"without a map, cut", maplessCut,
         "The archive has no resource map, and its chunks do not run back to back to its end: "},
        {"without a map", mapless, own.text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempArchive archive(c.bytes);
        ChunkCatalog catalog;
        const ScanOutcome outcome = ScanArchive(archive.path(), catalog).value();
        ASSERT_NE(outcome, ScanOutcome::Scanned);
        auto file = ArchiveFile::Open(archive.path());
        const ScanMessage message = DescribeUnscanned(file.value(), outcome);
        // Only the start of each message is compared, so the text of the cut mapless case may go
        // on with its detail.
        EXPECT_TRUE(message.text.starts_with(c.text)) << message.text;
    }
}

} // namespace
