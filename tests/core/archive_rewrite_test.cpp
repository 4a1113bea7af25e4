#include "iff/archive_lock.h"
#include "iff/archive_rewrite.h"
#include "iff/atomic_file.h"
#include "iff/code_page.h"
#include "viewers/catalog_descriptions.h"
#include "viewers/pie_menu_strings.h"
#include "viewers/string_table_edit.h"
#include "viewers/string_tables.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <set>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

using namespace tessilor;
using namespace tessilor::testing;
namespace fs = std::filesystem;

namespace {

// Where the chunk that is edited lies against the map.
enum class Place { BeforeMap, AfterMap, Last };

const std::vector<TextEntry> kDescription = {{1, "Chair", "old model"}, {1, "A fine chair.", ""}};
const std::vector<TextEntry> kStrings = {{1, "Hi", "c0"}, {2, "Salut", ""}, {1, "Yo", ""}};
const std::vector<TextEntry> kMenu = {{1, "Watch/News", "n1"}, {1, "Sit", "rest"}};

// An object with a catalog description, a string table and a pie menu, and more chunks around
// them; the string table (the chunk the tests edit) lies before the map, after it, or last.
Bytes Fixture(Place place, const Bytes& stringBody = StringTableData(kStrings, {0xA3})) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 10, "Chair", ObjectData().catalogId(100).price(50));
    if (place == Place::BeforeMap)
        builder.addListedChunk("STR#", 128, "Menu", stringBody, "Menu");
    builder.addListedChunk("CTSS", 100, "Desc", StringTableData(kDescription));
    builder.addListedChunk("TTAs", 200, "Pie", PieMenuData(kMenu));
    builder.addListedChunk("BHAV", 4096, "Main", BehaviourData(0, 0, 0, {}), "Main");
    if (place == Place::BeforeMap)
        return builder.build();

    // The chunks after the map are listed at offsets learnt from a first build: the map's size
    // does not depend on the values of its offset fields.
    ArchiveBuilder sizing = builder;
    sizing.listEntry("STR#", {0, 128, "Menu"});
    if (place == Place::AfterMap)
        sizing.listEntry("DGRP", {0, 7, "Group"});
    const auto end = static_cast<std::uint32_t>(sizing.build().size());
    const Bytes strings = ChunkBytes("STR#", 128, stringBody);
    const Bytes group = ChunkBytes("DGRP", 7, DrawGroupData(1, {{1, 2, 3, 4, 5, 6, 7, 8}}));
    builder.listEntry("STR#", {end, 128, "Menu"});
    if (place == Place::AfterMap)
        builder.listEntry("DGRP", {static_cast<std::uint32_t>(end + strings.size()), 7, "Group"});
    Bytes bytes = builder.build();
    bytes.insert(bytes.end(), strings.begin(), strings.end());
    if (place == Place::AfterMap)
        bytes.insert(bytes.end(), group.begin(), group.end());
    return bytes;
}

ChunkCatalog Scan(const std::string& path) {
    ChunkCatalog catalog;
    auto outcome = ScanArchive(path, catalog);
    EXPECT_TRUE(outcome.ok() && outcome.value() == ScanOutcome::Scanned);
    return catalog;
}

Status EditStrings(const std::string& path, const ChunkCatalog& shown,
                   const std::vector<TextEdit>& edits, bool backup = false) {
    return WriteTableTexts(path, shown, ChunkType::STRs, 0, edits, backup);
}

Bytes ChunkAt(const Bytes& file, const LaidOutChunk& chunk) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(chunk.offset),
                 file.begin() + static_cast<std::ptrdiff_t>(chunk.offset + chunk.size));
}

ArchiveLayout LayoutOf(const std::string& path) {
    auto file = ArchiveFile::Open(path);
    auto layout = ReadArchiveLayout(file.value());
    EXPECT_TRUE(layout.ok()) << (layout.ok() ? "" : layout.failure().reason);
    return layout.ok() ? layout.value() : ArchiveLayout{};
}

std::uint32_t Be32At(const Bytes& bytes, std::size_t at) {
    return ByteCursor(bytes).u32be(at).value();
}

} // namespace

// The edit is read back by every reader, every other chunk is copied byte for byte, and every
// offset (the map's entries and the header's map offset) names the chunk it named before, wherever
// the edited chunk lies.
TEST(ArchiveRewriteTest, AnEditIsReadBackAndEveryOtherChunkKeptWhereverTheChunkLies) {
    for (const Place place : {Place::BeforeMap, Place::AfterMap, Place::Last}) {
        SCOPED_TRACE(static_cast<int>(place));
        TempArchive archive(Fixture(place));
        const Bytes before = archive.contents();
        const ChunkCatalog shown = Scan(archive.path());
        const ArchiveLayout oldLayout = LayoutOf(archive.path());

        ASSERT_TRUE(EditStrings(archive.path(), shown,
                                {{1, EntryText::Value, "A much longer second string"},
                                 {0, EntryText::Comment, ""}})
                        .ok());
        const Bytes after = archive.contents();
        const ArchiveLayout newLayout = LayoutOf(archive.path());
        ASSERT_EQ(newLayout.chunks.size(), oldLayout.chunks.size());
        const std::size_t edited = *oldLayout.chunkAt(shown.strs.entry(0)->offset);
        EXPECT_EQ(place == Place::Last, edited + 1 == oldLayout.chunks.size());
        EXPECT_EQ(place == Place::BeforeMap, edited < oldLayout.map);

        EXPECT_TRUE(std::equal(before.begin(), before.begin() + 60, after.begin()));
        EXPECT_EQ(Be32At(after, 60), newLayout.chunks[newLayout.map].offset);
        for (std::size_t i = 0; i < oldLayout.chunks.size(); ++i) {
            if (i == edited || i == oldLayout.map)
                continue;
            EXPECT_EQ(ChunkAt(after, newLayout.chunks[i]), ChunkAt(before, oldLayout.chunks[i]))
                << "chunk " << i;
        }
        // The map differs from the old one only in offset fields, each naming its old chunk.
        const Bytes oldMap = ChunkAt(before, oldLayout.chunks[oldLayout.map]);
        Bytes newMap = ChunkAt(after, newLayout.chunks[newLayout.map]);
        for (const ArchiveLayout::OffsetField& field : newLayout.offsetFields) {
            const std::size_t at = field.at - newLayout.chunks[newLayout.map].offset;
            const std::uint32_t oldValue = ByteCursor(oldMap).u32le(at).value();
            EXPECT_EQ(*oldLayout.chunkAt(oldValue), field.chunk);
            std::copy(oldMap.begin() + static_cast<std::ptrdiff_t>(at),
                      oldMap.begin() + static_cast<std::ptrdiff_t>(at + 4),
                      newMap.begin() + static_cast<std::ptrdiff_t>(at));
        }
        EXPECT_EQ(newMap, oldMap);

        // Every reader, on a fresh scan.
        ChunkCatalog catalog = Scan(archive.path());
        auto strings = ReadStringTable(archive.path(), catalog, 0);
        ASSERT_TRUE(strings.ok());
        ASSERT_EQ(strings->strings.size(), 2u);
        EXPECT_EQ(ShownString(strings->strings[0]), "Hi");
        EXPECT_EQ(ShownString(strings->strings[1]), "A much longer second string");
        EXPECT_EQ(strings->id, 128);
        auto description = ReadCatalogDescription(archive.path(), catalog, 0);
        ASSERT_TRUE(description.ok());
        EXPECT_EQ(description->catalogName, "Chair");
        EXPECT_EQ(description->developerNotes, "old model");
        EXPECT_EQ(description->description, "A fine chair.");
        auto menu = ReadPieMenuStrings(archive.path(), catalog, 0);
        ASSERT_TRUE(menu.ok());
        EXPECT_EQ(menu->entries,
                  (std::vector<PieMenuEntry>{{"Watch/News", "n1"}, {"Sit", "rest"}}));
        const auto rows = MatchObjectRows(catalog);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].ctssIndex, 0);
        EXPECT_EQ(NamesIn(archive.folder()), std::set<std::string>{"archive.iff"});
    }
}

