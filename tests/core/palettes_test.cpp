/*
 * Tests palette reading and the palette grid's geometry. Archives of PALT chunks are built in
 * memory, written to a temporary file and scanned into a catalog, and the palette readers then
 * find chunks by index through that catalog. So each archive test scans first and reads after. The
 * grid tests use only plain values: cell size from a width, the cell under a pointer position, and
 * how arrow keys move the selection.
 */
#include "viewers/palettes.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// Red rises 0 to 255 and green falls 255 to 0, so any colour's position can be checked. Blue is k
// times seed cut to a byte, so palettes with different seeds differ; for example seed 2 at k 200
// gives 400 mod 256, which is 144.
std::vector<Rgb> Ramp(int seed) {
    std::vector<Rgb> colors;
    for (int k = 0; k < 256; ++k)
        colors.push_back({static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                          static_cast<std::uint8_t>(k * seed)});
    return colors;
}

struct PaletteArchive {
    // The scan fills the catalog that every read below locates its chunk through.
    explicit PaletteArchive(const Bytes& bytes) : file(bytes) {
        EXPECT_TRUE(ScanArchive(file.path(), catalog).ok());
    }
    TempArchive file;
    ChunkCatalog catalog;
};

// Chunk IDs start at 1, so the palette at index i has ID i+1 and seed i+1.
Bytes Palettes(int count) {
    ArchiveBuilder builder;
    for (int i = 0; i < count; ++i)
        builder.addListedChunk("PALT", static_cast<std::uint16_t>(i + 1), "",
                               PaletteData(Ramp(i + 1)));
    return builder.build();
}

} // namespace

TEST(PalettesTest, ReadsTwoHundredFiftySixColoursFromDataOffsetSixteen) {
    PaletteArchive archive(Palettes(2));
    auto palette = ReadPaletteColors(archive.file.path(), archive.catalog, 1);
    ASSERT_TRUE(palette.ok());
    EXPECT_EQ(palette->id, 2);
    EXPECT_EQ(palette->colorsInFile, 256);
    for (int k = 0; k < 256; ++k) {
        const PaletteColor& color = palette->colors[static_cast<std::size_t>(k)];
        EXPECT_EQ(color.red, k);
        EXPECT_EQ(color.green, 255 - k);
        EXPECT_EQ(color.blue, (k * 2) % 256);
    }

    // ReadPalette fills only the table slot for the index it is given.
    PaletteColors colors;
    ASSERT_TRUE(ReadPalette(archive.file.path(), archive.catalog, 1, colors).ok());
    EXPECT_EQ(colors.palettes[1][200].green, 55);
    EXPECT_EQ(colors.palettes[0][200].green, 0); // not read yet
}

TEST(PalettesTest, ColoursPastTheEndOfTheFileAreBlack) {
    ArchiveBuilder builder;
    builder.addListedChunk("PALT", 1, "", PaletteData(Ramp(1)));
    const Bytes whole = builder.build();
    PaletteArchive archive(whole);
    // The chunk's offset plus 76 and 16 is the byte where the first colour starts; a cut shorter
    // than that leaves no colour in the file.
    const std::uint64_t first = archive.catalog.palt.entries[0].offset + 76 + 16;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        WriteFile(archive.file.path(),
                  Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        auto palette = ReadPaletteColors(archive.file.path(), archive.catalog, 0);
        ASSERT_TRUE(palette.ok());
        // Only whole three-byte colours count, capped at 256. A length of first plus 7 holds 2
        // colours, and colour 2 must then read as black.
        const int held = length < first
                             ? 0
                             : static_cast<int>(std::min<std::uint64_t>(256, (length - first) / 3));
        ASSERT_EQ(palette->colorsInFile, held) << length;
        if (held < 256) {
            EXPECT_EQ(palette->colors[static_cast<std::size_t>(held)].green, 0) << length;
        }
    }
}

