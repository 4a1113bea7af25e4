/*
 * Reads one DGRP chunk as a grid of signed 16-bit numbers. It opens the catalog entry, takes the
 * signed row count from the chunk data, and reads that many 16-byte rows of eight little-endian
 * words each, up to the listing's capacity.
 */
#include "viewers/draw_groups.h"

#include "iff/byte_cursor.h"

#include <algorithm>

namespace tessilor {

namespace {

// The offsets count from the chunk's start, so each one adds the header size to a data offset. The
// count is at data offset 2 and the first row at data offset 4.
constexpr std::uint64_t kCount = kChunkHeaderSize + 2;
constexpr std::uint64_t kFirstRow = kChunkHeaderSize + 4;
constexpr std::uint64_t kRowSize = 16;

} // namespace

Result<DrawGroupListing> ReadDrawGroup(const std::string& path, const ChunkCatalog& catalog,
                                       int index) {
    auto opened = OpenEntry(path, catalog.dgrp, index);
    if (!opened)
        return opened.failure();
    auto& [file, entry] = opened.value();

    const std::uint64_t chunk = entry->offset;
    DrawGroupListing listing;
    // value_or(0): a count word lying past the end of the file reads as zero rows.
    listing.rowCount = file.i16le(chunk + kCount).value_or(0);

    // A negative count gives no rows; the listing has room for 301.
    const int rows = std::min<int>(listing.rowCount, kTableCapacity);
    for (int r = 0; r < rows; ++r) {
        std::uint8_t bytes[kRowSize];
        // Row r starts at kFirstRow + 16 × r, so row 3 begins 52 bytes past the header. A read
        // that the file cannot fill ends the loop, and the rows already read are kept.
        if (!file.read(chunk + kFirstRow + kRowSize * static_cast<std::uint64_t>(r), kRowSize,
                       bytes))
            break;
        ByteCursor cells(bytes);
        std::array<std::int16_t, 8> row{};
        for (std::int16_t& cell : row)
            cell = cells.takeI16le().value_or(0); // 8 cells of 2 bytes: the row holds them all
        listing.rows.push_back(row);
    }
    return listing;
}

} // namespace tessilor