TEST(ArchiveRewriteTest, TheThreeTableTypesEditTheirTextsByUsEnglishNumber) {
    TempArchive archive(Fixture(Place::BeforeMap));
    ChunkCatalog shown = Scan(archive.path());
    ASSERT_TRUE(
        WriteTableTexts(archive.path(), shown, ChunkType::CTSS, 0,
                        {DescriptionEdit(DescriptionField::CatalogName, "Throne"),
                         DescriptionEdit(DescriptionField::DeveloperNotes, "v2"),
                         DescriptionEdit(DescriptionField::Description, "A seat.\r\nRegal.")},
                        false)
            .ok());
    shown = Scan(archive.path());
    auto description = ReadCatalogDescription(archive.path(), shown, 0);
    EXPECT_EQ(description->catalogName, "Throne");
    EXPECT_EQ(description->developerNotes, "v2");
    EXPECT_EQ(description->description, "A seat.\r\nRegal.");

    // US English entry 1 of the strings is the third entry: the French one stays as it was.
    ASSERT_TRUE(EditStrings(archive.path(), shown,
                            {{1, EntryText::Value, "first"}, {1, EntryText::Value, "last wins"}})
                    .ok());
    shown = Scan(archive.path());
    auto body = ReadEditableTable(archive.path(), shown, ChunkType::STRs, 0);
    ASSERT_TRUE(body.ok());
    ASSERT_EQ(body->entries.size(), 3u);
    EXPECT_EQ(body->entries[1].language, 2);
    EXPECT_EQ(body->entries[1].value, "Salut");
    EXPECT_EQ(body->entries[2].value, "last wins");
    EXPECT_EQ(body->tail, (std::vector<std::uint8_t>{0xA3}));

    ASSERT_TRUE(
        WriteTableTexts(archive.path(), shown, ChunkType::TTAs, 0,
                        {{0, EntryText::Value, "Watch/Films"}, {1, EntryText::Comment, "x"}}, false)
            .ok());
    shown = Scan(archive.path());
    auto menu = ReadPieMenuStrings(archive.path(), shown, 0);
    EXPECT_EQ(menu->entries, (std::vector<PieMenuEntry>{{"Watch/Films", "n1"}, {"Sit", "x"}}));

    // An entry the table lacks: nothing written.
    const Bytes kept = archive.contents();
    auto missing = WriteTableTexts(archive.path(), shown, ChunkType::STRs, 0,
                                   {{2, EntryText::Value, "none"}}, false);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), ArchiveError::TextEntryMissing);
    EXPECT_EQ(archive.contents(), kept);
}

TEST(ArchiveRewriteTest, TheBytesAfterTheLastEntryAreKept) {
    const Bytes tail = {0x03, 0x00, 0xA3, 0x55, 0x01};
    TempArchive archive(Fixture(Place::Last, StringTableData({{1, "a", ""}}, tail)));
    const ChunkCatalog shown = Scan(archive.path());
    ASSERT_TRUE(EditStrings(archive.path(), shown, {{0, EntryText::Value, "bcd"}}).ok());
    const Bytes after = archive.contents();
    const Bytes expectedBody = StringTableData({{1, "bcd", ""}}, tail);
    EXPECT_TRUE(std::equal(expectedBody.begin(), expectedBody.end(),
                           after.end() - static_cast<std::ptrdiff_t>(expectedBody.size())));
}

// Each way a body can fall outside the editable layout is refused with nothing written.
TEST(ArchiveRewriteTest, BodiesOutsideTheEditableLayoutAreRefused) {
    Bytes wrongCode = StringTableData(kStrings);
    wrongCode[0] = 0xFC;
    Bytes countTooHigh = StringTableData(kStrings);
    countTooHigh[2] = 4;
    Bytes valueRunsOut = {0xFD, 0xFF, 1, 0, 1, 'a', 'b'};
    Bytes commentRunsOut = {0xFD, 0xFF, 1, 0, 1, 'a', 0, 'c'};
    for (const Bytes& body : {wrongCode, countTooHigh, valueRunsOut, commentRunsOut, Bytes{0xFD}}) {
        TempArchive archive(Fixture(Place::BeforeMap, body));
        const Bytes before = archive.contents();
        auto refused =
            EditStrings(archive.path(), Scan(archive.path()), {{0, EntryText::Value, "x"}});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), ArchiveError::NotEditableTable);
        EXPECT_EQ(
            DescribeFailure(refused.failure(), "a.iff"),
            "This table's layout is not one Tessilor edits, so nothing was written to a.iff.");
        EXPECT_EQ(archive.contents(), before);
        EXPECT_EQ(NamesIn(archive.folder()), std::set<std::string>{"archive.iff"});
    }
}

