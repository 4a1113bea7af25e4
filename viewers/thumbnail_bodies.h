#pragma once
// Thumbnail bodies: the bytes of a BMP_ chunk that make its bitmap file.
//
// The body starts at data offset 0 and is L = (chunk size low half) - 76 bytes long, where the
// low half is the big-endian 16-bit value at bytes 6 and 7 of the chunk header. A chunk of up to
// 65535 bytes is thus copied whole; of a larger chunk only the low 16 bits of its size count.
// Nothing is checked: the body is copied unchanged, whatever the chunk holds.
//
// Where the rule meets a broken file: a low half below 76 (a negative L) gives an empty body, and
// a body that would reach past the end of the file is cut at the end of the file. A chunk header
// that the file does not hold gives an empty body.

#include "iff/ParseIFF.h"

#include <cstdint>
#include <vector>

namespace tessilor {

using ThumbnailBody = std::vector<std::uint8_t>;

// L for a chunk size low half: negative below 76.
constexpr int ThumbnailBodyLength(std::uint16_t sizeLowHalf) {
    return int{sizeLowHalf} - static_cast<int>(kChunkHeaderSize);
}

// The body of BMP_ table entry `index`. Fails when the index names no entry or the file cannot be
// opened.
Result<ThumbnailBody> ReadThumbnailBody(const std::string& path, const ChunkCatalog& catalog,
                                        int index);

// The bodies of every BMP_ entry, in table order (entry j at position j), read with the archive
// opened once, as the thumbnail extraction does. Nothing is opened when the table is empty. Fails
// when the file cannot be opened.
Result<std::vector<ThumbnailBody>> ReadThumbnailBodies(const std::string& path,
                                                       const ChunkCatalog& catalog);

} // namespace tessilor
