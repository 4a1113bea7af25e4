#pragma once
// Palettes: the 256 colours of a PALT chunk, and the rules of the palette grid that the Edit
// Palettes window follows (its cell size and the moves of its arrow keys).
//
// PALT body, at data offsets: bytes 0 to 15 are not read; colour k (0..255) is red, green and blue
// at 16 + 3k, 17 + 3k and 18 + 3k. Always 256 colours are read, whatever the chunk's size.

#include "iff/ParseIFF.h"

#include <array>
#include <cstdint>

namespace tessilor {

struct PaletteColor {
    std::int16_t red = 0, green = 0, blue = 0; // each 0..255
};

struct Palette {
    std::int32_t id = 0; // the chunk ID from the catalog
    // Colours whose bytes lie past the end of the file are black; `colorsInFile` counts the
    // colours (from colour 0 on) that the file holds whole.
    std::array<PaletteColor, 256> colors{};
    int colorsInFile = 0;
};

// The colours of the palettes read so far, by PALT table index: room for 31 palettes.
inline constexpr int kPaletteRoom = 31;
struct PaletteColors {
    std::array<std::array<PaletteColor, 256>, kPaletteRoom> palettes{};
};

// Reads the 256 colours of PALT table entry `index`, whatever the index. Fails when the index
// names no entry or the file cannot be opened.
Result<Palette> ReadPaletteColors(const std::string& path, const ChunkCatalog& catalog, int index);

// Reads PALT table entry `index` into its slot of `colors`. Fails as ReadPaletteColors does, and
// with IndexOutsideTable for an index of 31 or more, for which PaletteColors has no room.
Status ReadPalette(const std::string& path, const ChunkCatalog& catalog, int index,
                   PaletteColors& colors);

// --- The palette grid ----------------------------------------------------------------------

// The cell at row r and column c shows colour c * 16 + r: colours run down the columns.
constexpr int GridColorIndex(int row, int column) {
    return column * 16 + row;
}

struct PaletteCell {
    std::int16_t row = 0;
    std::int16_t column = 0;
    // The selection index counts along the rows.
    constexpr int selectedIndex() const { return row * 16 + column; }
    constexpr bool operator==(const PaletteCell&) const = default;
};

// The side of a grid cell: the inner width of the grid area divided by 16, rounded to the nearest
// whole number, halves to the even neighbour (8 gives 0, 24 gives 2, 40 gives 2, 56 gives 4).
int PaletteCellSize(int innerWidth);

// The cell under a pointer at (x, y) pixels: each coordinate rounded to the nearest whole pixel,
// halves to even, then divided by the cell size with the remainder dropped. Cell (0, 0) when the
// cell size is not positive.
PaletteCell PaletteCellAt(double x, double y, int cellSize);

enum class PaletteKey { Up, Down, Left, Right, Other };

// Where an arrow key moves the selection, for a grid of 256 cells:
//   Down:  row + 1; then, if row * 16 + column >= 256, row = 0.
//   Up:    row - 1; then, if row < 0, row = 15, or 14 when column + 240 >= 256.
//   Left:  column - 1; then, if column < 0, column = 15 when row * 16 + 15 < 256,
//          else 255 - row * 16.
//   Right: column + 1; then, if column > 15 or row * 16 + column >= 256, column = 0.
//   Other keys leave the cell where it is.
PaletteCell MovePaletteSelection(PaletteCell cell, PaletteKey key);

} // namespace tessilor