// A table of more bytes than a rewrite holds in memory is neither offered for editing nor
// rewritten, whatever its layout: an archive cannot make Tessilor take gigabytes.
TEST(ArchiveRewriteTest, AHugeTableIsNeitherEditableNorRewritten) {
    Bytes huge = StringTableData({{1, "a", ""}});
    huge.resize(kLargestRewrittenBody + 1, 0x20); // the rest is the table's tail
    TempArchive archive(Fixture(Place::BeforeMap, huge));
    huge = {};
    const ChunkCatalog shown = Scan(archive.path());
    const auto editable = ReadEditableTable(archive.path(), shown, ChunkType::STRs, 0);
    ASSERT_FALSE(editable.ok());
    EXPECT_EQ(editable.error(), ArchiveError::NotEditableTable);
    const auto size = fs::file_size(archive.path());
    const Status refused = EditStrings(archive.path(), shown, {{0, EntryText::Value, "b"}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), ArchiveError::NotRewritable);
    EXPECT_NE(refused.failure().reason.find("holds more than"), std::string::npos);
    EXPECT_EQ(fs::file_size(archive.path()), size);
    EXPECT_EQ(NamesIn(archive.folder()), std::set<std::string>{"archive.iff"});
}

// Each condition of the layout check, broken alone: refused with its own reason, nothing written.
TEST(ArchiveRewriteTest, EachLayoutCheckFailureIsRefusedWithItsReason) {
    struct Case {
        const char* name;
        Bytes (*make)();
        void (*afterShowing)(const std::string& path); // a change made once the catalog was read
        const char* reason;
        // A file changed since it was shown is the same cause as any other change: the archive
        // changed, never "not rewritable".
        ArchiveError error = ArchiveError::NotRewritable;
    };
    const Case cases[] = {
        {"no map any more", [] { return Fixture(Place::BeforeMap); },
         [](const std::string& path) {
             Bytes bytes = ReadFile(path);
             bytes[60] ^= 0xFF;
             WriteFile(path, bytes);
         },
         "it no longer scans as an archive with a resource map", ArchiveError::ArchiveChanged},
        {"changed since shown", [] { return Fixture(Place::BeforeMap); },
         [](const std::string& path) { WriteFile(path, Fixture(Place::Last)); },
         "its chunks are no longer those it had", ArchiveError::ArchiveChanged},
        {"size past the end",
         [] {
             Bytes bytes = Fixture(Place::Last);
             const std::size_t last =
                 bytes.size() - (76 + StringTableData(kStrings, {0xA3}).size());
             bytes[last + 7] += 1;
             return bytes;
         },
         nullptr, "gives its size as"},
        {"size below the header",
         [] {
             Bytes bytes = Fixture(Place::Last);
             const std::size_t last =
                 bytes.size() - (76 + StringTableData(kStrings, {0xA3}).size());
             bytes[last + 4] = bytes[last + 5] = bytes[last + 6] = 0;
             bytes[last + 7] = 75;
             return bytes;
         },
         nullptr, "less than its 76-byte header"},
        {"bytes after the last chunk",
         [] {
             Bytes bytes = Fixture(Place::BeforeMap);
             bytes.push_back(0);
             return bytes;
         },
         nullptr, "is cut short by the end of the file"},
        {"map inside another chunk",
         [] {
             // A chunk wraps the map, which the header names at its new place.
             Bytes bytes = Fixture(Place::BeforeMap);
             const std::uint32_t map = Be32At(bytes, 60);
             Bytes wrapper = ChunkBytes("JUNK", 1, Bytes(bytes.begin() + map, bytes.end()));
             bytes.resize(map);
             bytes.insert(bytes.end(), wrapper.begin(), wrapper.end());
             bytes[62] = static_cast<std::uint8_t>((map + 76) >> 8);
             bytes[63] = static_cast<std::uint8_t>(map + 76);
             return bytes;
         },
         nullptr, "the resource map's offset in the file header is not the offset of a chunk"},
        {"entry naming no chunk",
         [] {
             ArchiveBuilder builder;
             builder.addListedChunk("STR#", 128, "Menu", StringTableData(kStrings), "Menu");
             builder.listEntry("BHAV", {100, 1, "x"});
             return builder.build();
         },
         nullptr,
         "entry 0 of the resource map's \"BHAV\" list names offset 100, where no \"BHAV\""},
        {"entry naming a chunk of another type",
         [] {
             ArchiveBuilder builder;
             builder.addListedChunk("STR#", 128, "Menu", StringTableData(kStrings), "Menu");
             builder.listEntry("BHAV", {64, 1, "x"});
             return builder.build();
         },
         nullptr, "names offset 64, where no \"BHAV\" chunk begins"},
        {"map ending inside an entry",
         [] {
             ArchiveBuilder builder;
             builder.addListedChunk("STR#", 128, "Menu", StringTableData(kStrings), "Menu");
             builder.listType("BHAV", {}, 3);
             return builder.build();
         },
         nullptr, "the resource map ends inside entry 0 of its \"BHAV\" list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempArchive archive(c.make());
        const ChunkCatalog shown = Scan(archive.path());
        if (c.afterShowing != nullptr)
            c.afterShowing(archive.path());
        const Bytes before = archive.contents();
        auto refused = EditStrings(archive.path(), shown, {{0, EntryText::Value, "x"}}, true);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), c.error);
        EXPECT_NE(refused.failure().reason.find(c.reason), std::string::npos)
            << refused.failure().reason;
        EXPECT_EQ(archive.contents(), before);
        // Not even a backup: a refused edit writes nothing at all.
        EXPECT_EQ(NamesIn(archive.folder()), std::set<std::string>{"archive.iff"});
    }
}

