// chunks, add-map, export-chunk and import-chunk run as a script runs them: every chunk of an
// archive with or without a map, a map added, a chunk's data out and back in.

#include "iff/file_path.h"
#include "tests/support/archive_builder.h"
#include "tests/support/cli_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

using namespace tessilor::testing;
using nlohmann::json;
using tessilor::Utf8FromPath;
namespace fs = std::filesystem;

namespace {

// Two objects, a string table and a chunk of a type without a table, all listed, then a chunk
// the map does not list.
struct Fixture {
    // The built archive with its map, after Archive() has set the chair's flags byte; tests
    // compare files on disk against it byte for byte.
    Bytes archive;
    // File offsets of each chunk's header as the builder returned them; they still hold in
    // WithoutMap(archive), as the mapless listing finds the unlisted chunk at the same offset.
    std::uint32_t chair = 0, lamp = 0, strings = 0, sprite = 0, unlisted = 0;
};

// Chunks go in this order, and the chunks listing reports them in file order, so index 0 is the
// chair and index 4 the unlisted chunk; the chair's label holds the single byte 0xE9, which the
// listing is expected to give back as é.
Fixture Archive() {
    Fixture f;
    ArchiveBuilder builder;
    f.chair = builder.addListedChunk("OBJD", 128, "Caf\xE9 Chair", ObjectData().price(450));
    f.lamp = builder.addListedChunk("OBJD", 129, "Lamp", ObjectData().price(80));
    f.strings = builder.addListedChunk("STR#", 7, "Menu", StringTableData({{1, "Sit", ""}}));
    f.sprite = builder.addListedChunk("SPR2", 1, "sprite", Bytes(30, 5));
    f.unlisted = builder.addChunk("SLOT", 9, "", Bytes(4, 1));
    f.archive = builder.build();
    // Set after build(), so the flags of 16 expected at /chunks/0 can only come from this byte of
    // the chair's header in the file.
    f.archive[f.chair + 11] = 0x10; // flags 16
    return f;
}

// Collects each entry's listed flag in /chunks order, so a case can state the whole listing as one
// vector; at() throws if an entry lacks the key, which fails the test.
std::vector<bool> Listed(const json& document) {
    std::vector<bool> listed;
    for (const json& chunk : At(document, "/chunks"))
        listed.push_back(chunk.at("listed").get<bool>());
    return listed;
}

// Reads bytes 60 to 63 as a big-endian 32-bit number, widening each byte before it is shifted;
// bytes 00 00 01 2C, for example, give 256 + 44 = 300. The archive must be at least 64 bytes long.
std::uint64_t MapOffset(const Bytes& archive) {
    return std::uint64_t{archive[60]} << 24 | std::uint64_t{archive[61]} << 16 |
           std::uint64_t{archive[62]} << 8 | archive[63];
}

} // namespace

