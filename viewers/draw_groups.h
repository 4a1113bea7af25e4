#pragma once
// Draw groups: a DGRP chunk laid out as a grid of eight signed 16-bit numbers per row.
//
// DGRP body, at data offsets: 0 the format code (not examined); 2 the row count, a signed
// little-endian word; from 4 the rows, 16 bytes each, eight little-endian signed words. The grid is
// laid over the data without interpreting the chunk's records, and the chunk's size is not
// consulted: the count alone says how many rows are read.

#include "iff/ParseIFF.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tessilor {

struct DrawGroupListing {
    // The count at data offset 2; 0 when it lies past the end of the file.
    std::int16_t rowCount = 0;
    // At most 301 rows; none when the count has its top bit set; rows stop at the first row that
    // the file does not hold whole.
    std::vector<std::array<std::int16_t, 8>> rows;
};

// Reads DGRP table entry `index`. Fails when the index names no entry or the file cannot be opened.
Result<DrawGroupListing> ReadDrawGroup(const std::string& path, const ChunkCatalog& catalog,
                                       int index);

} // namespace tessilor