// A write that fails part way, the flush, the rename, or a disk that corrupts a byte without
// saying so: the old archive stays byte for byte, with nothing beside it.
TEST(ArchiveRewriteTest, AWriteThatFailsAnywhereLeavesTheOldArchive) {
    const Bytes original = Fixture(Place::AfterMap);
    std::vector<WriteFaultPlan> plans;
    const std::uint64_t size = original.size();
    for (const std::uint64_t k :
         std::vector<std::uint64_t>{0, 1, 59, 60, 63, 64, 140, 600, size / 2, size - 1, size + 5}) {
        WriteFaultPlan plan;
        plan.failAfterBytes = k;
        plans.push_back(plan);
        WriteFaultPlan corrupt;
        corrupt.corruptByte = k;
        plans.push_back(corrupt);
    }
    plans.emplace_back().failFlush = true;
    plans.emplace_back().failRename = true;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        SCOPED_TRACE(i);
        TempArchive archive(original);
        const ChunkCatalog shown = Scan(archive.path());
        Status written = Success();
        {
            WriteFaults faults(plans[i]);
            written = EditStrings(archive.path(), shown, {{0, EntryText::Value, "longer text"}});
        }
        ASSERT_FALSE(written.ok());
        const bool corrupted = plans[i].corruptByte.has_value();
        EXPECT_EQ(written.error(),
                  corrupted ? ArchiveError::RewriteCheckFailed : ArchiveError::WriteFailed);
        EXPECT_EQ(archive.contents(), original);
        EXPECT_EQ(NamesIn(archive.folder()), std::set<std::string>{"archive.iff"});

        // With a backup asked for, an older backup stays as it was until the new archive has
        // taken the archive's name: a write that fails, the rename included, keeps it.
        const Bytes older{1, 2, 3};
        WriteFile(archive.path() + ".bak", older);
        {
            WriteFaults faults(plans[i]);
            written =
                EditStrings(archive.path(), shown, {{0, EntryText::Value, "longer text"}}, true);
        }
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(archive.contents(), original);
        EXPECT_EQ(ReadFile(archive.path() + ".bak"), older);
        EXPECT_EQ(NamesIn(archive.folder()),
                  (std::set<std::string>{"archive.iff", "archive.iff.bak"}));
    }
}

// Another program changes the archive while it is being rewritten (here: while the new body is
// made): the rename would throw its change away, so the rewrite gives up and its change stays.
TEST(ArchiveRewriteTest, AnArchiveChangedDuringTheRewriteKeepsTheOtherProgramsChange) {
    const Bytes original = Fixture(Place::BeforeMap);
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> change;
    };
    const Case cases[] = {
        {"patched in place",
         [](const std::string& path) {
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(64 + kChunkHeaderSize + 36);
             file.put('\x7F');
             file.close();
             // The patch may fall within the clock tick of the open: time moves on as it would.
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
         }},
#ifndef _WIN32 // Windows lets no program take the name of a file that the rewrite holds open
        {"replaced by another file",
         [](const std::string& path) {
             Bytes other = ReadFile(path);
             other[64 + kChunkHeaderSize + 36] = 0x7F;
             WriteFile(path + ".new", other);
             fs::rename(path + ".new", path);
         }},
#endif
        {"grown",
         [](const std::string& path) {
             std::ofstream(path, std::ios::app | std::ios::binary).put('\0');
         }},
    };
    // The change comes while the new body is made, or at the last moment: the new archive and the
    // backup written, the archive's name not yet given.
    for (const bool atTheLastMoment : {false, true}) {
        for (const bool backup : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (atTheLastMoment ? ", at the last moment" : "") +
                             (backup ? ", with a backup" : ""));
                TempArchive archive(original);
                const Bytes older{1, 2, 3};
                WriteFile(archive.path() + ".bak", older);
                const ChunkCatalog shown = Scan(archive.path());
                RewriteRequest request;
                request.chunkOffset = shown.strs.entry(0)->offset;
                request.backup = backup;
                request.edit = [&](std::span<const std::uint8_t> body) {
                    if (!atTheLastMoment)
                        c.change(archive.path());
                    return EditStringTableBody(ChunkType::STRs, body,
                                               {{0, EntryText::Value, "longer text"}},
                                               {"Hi", "Yo"});
                };
                WriteFaultPlan plan;
                plan.atStep = [&](WriteStep step) {
                    if (atTheLastMoment && step == WriteStep::BeforeArchiveReplaced)
                        c.change(archive.path());
                };
                const Bytes before = archive.contents();
                Status written = Success();
                {
                    const WriteFaults faults(plan);
                    written = RewriteChunk(archive.path(), shown, request);
                }
                ASSERT_FALSE(written.ok());
                EXPECT_EQ(written.error(), ArchiveError::ArchiveChanged);
                const Bytes after = archive.contents();
                EXPECT_NE(after, before);
                // The other program's change is there: its patched byte, or its added one.
                EXPECT_TRUE(after[64 + kChunkHeaderSize + 36] == 0x7F ||
                            after.size() == before.size() + 1);
                EXPECT_EQ(ReadFile(archive.path() + ".bak"), older);
                EXPECT_EQ(NamesIn(archive.folder()),
                          (std::set<std::string>{"archive.iff", "archive.iff.bak"}));
            }
        }
    }
}

TEST(ArchiveRewriteTest, ABackupIsTheOldArchiveAndAFailedBackupStopsTheWrite) {
    TempArchive archive(Fixture(Place::BeforeMap), "Chair.iff");
    const Bytes original = archive.contents();
    WriteFile(archive.path() + ".bak", Bytes{1, 2, 3}); // an older backup is replaced
    ASSERT_TRUE(
        EditStrings(archive.path(), Scan(archive.path()), {{0, EntryText::Value, "z"}}, true).ok());
    EXPECT_EQ(ReadFile(archive.folder() / "Chair.iff.bak"), original);
    EXPECT_NE(archive.contents(), original);

    TempArchive blocked(Fixture(Place::BeforeMap), "Chair.iff");
    fs::create_directory(blocked.path() + ".bak"); // no file can take the backup's place
    auto refused =
        EditStrings(blocked.path(), Scan(blocked.path()), {{0, EntryText::Value, "z"}}, true);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), ArchiveError::BackupFailed);
    EXPECT_EQ(blocked.contents(), original);
    EXPECT_EQ(NamesIn(blocked.folder()), (std::set<std::string>{"Chair.iff", "Chair.iff.bak"}));
}

