#include "viewers/draw_groups.h"

#include <algorithm>

namespace tessilor {

namespace {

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
    listing.rowCount = file.i16le(chunk + kCount).value_or(0);

    // A negative count gives no rows; the listing has room for 301.
    const int rows = std::min<int>(listing.rowCount, kTableCapacity);
    for (int r = 0; r < rows; ++r) {
        std::uint8_t bytes[kRowSize];
        if (!file.read(chunk + kFirstRow + kRowSize * static_cast<std::uint64_t>(r), kRowSize,
                       bytes))
            break;
        std::array<std::int16_t, 8> row{};
        for (std::size_t k = 0; k < row.size(); ++k)
            row[k] = static_cast<std::int16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
        listing.rows.push_back(row);
    }
    return listing;
}

} // namespace tessilor
