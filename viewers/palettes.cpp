/*
 * Reads PALT colours from an archive and works out the palette grid's geometry: cell size, the
 * cell under a pointer and arrow-key moves. ReadPaletteColors reads 3-byte colours that start 16
 * bytes past the chunk header, and ReadPalette stores them in one of 31 slots. The grid functions
 * share a round-half-to-even helper and narrow results to 16-bit cell fields.
 */
#include "viewers/palettes.h"

#include <algorithm>
#include <cmath>

namespace tessilor {

namespace {

constexpr std::uint64_t kFirstColor = kChunkHeaderSize + 16;
constexpr int kGridCells = 256;

// Halves go to the even neighbour.
long RoundHalfToEven(double value) {
    // Going through floor makes negatives round right too: -0.5 has floor -1, which is odd, so it
    // becomes 0; 2.5 stays 2.
    const double floor = std::floor(value);
    const double fraction = value - floor;
    auto result = static_cast<long>(floor);
    if (fraction > 0.5 || (fraction == 0.5 && result % 2 != 0))
        ++result;
    return result;
}

std::int16_t Narrow(int value) {
    return static_cast<std::int16_t>(value);
}

} // namespace

Result<Palette> ReadPaletteColors(const std::string& path, const ChunkCatalog& catalog, int index) {
    auto opened = OpenEntry(path, catalog.palt, index);
    if (!opened)
        return opened.failure();
    auto& [file, entry] = opened.value();

    Palette palette;
    palette.id = entry->id;
    for (std::size_t k = 0; k < palette.colors.size(); ++k) {
        std::uint8_t rgb[3];
        // A short read ends the loop: later colours keep their zero default, and colorsInFile
        // keeps the count read whole.
        if (!file.read(std::uint64_t{entry->offset} + kFirstColor + 3 * k, 3, rgb))
            break;
        palette.colors[k] = {rgb[0], rgb[1], rgb[2]};
        palette.colorsInFile = static_cast<int>(k) + 1;
    }
    return palette;
}

Status ReadPalette(const std::string& path, const ChunkCatalog& catalog, int index,
                   PaletteColors& colors) {
    // The index is checked before the file is read, so no read result is stored outside the 31
    // slots.
    if (index < 0 || index >= kPaletteRoom)
        return ArchiveError::IndexOutsideTable;
    auto palette = ReadPaletteColors(path, catalog, index);
    if (!palette)
        return palette.failure();
    colors.palettes[static_cast<std::size_t>(index)] = palette->colors;
    return Success();
}

int PaletteCellSize(int innerWidth) {
    return static_cast<int>(RoundHalfToEven(innerWidth / 16.0));
}

PaletteCell PaletteCellAt(double x, double y, int cellSize) {
    if (cellSize <= 0 || !std::isfinite(x) || !std::isfinite(y))
        return {};
    // Remainders are dropped; coordinates far outside any drawing area stay within the 16-bit
    // range of the selection.
    const auto cell = [cellSize](double pixels) {
        // Example: x = 37.5 with cells of 8 rounds to 38 (37 is odd), and 38 / 8 gives column 4.
        const long whole = RoundHalfToEven(std::fmax(-1e6, std::fmin(1e6, pixels)));
        return Narrow(static_cast<int>(std::clamp<long>(whole / cellSize, -32768, 32767)));
    };
    return {cell(y), cell(x)};
}

PaletteCell MovePaletteSelection(PaletteCell cell, PaletteKey key) {
    int row = cell.row;
    int column = cell.column;
    switch (key) {
    case PaletteKey::Down:
        ++row;
        // Example: Down from row 15, column 3 gives index 259, so the row wraps to 0.
        if (row * 16 + column >= kGridCells)
            row = 0;
        break;
    case PaletteKey::Up:
        --row;
        if (row < 0)
            row = column + 240 >= kGridCells ? 14 : 15;
        break;
    case PaletteKey::Left:
        --column;
        if (column < 0)
            column = row * 16 + 15 < kGridCells ? 15 : 255 - row * 16;
        break;
    case PaletteKey::Right:
        ++column;
        if (column > 15 || row * 16 + column >= kGridCells)
            column = 0;
        break;
    case PaletteKey::Other:
        break;
    }
    return {Narrow(row), Narrow(column)};
}

} // namespace tessilor