TEST(ArchiveRewriteTest, TextsAreEncodedInTheCodePageWithTheirRefusals) {
    struct Case {
        const char* utf8;
        ChunkType type;
        const char* bytes;   // the encoded text, or nullptr when refused
        const char* refused; // words the refusal holds
    };
    const Case cases[] = {
        {"Caf\xC3\xA9 \xE2\x82\xAC 5\t\r\n", ChunkType::CTSS, "Caf\xE9 \x80 5\t\r\n", nullptr},
        {"\xC2\xA3 3", ChunkType::CTSS, "\xA3 3", nullptr},
        {"\xC2\xA3 3", ChunkType::STRs, nullptr, "U+00A3"},
        {"\xC2\xA3 3", ChunkType::TTAs, nullptr, "U+00A3"},
        {"\xE4\xB8\xAD", ChunkType::CTSS, nullptr, "\"\xE4\xB8\xAD\" (U+4E2D)"},
        {"a\x01", ChunkType::CTSS, nullptr, "U+0001"},
        {"a\x03", ChunkType::STRs, nullptr, "U+0003"},
        {"\xC2\x81", ChunkType::CTSS, nullptr, "U+0081"},
        {"\x7F", ChunkType::CTSS, nullptr, "U+007F"},
        {"\xC3", ChunkType::CTSS, nullptr, "not UTF-8"},
        {"\xC0\xAF", ChunkType::CTSS, nullptr, "not UTF-8"}, // an overlong "/"
        {"\xF0\x9F\x98\x80", ChunkType::CTSS, nullptr, "U+1F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string refused;
        const auto bytes = EncodeTableText(c.utf8, c.type, refused);
        if (c.bytes != nullptr) {
            ASSERT_TRUE(bytes.has_value()) << refused;
            EXPECT_EQ(*bytes, c.bytes);
            EXPECT_EQ(Windows1252ToUtf8(*bytes), c.utf8);
        } else {
            EXPECT_FALSE(bytes.has_value());
            EXPECT_NE(refused.find(c.refused), std::string::npos) << refused;
        }
    }
    std::string refused;
    EXPECT_FALSE(EncodeTableText(std::string_view("a\0b", 3), ChunkType::CTSS, refused));
    EXPECT_NE(refused.find("NUL"), std::string::npos);
}

// The name FILE.bak is only ever a name: whatever stands there (a link planted by another user,
// an older backup of another owner and mode) is replaced by a new file with the archive's bytes
// and permissions, and no file a link leads to is written. A folder or device there is refused
// with nothing written.
TEST(ArchiveRewriteTest, TheBackupIsANewFileWhateverStandsUnderItsName) {
    struct Case {
        const char* name;
        // Puts something at `backup`; may leave a file elsewhere in `folder` that must stay.
        std::function<void(const fs::path& backup, const fs::path& folder)> plant;
        bool refused;
        const char* reason; // for a refusal
    };
    const Case cases[] = {
        {"a link to another file",
         [](const fs::path& backup, const fs::path& folder) {
             WriteFile(folder / "victim", Bytes{9, 9, 9});
             fs::create_symlink(folder / "victim", backup);
         },
         false, ""},
        {"a link to nothing",
         [](const fs::path& backup, const fs::path& folder) {
             fs::create_symlink(folder / "created-by-the-backup", backup);
         },
         false, ""},
        {"a link to a folder",
         [](const fs::path& backup, const fs::path& folder) {
             fs::create_directory(folder / "inside");
             fs::create_symlink(folder / "inside", backup);
         },
         false, ""},
        {"an older backup, open to all",
         [](const fs::path& backup, const fs::path&) {
             WriteFile(backup, Bytes{1, 2, 3});
             fs::permissions(backup, fs::perms::all);
#ifndef _WIN32
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown(backup.c_str(), 4242, 4243), 0);
             }
#endif
         },
         false, ""},
        {"a folder", [](const fs::path& backup, const fs::path&) { fs::create_directory(backup); },
         true, "Chair.iff.bak is a folder, not a file"},
#ifndef _WIN32
        {"a named pipe",
         [](const fs::path& backup, const fs::path&) {
             ASSERT_EQ(::mkfifo(backup.c_str(), 0600), 0);
         },
         true, "Chair.iff.bak is not a regular file"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempArchive archive(Fixture(Place::BeforeMap), "Chair.iff");
        const Bytes original = archive.contents();
        fs::permissions(archive.path(), fs::perms::owner_read | fs::perms::owner_write);
        const fs::path backup = archive.path() + ".bak";
        std::error_code noLinks;
        fs::create_symlink("x", archive.folder() / "probe", noLinks);
        if (noLinks)
            GTEST_SKIP() << "no symbolic links here";
        fs::remove(archive.folder() / "probe");
        c.plant(backup, archive.folder());
        const std::set<std::string> before = NamesIn(archive.folder());
        const Bytes victim = fs::exists(archive.folder() / "victim")
                                 ? ReadFile(archive.folder() / "victim")
                                 : Bytes{};

        const Status written =
            EditStrings(archive.path(), Scan(archive.path()), {{0, EntryText::Value, "z"}}, true);
        if (c.refused) {
            ASSERT_FALSE(written.ok());
            EXPECT_EQ(written.error(), ArchiveError::BackupFailed);
            const std::string sentence = DescribeFailure(written.failure(), archive.path());
            EXPECT_NE(sentence.find(c.reason), std::string::npos) << sentence;
            EXPECT_EQ(archive.contents(), original);
            EXPECT_EQ(NamesIn(archive.folder()), before);
            continue;
        }
        ASSERT_TRUE(written.ok()) << DescribeFailure(written.failure(), archive.path());
        EXPECT_FALSE(fs::is_symlink(backup));
        ASSERT_TRUE(fs::is_regular_file(backup));
        EXPECT_EQ(ReadFile(backup), original);
        EXPECT_EQ(fs::status(backup).permissions() & fs::perms::mask,
                  fs::perms::owner_read | fs::perms::owner_write);
#ifndef _WIN32
        struct stat info {};
        ASSERT_EQ(::stat(backup.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, ::geteuid());
#endif
        if (!victim.empty()) {
            EXPECT_EQ(ReadFile(archive.folder() / "victim"), victim);
        }
        EXPECT_FALSE(fs::exists(archive.folder() / "created-by-the-backup"));
        if (fs::exists(archive.folder() / "inside")) {
            EXPECT_TRUE(fs::is_empty(archive.folder() / "inside"));
        }
        EXPECT_EQ(NamesIn(archive.folder()), before);
    }
}

#ifndef _WIN32
namespace {

// A POSIX access control list as the system stores it in "system.posix_acl_access".
Bytes AccessControlList(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
    Bytes acl;
    PutLe32(acl, 2); // the version
    for (const auto& [tag, permissions, id] : entries) {
        PutLe16(acl, static_cast<std::uint16_t>(tag));
        PutLe16(acl, static_cast<std::uint16_t>(permissions));
        PutLe32(acl, id);
    }
    return acl;
}

std::optional<Bytes> Attribute(const std::string& path, const char* name) {
    const ssize_t length = ::getxattr(path.c_str(), name, nullptr, 0);
    if (length < 0)
        return std::nullopt;
    Bytes value(static_cast<std::size_t>(length));
    if (::getxattr(path.c_str(), name, value.data(), value.size()) != length)
        return std::nullopt;
    return value;
}

} // namespace

// What a careful editor keeps of the file it replaces, and what it refuses to write: a read-only
// archive (for root too), and one with other hard links, which a rename would leave holding the
// old archive.
TEST(ArchiveRewriteTest, TheArchiveKeepsItsLooksAndIsRefusedWhereARewriteWouldHarmIt) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void(const TempArchive& archive)> prepare;
        std::optional<ArchiveError> refusal;
        std::function<void(const TempArchive& archive)> check; // after a rewrite or a refusal
    };
    const Bytes acl = AccessControlList({{0x01, 6, 0xFFFFFFFF},   // user::rw-
                                         {0x02, 6, 4242},         // user:4242:rw-
                                         {0x04, 4, 0xFFFFFFFF},   // group::r--
                                         {0x10, 6, 0xFFFFFFFF},   // mask::rw-
                                         {0x20, 0, 0xFFFFFFFF}}); // other::---
    const Case cases[] = {
        {"read-only", false,
         [](const TempArchive& archive) { ::chmod(archive.path().c_str(), 0444); },
         ArchiveError::ReadOnlyArchive, nullptr},
        {"another name", false,
         [](const TempArchive& archive) {
             fs::create_hard_link(archive.path(), archive.folder() / "other-name.iff");
         },
         ArchiveError::NotRewritable,
         [](const TempArchive& archive) {
             EXPECT_TRUE(fs::equivalent(archive.path(), archive.folder() / "other-name.iff"));
         }},
        {"extended attribute and access control list", false,
         [&acl](const TempArchive& archive) {
             ASSERT_EQ(::setxattr(archive.path().c_str(), "user.origin", "kept", 4, 0), 0);
             ASSERT_EQ(::setxattr(archive.path().c_str(), "system.posix_acl_access", acl.data(),
                                  acl.size(), 0),
                       0);
         },
         std::nullopt,
         [&acl](const TempArchive& archive) {
             EXPECT_EQ(Attribute(archive.path(), "user.origin"), (Bytes{'k', 'e', 'p', 't'}));
             EXPECT_EQ(Attribute(archive.path(), "system.posix_acl_access"), acl);
             // Without the list, the group would gain the mask's write access.
             struct stat info {};
             ::stat(archive.path().c_str(), &info);
             EXPECT_EQ(info.st_mode & 0777, 0660u);
         }},
        {"owner and group", true,
         [](const TempArchive& archive) {
             ASSERT_EQ(::chown(archive.path().c_str(), 4242, 4243), 0);
             ::chmod(archive.path().c_str(), 0640);
         },
         std::nullopt,
         [](const TempArchive& archive) {
             struct stat info {};
             ::stat(archive.path().c_str(), &info);
             EXPECT_EQ(info.st_uid, 4242u);
             EXPECT_EQ(info.st_gid, 4243u);
             EXPECT_EQ(info.st_mode & 07777, 0640u);
         }},
        {"group in a folder that hands its own to new files", true,
         [](const TempArchive& archive) {
             ASSERT_EQ(::chown(archive.folder().c_str(), 0, 5555), 0);
             ::chmod(archive.folder().c_str(), 02775);
             ASSERT_EQ(::chown(archive.path().c_str(), 0, 4243), 0);
         },
         std::nullopt,
         [](const TempArchive& archive) {
             struct stat info {};
             ::stat(archive.path().c_str(), &info);
             EXPECT_EQ(info.st_gid, 4243u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root)
            continue;
        TempArchive archive(Fixture(Place::BeforeMap));
        c.prepare(archive);
        const Bytes original = archive.contents();
        const std::set<std::string> names = NamesIn(archive.folder());
        const Status written =
            EditStrings(archive.path(), Scan(archive.path()), {{0, EntryText::Value, "z"}});
        if (c.refusal) {
            ASSERT_FALSE(written.ok());
            EXPECT_EQ(written.error(), *c.refusal);
            EXPECT_EQ(archive.contents(), original);
            EXPECT_EQ(NamesIn(archive.folder()), names);
        } else {
            ASSERT_TRUE(written.ok()) << DescribeFailure(written.failure(), archive.path());
            EXPECT_NE(archive.contents(), original);
        }
        if (c.check)
            c.check(archive);
    }
}
#endif

// A moved offset whose low byte is 0xA3, right after an entry without a pad, would be taken by
// the map's walk as that entry's pad. A body whose readers stop at its end marker gains a zero
// byte after it instead, and the map reads as before; any other body is refused in words a user
// understands, not as a fault of the disk.
TEST(ArchiveRewriteTest, AMovedOffsetThatWouldReadAsAPadIsAvoidedOrRefused) {
    for (const bool mayPad : {true, false}) {
        SCOPED_TRACE(mayPad ? "may pad" : "may not pad");
        ArchiveBuilder builder;
        builder.addListedChunk("STR#", 128, "Menu", StringTableData({{1, "Hi", ""}}, {0xA3}),
                               "Menu");
        const std::uint32_t one = builder.addChunk("BHAV", 4096, "One", BehaviourData(0, 0, 0, {}));
        const std::uint32_t two = builder.addChunk("BHAV", 4097, "Two", BehaviourData(0, 0, 0, {}));
        builder.listType("BHAV", {{one, 4096, "One", false}, {two, 4097, "Two", false}});
        TempArchive archive(builder.build());
        const Bytes original = archive.contents();
        // The edit that moves the second behaviour to an offset ending in 0xA3.
        const std::string text = "Hi" + std::string((0xA3 - (two & 0xFF) + 256) % 256, 'x');
        const ChunkCatalog shown = Scan(archive.path());
        RewriteRequest request;
        request.chunkOffset = shown.strs.entry(0)->offset;
        request.mayPad = [mayPad](std::span<const std::uint8_t>) { return mayPad; };
        request.edit = [&](std::span<const std::uint8_t> body) {
            return EditStringTableBody(ChunkType::STRs, body, {{0, EntryText::Value, text}},
                                       {"Hi"});
        };
        const Status written = RewriteChunk(archive.path(), shown, request);
        if (!mayPad) {
            ASSERT_FALSE(written.ok());
            EXPECT_EQ(written.error(), ArchiveError::NotRewritable);
            EXPECT_NE(written.failure().reason.find("would make the archive read differently"),
                      std::string::npos)
                << written.failure().reason;
            EXPECT_EQ(archive.contents(), original);
            continue;
        }
        ASSERT_TRUE(written.ok()) << DescribeFailure(written.failure(), archive.path());
        ChunkCatalog after = Scan(archive.path());
        ASSERT_EQ(after.bhav.count, 2);
        EXPECT_EQ(after.bhav.entry(0)->name, "One");
        EXPECT_EQ(after.bhav.entry(1)->name, "Two");
        const Bytes bytes = archive.contents();
        EXPECT_EQ(std::string(bytes.begin() + after.bhav.entry(1)->offset,
                              bytes.begin() + after.bhav.entry(1)->offset + 4),
                  "BHAV");
        auto strings = ReadStringTable(archive.path(), after, 0);
        ASSERT_TRUE(strings.ok());
        EXPECT_EQ(strings->strings, std::vector<std::string>{text});
    }
}

#ifndef _WIN32 // Windows lets no program take the name of a file that another holds open
// A writer that holds the archive's lock (here: this test, as another program would) makes the
// rewrite wait; when that writer replaced the archive meanwhile, the rewrite keeps its hands off
// the new archive and says that the archive changed.
TEST(ArchiveRewriteTest, ARewriteWaitsForTheWriterHoldingTheLock) {
    TempArchive archive(Fixture(Place::BeforeMap));
    const ChunkCatalog shown = Scan(archive.path());
    auto holder = ArchiveFile::Open(archive.path());
    ASSERT_TRUE(holder.ok());
    auto lock = ArchiveLock::Take(std::move(holder.value()), 0);
    ASSERT_TRUE(lock.ok());

    Status written = Success();
    std::latch waiting(1);
    std::thread rewrite([&] {
        WriteFaultPlan plan;
        plan.atStep = [&](WriteStep step) {
            if (step == WriteStep::WaitingForLock)
                waiting.count_down();
        };
        WriteFaults seam(plan);
        written = EditStrings(archive.path(), shown, {{0, EntryText::Value, "mine"}});
    });
    waiting.wait(); // the rewrite has found the lock taken
    // The holder's own rewrite lands, then its lock goes.
    Bytes theirs = archive.contents();
    theirs[64 + kChunkHeaderSize + 36] ^= 0x55;
    WriteFile(archive.path() + ".theirs", theirs);
    fs::rename(archive.path() + ".theirs", archive.path());
    lock = Failure{ArchiveError::CannotOpen, {}}; // the lock goes
    rewrite.join();

    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), ArchiveError::ArchiveChanged);
    EXPECT_EQ(archive.contents(), theirs);
}
#endif

