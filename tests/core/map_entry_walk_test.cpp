// The map's type records as the chunk walk and the rewrite both read them: where the records end,
// where an entry is cut short by the end of the map, and that both give the same verdict on it.

#include "iff/archive_rewrite.h"
#include "iff/chunk_walk.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// Four chunks no map lists yet; each case gives the map's type records as bytes.
struct Chunks {
    ArchiveBuilder builder;
    std::uint32_t one = builder.addChunk("STR#", 1, "one", StringTableData({}));
    std::uint32_t two = builder.addChunk("STR#", 2, "two", StringTableData({}));
    std::uint32_t three = builder.addChunk("STR#", 3, "three", StringTableData({}));
    std::uint32_t main = builder.addChunk("BHAV", 4, "main", BehaviourData(0, 0, 0, {}));

    Bytes withMap(const Bytes& records) const {
        ArchiveBuilder archive = builder;
        archive.setRawMapRecords(records);
        return archive.build();
    }
};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Take(Bytes bytes, std::size_t n) {
    bytes.resize(n);
    return bytes;
}

// A chunk of unknown type after the map: its header holds NULs a walk past the map would find.
Bytes WithChunkAfter(Bytes archive) {
    const Bytes chunk = ChunkBytes("XXXX", 0, Bytes(4, 0));
    archive.insert(archive.end(), chunk.begin(), chunk.end());
    return archive;
}

std::uint32_t Le32At(const Bytes& bytes, std::uint64_t at) {
    const auto i = static_cast<std::size_t>(at);
    return bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
           static_cast<std::uint32_t>(bytes[i + 3]) << 24;
}

TEST(MapEntryWalkTest, TheWalkAndTheRewriteReadTheSameEntriesAndTheSameCut) {
    const Chunks c;
    const MapEntry one{c.one, 1, "one", true};
    const MapEntry two{c.two, 2, "", false};
    const MapEntry three{c.three, 3, "three", false};
    const MapEntry main{c.main, 4, "main", true};
    const Bytes strings = TypeRecordBytes("STR#", {one, two, three});
    const Bytes mainEntry = MapEntryBytes(main);
    struct Case {
        const char* name;
        Bytes archive;
        int listed;      // entries read, each naming its chunk
        std::string cut; // the entry the end of the map cuts short, or empty
    };
    const Case cases[] = {
        {"entries with and without a pad, in two records",
         c.withMap(Join({strings, TypeRecordBytes("BHAV", {main})})), 4, ""},
        {"an empty record between two",
         c.withMap(Join({TypeRecordBytes("STR#", {}), TypeRecordBytes("BHAV", {main})})), 1, ""},
        {"seven bytes of a record's code and count after the last record",
         c.withMap(Join({strings, Take(TypeRecordBytes("BHAV", {main}), 7)})), 3, ""},
        {"the last name's NUL as the map's last byte",
         c.withMap(TypeRecordBytes("STR#", {one, two, three})), 3, ""},
        {"the map ends inside an entry's offset",
         c.withMap(Join({TypeRecordBytes("STR#", {one}, 2), Take(MapEntryBytes(two), 3)})), 1,
         "entry 1 of its \"STR#\" list"},
        {"the map ends where an entry's name begins",
         c.withMap(Join({TypeRecordBytes("STR#", {one}, 2), Take(MapEntryBytes(three), 8)})), 1,
         "entry 1 of its \"STR#\" list"},
        {"the map ends inside an entry's name",
         c.withMap(Join({TypeRecordBytes("STR#", {one}, 2), Take(MapEntryBytes(three), 11)})), 1,
         "entry 1 of its \"STR#\" list"},
        {"the map ends inside a name, before a chunk whose header holds NULs",
         WithChunkAfter(
             c.withMap(Join({TypeRecordBytes("STR#", {one}, 2), Take(MapEntryBytes(three), 11)}))),
         1, "entry 1 of its \"STR#\" list"},
        {"the map ends after the last entry its count promised",
         c.withMap(Join({strings, TypeRecordBytes("BHAV", {main}, 3)})), 4,
         "entry 1 of its \"BHAV\" list"},
        {"the map ends inside the second record's second entry",
         c.withMap(Join({strings, TypeRecordBytes("BHAV", {main}, 2), Take(mainEntry, 9)})), 4,
         "entry 1 of its \"BHAV\" list"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TempArchive archive(k.archive);
        auto file = ArchiveFile::Open(archive.path());
        ASSERT_TRUE(file.ok());

        const ChunkWalk walk = WalkArchive(file.value());
        ASSERT_TRUE(walk.tiles) << walk.stop;
        ASSERT_TRUE(walk.map.has_value());
        EXPECT_EQ(std::count_if(walk.chunks.begin(), walk.chunks.end(),
                                [](const WalkedChunk& chunk) { return chunk.listed; }),
                  k.listed);
        const std::vector<std::string> problems =
            k.cut.empty() ? std::vector<std::string>{}
                          : std::vector<std::string>{"the map ends inside " + k.cut};
        EXPECT_EQ(walk.mapProblems, problems);

        const Result<ArchiveLayout> layout = ReadArchiveLayout(file.value());
        if (!k.cut.empty()) {
            ASSERT_FALSE(layout.ok());
            EXPECT_EQ(layout.error(), ArchiveError::NotRewritable);
            EXPECT_EQ(layout.failure().reason, "the resource map ends inside " + k.cut);
            continue;
        }
        ASSERT_TRUE(layout.ok()) << layout.failure().reason;
        // Each offset field the rewrite would move holds the offset of the chunk it names.
        ASSERT_EQ(layout->offsetFields.size(), static_cast<std::size_t>(k.listed));
        for (const ArchiveLayout::OffsetField& field : layout->offsetFields)
            EXPECT_EQ(Le32At(k.archive, field.at), layout->chunks[field.chunk].offset);
    }
}

} // namespace
