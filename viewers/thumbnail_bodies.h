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
//
// A body is decoded as a picture only when its bitmap header states a picture within the
// thumbnail bound, measured before anything is decoded: a run-length-encoded bitmap of 1 KB can
// claim 5792 x 5792 pixels, a picture of 134 MB.

#include "iff/ParseIFF.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessilor {

using ThumbnailBody = std::vector<std::uint8_t>;

// L for a chunk size low half: negative below 76.
constexpr int ThumbnailBodyLength(std::uint16_t sizeLowHalf) {
    return int{sizeLowHalf} - static_cast<int>(kChunkHeaderSize);
}

// A thumbnail is decoded only when each side of its picture is at most this many pixels. A body
// holds at most 65459 bytes, so every picture stored without compression fits (a 1-bit picture
// of 720 x 720 pixels is the largest square one); only a compressed bitmap can claim more.
constexpr int kThumbnailSideLimit = 1024;

// The picture size that a bitmap file states in its header.
struct ThumbnailDimensions {
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: the rows are stored top down
};

// The width and height from the header of a bitmap file: "BM", then at byte 14 the size of the
// info header; a 12-byte header holds 16-bit width and height at bytes 18 and 20, every larger
// header 32-bit signed ones, little-endian. Nothing when the body is no bitmap file or ends
// inside that header.
std::optional<ThumbnailDimensions> ReadThumbnailDimensions(const ThumbnailBody& body);

// True when the body's header states a picture of 1 to kThumbnailSideLimit pixels each way.
bool ThumbnailFitsBound(const ThumbnailBody& body);

// The body of BMP_ table entry `index`. Fails when the index names no entry or the file cannot be
// opened.
Result<ThumbnailBody> ReadThumbnailBody(const std::string& path, const ChunkCatalog& catalog,
                                        int index);

// The body of the BMP_ chunk whose header starts at `chunkOffset`, from an archive already open.
ThumbnailBody ReadThumbnailBodyAt(ArchiveFile& file, std::uint64_t chunkOffset);

// The bodies of every BMP_ entry, in table order (entry j at position j), read with the archive
// opened once, as the thumbnail extraction does. Nothing is opened when the table is empty. Fails
// when the file cannot be opened.
Result<std::vector<ThumbnailBody>> ReadThumbnailBodies(const std::string& path,
                                                       const ChunkCatalog& catalog);

} // namespace tessilor