namespace {

// What the reader of the table shows: the strings, the menu texts, or the catalog name and the
// description.
std::vector<std::string> ReaderShows(const std::string& path, ChunkType type) {
    ChunkCatalog catalog = Scan(path);
    std::vector<std::string> shown;
    if (type == ChunkType::STRs) {
        const auto table = ReadStringTable(path, catalog, 0);
        for (const std::string& string : table->strings)
            shown.push_back(ShownString(string));
    } else if (type == ChunkType::TTAs) {
        const auto menu = ReadPieMenuStrings(path, catalog, 0);
        for (const PieMenuEntry& entry : menu->entries)
            shown.push_back(entry.text);
    } else {
        const auto description = ReadCatalogDescription(path, catalog, 0);
        shown = {description->catalogName, description->description};
    }
    return shown;
}

} // namespace

// Text N of an edit is the text the reader shows as N, whatever the languages of the entries and
// wherever the reader's walk strays from them: after the write the reader shows the new text at N
// and every other text as before, or the edit is refused with nothing written.
TEST(ArchiveRewriteTest, AnEditChangesTheTextTheReaderShowsAtItsNumberOrIsRefused) {
    struct Case {
        const char* name;
        ChunkType type;
        Bytes body;
        std::set<int> editable; // the numbers whose edit is written; the others are refused
    };
    const Case cases[] = {
        {"a first entry in another language is shown",
         ChunkType::STRs,
         StringTableData({{2, "Eins", ""}, {1, "One", ""}, {1, "Two", ""}}, {3}),
         {0, 1, 2}},
        {"another language between is skipped",
         ChunkType::STRs,
         StringTableData({{1, "Hi", ""}, {2, "Salut", ""}, {1, "Yo", ""}}, {0xA3}),
         {0, 1}},
        {"an entry of language 3 ends the list",
         ChunkType::STRs,
         StringTableData({{1, "One", ""}, {3, "Drei", ""}, {1, "Two", ""}}, {3}),
         {0}},
        {"a byte 1 in a comment starts a string of its own",
         ChunkType::STRs,
         StringTableData({{1, "One", "a\001b"}, {1, "Two", ""}}, {3}),
         {}},
        // The empty value makes the reader take its comment into the string: a value put there
        // would let the 3 in the comment end the list before "Two".
        {"an empty value hides a marker in its comment",
         ChunkType::STRs,
         StringTableData({{1, "", "x\x03y"}, {1, "Two", ""}}, {3}),
         {1}},
        {"a menu whose first entry is in another language",
         ChunkType::TTAs,
         PieMenuData({{2, "Sitzen", ""}, {1, "Sit", ""}}),
         {0, 1}},
        {"a menu note holding a byte 1",
         ChunkType::TTAs,
         PieMenuData({{1, "Sit", "a\001b"}, {1, "Go", ""}}),
         {}},
        {"a description whose catalog name is in another language",
         ChunkType::CTSS,
         StringTableData({{2, "Stuhl", ""}, {1, "Chair", ""}, {1, "A chair.", ""}}),
         {0, 1}},
        {"a description of one entry",
         ChunkType::CTSS,
         StringTableData({{1, "Chair", ""}, {2, "Chaise", ""}}),
         {0}},
        {"a description that the reader finds inside a comment",
         ChunkType::CTSS,
         StringTableData({{1, "Chair", "a\001b"}, {1, "A chair.", ""}}),
         {}},
    };
    for (const Case& c : cases) {
        ArchiveBuilder builder;
        builder.addListedChunk(Known(c.type).code.text(), 128, "", c.body);
        builder.addListedChunk("BHAV", 4096, "Main", BehaviourData(0, 0, 0, {}), "Main");
        const Bytes original = builder.build();
        TempArchive probe(original);
        const std::vector<std::string> before = ReaderShows(probe.path(), c.type);
        // One number past the list, which names no text.
        for (int n = 0; n <= static_cast<int>(before.size()); ++n) {
            SCOPED_TRACE(std::string(c.name) + ", text " + std::to_string(n));
            TempArchive archive(original);
            const Status written = WriteTableTexts(archive.path(), Scan(archive.path()), c.type, 0,
                                                   {{n, EntryText::Value, "EDITED"}}, false);
            EXPECT_EQ(written.ok(), c.editable.count(n) == 1)
                << (written.ok() ? "" : written.failure().reason);
            if (!written.ok()) {
                EXPECT_TRUE(written.error() == ArchiveError::NotEditableTable ||
                            written.error() == ArchiveError::TextEntryMissing);
                EXPECT_EQ(archive.contents(), original);
                continue;
            }
            std::vector<std::string> expected = before;
            expected[static_cast<std::size_t>(n)] = "EDITED";
            EXPECT_EQ(ReaderShows(archive.path(), c.type), expected);
        }
    }
}