TEST(PalettesTest, ThereIsRoomForThirtyOnePalettes) {
    PaletteArchive archive(Palettes(32));
    PaletteColors colors;
    // ReadPalette's table takes indices 0 to 30 only, while ReadPaletteColors accepts any of the
    // 32 listed chunks and fails just past them.
    EXPECT_TRUE(ReadPalette(archive.file.path(), archive.catalog, 30, colors).ok());
    EXPECT_EQ(ReadPalette(archive.file.path(), archive.catalog, 31, colors).error(),
              ArchiveError::IndexOutsideTable);
    EXPECT_TRUE(ReadPaletteColors(archive.file.path(), archive.catalog, 31).ok());
    EXPECT_EQ(ReadPaletteColors(archive.file.path(), archive.catalog, 32).error(),
              ArchiveError::IndexOutsideTable);
    EXPECT_EQ(ReadPaletteColors("/nonexistent/a.iff", archive.catalog, 0).error(),
              ArchiveError::CannotOpen);
}

TEST(PaletteGridTest, CellSizeRoundsHalvesToEven) {
    const std::pair<int, int> cases[] = {{376, 24}, {380, 24}, {383, 24}, {392, 24}, {393, 25},
                                         {8, 0},    {24, 2},   {40, 2},   {56, 4},   {0, 0}};
    for (const auto& [width, size] : cases)
        EXPECT_EQ(PaletteCellSize(width), size) << width;
}

TEST(PaletteGridTest, PointerPositionsPickTheCellUnderThem) {
    EXPECT_EQ(PaletteCellAt(0, 0, 24), (PaletteCell{0, 0}));
    EXPECT_EQ(PaletteCellAt(47.4, 23.5, 24), (PaletteCell{1, 1})); // 23.5 rounds to 24
    EXPECT_EQ(PaletteCellAt(22.5, 5, 23), (PaletteCell{0, 0}));    // 22.5 rounds to 22
    // The strip beyond the sixteenth cell: column 16 of row 3 has the index 64.
    const PaletteCell beyond = PaletteCellAt(16 * 23 + 2, 3 * 23 + 1, 23);
    EXPECT_EQ(beyond, (PaletteCell{3, 16}));
    EXPECT_EQ(beyond.selectedIndex(), 64);
    EXPECT_EQ(PaletteCellAt(10, 10, 0), (PaletteCell{0, 0}));
    // Sixteen colours per column, so row 2 of column 1 is 1 times 16 plus 2, which is 18.
    EXPECT_EQ(GridColorIndex(2, 1), 18); // colours run down the columns
}

TEST(PaletteGridTest, ArrowKeysWrapAtEveryEdge) {
    struct Case {
        PaletteCell from;
        PaletteKey key;
        PaletteCell to;
    };
    const Case cases[] = {
        {{0, 0}, PaletteKey::Down, {1, 0}},
        {{15, 4}, PaletteKey::Down, {0, 4}},
        {{0, 4}, PaletteKey::Up, {15, 4}},
        {{5, 4}, PaletteKey::Up, {4, 4}},
        {{3, 0}, PaletteKey::Left, {3, 15}},
        {{3, 7}, PaletteKey::Left, {3, 6}},
        {{3, 15}, PaletteKey::Right, {3, 0}},
        {{3, 7}, PaletteKey::Right, {3, 8}},
        {{7, 9}, PaletteKey::Other, {7, 9}},
        // From the strip beyond the grid, where a pointer press can put the selection.
        {{0, 16}, PaletteKey::Up, {14, 16}},
        {{16, 0}, PaletteKey::Left, {16, -1}},
        {{16, 3}, PaletteKey::Down, {0, 3}},
        {{15, 16}, PaletteKey::Right, {15, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MovePaletteSelection(c.from, c.key), c.to)
            << c.from.row << "," << c.from.column << " key " << static_cast<int>(c.key);
    }
}