TEST(ChunkCommandsTest, ChunksListsEveryChunkAndWhatTheMapMakesOfThem) {
    const Fixture f = Archive();
    // Where the full archive's map begins; only the case with the map expects it back as
    // /mapOffset.
    const std::uint64_t map = MapOffset(f.archive);

    // An entry that points at the strings as an object; an archive cut inside its last chunk.
    ArchiveBuilder damagedBuilder;
    damagedBuilder.addListedChunk("OBJD", 128, "Chair", ObjectData());
    const std::uint32_t stringsAt = damagedBuilder.addChunk("STR#", 7, "s", StringTableData({}));
    // An OBJD entry, id 129, pointing at the STR# chunk's offset: the listing reports the mismatch
    // under mapProblems and does not count the STR# as listed, hence {true, false, false}, the
    // last being the map chunk.
    damagedBuilder.listEntry("OBJD", {stringsAt, 129, "", true});
    const Bytes damaged = damagedBuilder.build();
    Bytes cut = WithoutMap(f.archive);
    // Dropping two bytes leaves the last chunk, the unlisted one, claiming more bytes than the
    // file holds, so only four chunks are found and the listing does not tile.
    cut.resize(cut.size() - 2);

    struct Case {
        const char* name;
        Bytes archive;
        std::vector<bool> listed; // one per chunk found
        bool tiles;
        const char* stop; // a part of it, or nullptr when the chunks tile
        // json rather than a number, so cases without a map can expect null.
        json mapOffset;
        std::vector<std::string> mapProblems;
    };
    // With the map there are six entries: the five chunks, then the map chunk itself, and neither
    // of the last two is listed.
    const std::vector<Case> cases = {
        {"with its map", f.archive, {true, true, true, true, false, false}, true, nullptr, map, {}},
        {"without a map",
         WithoutMap(f.archive),
         std::vector<bool>(5, false),
         true,
         nullptr,
         nullptr,
         {}},
        {"a map entry at a chunk of another type",
         damaged,
         {true, false, false},
         true,
         nullptr,
         MapOffset(damaged),
         {"the map lists \"OBJD\" 129 at " + std::to_string(stringsAt) +
          ", which holds \"STR#\" 7"}},
        {"a cut last chunk", cut, std::vector<bool>(4, false), false, "more than the", nullptr, {}},
        {"no archive", Bytes(100, 'x'), {}, false, "IFF FILE", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempArchive archive(c.archive);
        const CommandRun run = Cli({"chunks", archive.path()});
        // Status 0 is expected in every case, even for a cut file or no archive at all; what went
        // wrong is reported in the document's tiles, stop and mapProblems.
        EXPECT_EQ(run.status, 0) << run.err;
        const json document = Document(run);
        EXPECT_EQ(Listed(document), c.listed) << run.out;
        EXPECT_EQ(At(document, "/tiles"), c.tiles);
        const json stop = At(document, "/stop");
        if (c.stop == nullptr)
            EXPECT_EQ(stop, nullptr);
        else
            EXPECT_TRUE(stop.is_string() && Has(stop.get<std::string>(), c.stop)) << stop;
        EXPECT_EQ(At(document, "/mapOffset"), c.mapOffset);
        EXPECT_EQ(At(document, "/mapProblems"), json(c.mapProblems));
        EXPECT_EQ(archive.contents(), c.archive); // only read
    }

    // Each chunk's own header, in file order, whether a map lists it or not.
    const TempArchive mapless(WithoutMap(f.archive));
    // The mapless copy shows that headers come from the chunks themselves: every entry is
    // unlisted, yet type, id, flags, label and size are all there.
    const json chunks = At(Document(Cli({"chunks", mapless.path()})), "/chunks");
    // size counts a 76-byte header plus the data, as the sprite's 76 + 30 for its 30 bytes shows,
    // so the chair's object data takes 220 bytes.
    EXPECT_EQ(chunks.at(0), (json{{"offset", f.chair},
                                  {"type", "OBJD"},
                                  {"id", 128},
                                  {"flags", 16},
                                  {"label", "Caf\u00e9 Chair"},
                                  {"size", 76 + 220},
                                  {"listed", false}}));
    EXPECT_EQ(At(chunks, "/2/offset"), f.strings);
    EXPECT_EQ(At(chunks, "/3/type"), "SPR2");
    EXPECT_EQ(At(chunks, "/3/size"), 76 + 30);
    EXPECT_EQ(At(chunks, "/4/offset"), f.unlisted);

    // A file that does not exist gives status 4, while the listing's own problems still exit 0.
    EXPECT_EQ(Cli({"chunks", (mapless.folder() / "missing.iff").string()}).status, 4);
}

TEST(ChunkCommandsTest, AddMapMakesEveryCommandReadAnArchiveWithoutOne) {
    const Fixture f = Archive();
    const Bytes mapless = WithoutMap(f.archive);
    // A new TempArchive each time round; the --no-backup run expects only archive.iff in its
    // folder.
    for (const bool backup : {true, false}) {
        SCOPED_TRACE(backup ? "with a backup" : "--no-backup");
        const TempArchive archive(mapless);
        // The readers keep their outcome until the archive has a map.
        EXPECT_EQ(At(Document(Cli({"objects", archive.path()})), "/outcome"), "NoResourceMap");
        // scan still exits 0 on a mapless archive and carries both the outcome and a message in
        // its document.
        const CommandRun scanned = Cli({"scan", archive.path()});
        EXPECT_EQ(scanned.status, 0);
        EXPECT_EQ(At(Document(scanned), "/outcome"), "NoResourceMap");
        EXPECT_TRUE(At(Document(scanned), "/message").is_string());

        std::vector<std::string> arguments = {"add-map", archive.path()};
        if (!backup)
            arguments.push_back("--no-backup");
        const CommandRun added = Cli(arguments);
        ASSERT_EQ(added.status, 0) << added.err;
        const json document = Document(added);
        // The map is appended: it begins where the mapless file ended.
        EXPECT_EQ(At(document, "/mapOffset"), mapless.size()) << added.out;
        // Types in the order they first appear in the file, each with its chunk count; the
        // unlisted SLOT chunk gets an entry as well, and the array comparison checks the order
        // too.
        EXPECT_EQ(At(document, "/types"), (json{{{"type", "OBJD"}, {"count", 2}},
                                                {{"type", "STR#"}, {"count", 1}},
                                                {{"type", "SPR2"}, {"count", 1}},
                                                {{"type", "SLOT"}, {"count", 1}}}));
        // Only the two OBJD chunks count as objects.
        EXPECT_EQ(At(document, "/objects"), 2);
        const std::set<std::string> names =
            backup ? std::set<std::string>{"archive.iff", "archive.iff.bak"}
                   : std::set<std::string>{"archive.iff"};
        EXPECT_EQ(NamesIn(archive.folder()), names);
        // The backup holds the file as it was before add-map, named by appending .bak to the
        // archive's path.
        if (backup) {
            EXPECT_EQ(At(document, "/backup"), archive.path() + ".bak");
            EXPECT_EQ(ReadFile(archive.path() + ".bak"), mapless);
        } else {
            EXPECT_EQ(At(document, "/backup"), nullptr);
        }

        const CommandRun objects = Cli({"objects", archive.path()});
        ASSERT_EQ(objects.status, 0) << objects.err;
        // The row joins label and id with two spaces; the label's 0xE9 byte comes out as é.
        EXPECT_EQ(At(Document(objects), "/objects/0/row"), "Caf\u00e9 Chair  128");
        EXPECT_EQ(At(Document(objects), "/objects/1/price"), 80);
        EXPECT_EQ(At(Document(Cli({"scan", archive.path()})), "/outcome"), "Scanned");
        EXPECT_EQ(At(Document(Cli({"strings", archive.path(), "0"})), "/strings/0"), "Sit");
        const json chunks = Document(Cli({"chunks", archive.path()}));
        // The formerly unlisted SLOT chunk is now listed; the final false is the new map chunk.
        EXPECT_EQ(Listed(chunks), (std::vector<bool>{true, true, true, true, true, false}));
        EXPECT_EQ(At(chunks, "/mapOffset"), mapless.size());
    }
}

TEST(ChunkCommandsTest, AddMapRefusesWithTheReasonAndWritesNothing) {
    const Fixture f = Archive();
    Bytes cut = WithoutMap(f.archive);
    cut.resize(cut.size() - 2);
    ArchiveBuilder crowded;
    // 256 SLOT chunks with ids 0 to 255 and no data, one more than the 255 the refusal names.
    for (int i = 0; i < 256; ++i)
        crowded.addChunk("SLOT", static_cast<std::uint16_t>(i), "", {});
    struct Case {
        const char* name;
        Bytes archive;
        int status;
        const char* reason;
    };
    // Every refusal exits 5, apart from usage errors (2) and missing files (4).
    const Case cases[] = {
        {"a map already", f.archive, 5, "already has a resource map"},
        {"a cut last chunk", cut, 5, "do not run back to back"},
        {"256 chunks of a type", WithoutMap(crowded.build()), 5, "at most 255"},
        {"no archive", Bytes{'n', 'o', 'p', 'e'}, 5, "not an archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempArchive archive(c.archive);
        const CommandRun run = Cli({"add-map", archive.path()});
        EXPECT_EQ(run.status, c.status);
        // A refusal prints no document, names its reason and says nothing was written; the bytes
        // and the folder's contents are checked too, so no .bak is left either.
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Has(run.err, c.reason)) << run.err;
        EXPECT_TRUE(Has(run.err, "nothing was written")) << run.err;
        EXPECT_EQ(archive.contents(), c.archive);
        EXPECT_EQ(NamesIn(archive.folder()), std::set<std::string>{"archive.iff"});
    }
}

TEST(ChunkCommandsTest, AChunkExportedThenImportedGivesTheSameFile) {
    const Fixture f = Archive();
    const TempArchive archive(f.archive);
    // Reused for every case, which is why each export passes --replace.
    const fs::path out = archive.folder() / "data.bin";
    struct Case {
        std::uint32_t offset;
        Bytes data;
    };
    const Case cases[] = {
        {f.chair, ObjectData().price(450)},
        {f.strings, StringTableData({{1, "Sit", ""}})},
        {f.sprite, Bytes(30, 5)},
        {f.unlisted, Bytes(4, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const std::string offset = std::to_string(c.offset);
        // Export writes only the chunk's data, without its header, so /bytes and the file both
        // match what was given to the builder.
        const CommandRun exported =
            Cli({"export-chunk", archive.path(), offset, Utf8FromPath(out), "--replace"});
        ASSERT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(At(Document(exported), "/bytes"), c.data.size());
        EXPECT_EQ(ReadFile(out), c.data);
        // Writing the same data back with --no-backup must give back the original file exactly,
        // map included.
        const CommandRun imported =
            Cli({"import-chunk", archive.path(), offset, Utf8FromPath(out), "--no-backup"});
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(archive.contents(), f.archive);
    }
    // No .bak appears, since every import passed --no-backup.
    EXPECT_EQ(NamesIn(archive.folder()), (std::set<std::string>{"archive.iff", "data.bin"}));

    // Without --replace an existing file is kept; an archive without a map exports too.
    WriteFile(out, Bytes{1, 2, 3});
    const CommandRun kept =
        Cli({"export-chunk", archive.path(), std::to_string(f.chair), Utf8FromPath(out)});
    // Status 2: an existing output file without --replace is treated as a usage error, and the
    // message points to --replace.
    EXPECT_EQ(kept.status, 2);
    EXPECT_TRUE(Has(kept.err, "--replace")) << kept.err;
    EXPECT_EQ(ReadFile(out), (Bytes{1, 2, 3}));
    // Chunk offsets are the same without the map, so f.sprite still finds the sprite here.
    const TempArchive mapless(WithoutMap(f.archive), "mapless.iff");
    const CommandRun fromMapless = Cli(
        {"export-chunk", mapless.path(), std::to_string(f.sprite), Utf8FromPath(out), "--replace"});
    EXPECT_EQ(fromMapless.status, 0) << fromMapless.err;
    EXPECT_EQ(ReadFile(out), Bytes(30, 5));

    // New data of another length moves the chunks after it; the map follows them.
    const Bytes longer = StringTableData({{1, "Sit down and rest", ""}});
    WriteFile(out, longer);
    // Without --no-backup the import saves the original as archive.iff.bak before rewriting.
    const CommandRun grown =
        Cli({"import-chunk", archive.path(), std::to_string(f.strings), Utf8FromPath(out)});
    ASSERT_EQ(grown.status, 0) << grown.err;
    EXPECT_EQ(At(Document(grown), "/backup"), archive.path() + ".bak");
    EXPECT_EQ(ReadFile(archive.path() + ".bak"), f.archive);
    EXPECT_EQ(At(Document(Cli({"strings", archive.path(), "0"})), "/strings/0"),
              "Sit down and rest");
    const json chunks = Document(Cli({"chunks", archive.path()}));
    // Later chunks shift by exactly the difference in data length, and the unlisted chunk at index
    // 4 lies after the strings; an empty mapProblems shows the map's offsets moved with them.
    const std::size_t growth = longer.size() - StringTableData({{1, "Sit", ""}}).size();
    EXPECT_EQ(At(chunks, "/chunks/4/offset"), f.unlisted + growth);
    EXPECT_EQ(At(chunks, "/mapProblems"), json::array());
}

TEST(ChunkCommandsTest, ImportRefusesWhatTheRewriteRefusesAndDataTooLargeForTheChunk) {
    const Fixture f = Archive();
    const fs::path folder = MakeTempFolder();
    const fs::path small = folder / "small.bin";
    WriteFile(small, Bytes(10, 7));
    // Larger than an object's readers take, and than any chunk's data held in memory: neither is
    // read. The second is sparse, too large to be read into memory at all.
    const fs::path objectSized = folder / "object.bin";
    // One byte over the 65459 that the refusal names.
    WriteFile(objectSized, Bytes(65460, 1));
    const fs::path huge = folder / "huge.bin";
    WriteFile(huge, {});
    std::error_code sparse;
    // The error_code overload does not throw: where the file system cannot make a 2^40-byte file,
    // sparse is set and that case is skipped below.
    fs::resize_file(huge, std::uintmax_t{1} << 40, sparse);

    const std::string chair = std::to_string(f.chair);
    const std::string sprite = std::to_string(f.sprite);
    struct Case {
        const char* name;
        Bytes archive;
        std::vector<std::string> arguments; // after the archive's path
        int status;
        const char* reason;
    };
    // Statuses by kind: 2 for bad arguments or data, 5 for a refused rewrite, 3 when the file is
    // no archive, 4 when a file is missing; f.chair + 1 lies inside the chair, not at a chunk's
    // start.
    const std::vector<Case> cases = {
        {"an object's data too large", f.archive, {chair, Utf8FromPath(objectSized)}, 2, "65459"},
        {"data too large for any chunk", f.archive, {sprite, Utf8FromPath(huge)}, 2, "67108864"},
        {"no chunk at the offset",
         f.archive,
         {std::to_string(f.chair + 1), Utf8FromPath(small)},
         2,
         "No chunk"},
        {"an offset that is no number",
         f.archive,
         {"abc", Utf8FromPath(small)},
         2,
         "abc is not a number"},
        {"the map",
         f.archive,
         {std::to_string(MapOffset(f.archive)), Utf8FromPath(small)},
         5,
         "resource map"},
        {"no map", WithoutMap(f.archive), {sprite, Utf8FromPath(small)}, 5, "add-map"},
        {"no archive", Bytes(100, 'x'), {"64", Utf8FromPath(small)}, 3, "NotAnArchive"},
        {"a missing data file",
         f.archive,
         {chair, Utf8FromPath(folder / "missing.bin")},
         4,
         "missing.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "data too large for any chunk" && sparse)
            continue; // a file system that holds no file that large
        const TempArchive archive(c.archive);
        std::vector<std::string> arguments = {"import-chunk", archive.path()};
        // The case's arguments follow the command and the archive's path.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CommandRun run = Cli(arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(Has(run.err, c.reason)) << run.err;
        // Every refusal leaves the archive's bytes alone and makes no backup.
        EXPECT_EQ(archive.contents(), c.archive);
        EXPECT_EQ(NamesIn(archive.folder()), std::set<std::string>{"archive.iff"});
    }
    // Removes the sparse file along with the others.
    fs::remove_all(folder);
}