// A revert puts the backup back and keeps the archive as it was as the new backup, so a second
// revert undoes the first. A backup that is missing or no archive, or a write that fails, leaves
// both files as they were, with nothing beside them.
TEST(ArchiveRewriteTest, ARevertSwapsTheArchiveAndItsBackupOrChangesNothing) {
    const Bytes current = Fixture(Place::AfterMap);
    const Bytes older = Fixture(Place::BeforeMap);
    {
        TempArchive archive(current);
        WriteFile(BackupPath(archive.path()), older);
        ASSERT_TRUE(RevertToBackup(archive.path()).ok());
        EXPECT_EQ(archive.contents(), older);
        EXPECT_EQ(ReadFile(BackupPath(archive.path())), current);
        EXPECT_EQ(NamesIn(archive.folder()),
                  (std::set<std::string>{"archive.iff", "archive.iff.bak"}));
        ASSERT_TRUE(RevertToBackup(archive.path()).ok());
        EXPECT_EQ(archive.contents(), current);
        EXPECT_EQ(ReadFile(BackupPath(archive.path())), older);
    }

    struct Case {
        const char* name;
        std::optional<Bytes> backup; // nothing: no backup file
        std::optional<WriteFaultPlan> fault;
        ArchiveError error;
    };
    WriteFaultPlan failedRename;
    failedRename.failRename = true;
    WriteFaultPlan corrupted;
    corrupted.corruptByte = 100;
    const Case cases[] = {
        {"no backup", std::nullopt, std::nullopt, ArchiveError::CannotOpen},
        {"a backup that is no archive", Bytes{'n', 'o', 'p', 'e'}, std::nullopt,
         ArchiveError::NotRewritable},
        {"a rename that fails", older, failedRename, ArchiveError::WriteFailed},
        {"a disk that corrupts a byte", older, corrupted, ArchiveError::RewriteCheckFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempArchive archive(current);
        std::set<std::string> names{"archive.iff"};
        if (c.backup) {
            WriteFile(BackupPath(archive.path()), *c.backup);
            names.insert("archive.iff.bak");
        }
        Status reverted = Success();
        {
            std::optional<WriteFaults> faults;
            if (c.fault)
                faults.emplace(*c.fault);
            reverted = RevertToBackup(archive.path());
        }
        ASSERT_FALSE(reverted.ok());
        EXPECT_EQ(reverted.error(), c.error);
        EXPECT_EQ(archive.contents(), current);
        if (c.backup) {
            EXPECT_EQ(ReadFile(BackupPath(archive.path())), *c.backup);
        }
        EXPECT_EQ(NamesIn(archive.folder()), names);
    }
}

// An exported file of new bytes alone (a thumbnail, a sprite frame) is read back before it takes
// its name, as an archive is: a disk that changes a byte is caught, in the first block or past it.
TEST(ArchiveRewriteTest, NewBytesAreReadBackBeforeTheyTakeTheirName) {
    const fs::path folder = MakeTempFolder();
    Bytes bytes(300 * 1024);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    const std::optional<std::uint64_t> faults[] = {std::nullopt, 0, 200 * 1024, bytes.size() - 1};
    for (const auto& corrupt : faults) {
        SCOPED_TRACE(corrupt ? std::to_string(*corrupt) : "no fault");
        const std::string path = (folder / "export.bin").string();
        fs::remove(path);
        WriteFaultPlan plan;
        plan.corruptByte = corrupt;
        WriteFaults seam(plan);
        auto out = AtomicFile::Begin(path, ExistingTarget::Replace);
        ASSERT_TRUE(out.ok());
        const Status written = WriteVerifiedBytes(bytes, out.value());
        if (corrupt) {
            ASSERT_FALSE(written.ok());
            EXPECT_EQ(written.error(), ArchiveError::RewriteCheckFailed);
            continue;
        }
        ASSERT_TRUE(written.ok()) << DescribeFailure(written.failure(), path);
        ASSERT_TRUE(out->commit().ok());
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), bytes);
    }
    fs::remove_all(folder);
}
