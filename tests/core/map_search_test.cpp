// The map search against the rule it keeps, byte by byte: every position from R + 96 to
// R + 96 + S is tested against the fourteen reversed codes, windows overlap, the last match of a
// code wins, and a window that reaches past the end of the file matches nothing. The search
// rules positions out in steps, so maps full of capital letters, codes at every alignment and
// codes that end at the edge of the range are where it could go wrong.

#include "iff/ParseIFF.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// The rule, position by position.
std::array<std::uint64_t, kKnownChunkTypeCount> ExpectedPositions(const Bytes& file) {
    std::array<std::uint64_t, kKnownChunkTypeCount> positions{};
    const std::uint64_t map = ByteCursor(file).u32be(60).value();
    const std::uint64_t span = std::uint64_t{file[map + 6]} << 8 | file[map + 7];
    for (std::uint64_t q = map + kFirstTypeRecord; q <= map + kFirstTypeRecord + span; ++q) {
        if (q + 4 > file.size())
            break;
        for (const KnownChunkType& known : kKnownChunkTypes) {
            const ChunkCode stored = known.code.reversed();
            if (file[q] == stored.at(0) && file[q + 1] == stored.at(1) &&
                file[q + 2] == stored.at(2) && file[q + 3] == stored.at(3))
                positions[static_cast<std::size_t>(known.type)] = q + 4;
        }
    }
    return positions;
}

// Map bytes drawn mostly from the letters of the codes, so that near-misses abound.
Bytes RandomMapRecords(std::mt19937& random, std::size_t length) {
    static const std::string kLetters = "DJBOfTLAPSC#RsG2VH_MNWXYZ\0\xA3 az";
    Bytes bytes(length);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 256
                                                           : kLetters[random() % kLetters.size()]);
    // Plant a few whole codes at random places, some at the very end.
    for (int planted = static_cast<int>(random() % 6); planted > 0 && length >= 4; --planted) {
        const ChunkCode stored =
            kKnownChunkTypes[random() % kKnownChunkTypes.size()].code.reversed();
        const std::size_t at = random() % 3 == 0
                                   ? length - 4 - random() % std::min<std::size_t>(length - 3, 3)
                                   : random() % (length - 3);
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = stored.at(i);
    }
    return bytes;
}

} // namespace

TEST(MapSearchTest, FindsWhatTheRuleFindsInMapsFullOfNearMisses) {
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        ArchiveBuilder builder;
        const std::size_t length = random() % 300;
        builder.setRawMapRecords(RandomMapRecords(random, length));
        // The search range (the size field's low half) ends inside the records, at their last
        // window, or past the end of the file, which the map ends.
        const int span = static_cast<int>(length) - 4 + static_cast<int>(random() % 16) - 8;
        builder.setMapSizeField(static_cast<std::uint32_t>(std::max(span, 0)));
        Bytes file = builder.build();
        // Sometimes the file ends inside the last window.
        if (random() % 4 == 0 && file.size() > 100)
            file.resize(file.size() - random() % 3);

        TempArchive archive(file);
        ChunkCatalog catalog;
        const auto outcome = ScanArchive(archive.path(), catalog);
        ASSERT_TRUE(outcome.ok());
        ASSERT_EQ(outcome.value(), ScanOutcome::Scanned);
        EXPECT_EQ(catalog.listPosition, ExpectedPositions(file)) << "round " << round;
    }
}

TEST(MapSearchTest, FindsEachCodeAtEveryAlignmentAmidCapitals) {
    for (const KnownChunkType& known : kKnownChunkTypes) {
        for (std::size_t at = 0; at < 20; ++at) {
            Bytes records(40, 'Q');
            const ChunkCode stored = known.code.reversed();
            for (int i = 0; i < 4; ++i)
                records[at + static_cast<std::size_t>(i)] = stored.at(i);
            ArchiveBuilder builder;
            builder.setRawMapRecords(records);
            TempArchive archive(builder.build());
            ChunkCatalog catalog;
            ASSERT_TRUE(ScanArchive(archive.path(), catalog).ok());
            const std::uint64_t mapData = 64 + kFirstTypeRecord;
            EXPECT_EQ(catalog.listPositionOf(known.type), mapData + at + 4)
                << known.code.text() << " at " << at;
        }
    }
}
