/*
 * Reads the bodies of BMP_ chunks from an archive and checks the picture size their bitmap headers
 * claim. ReadThumbnailBodyAt takes the body length from the low 16 bits of the chunk size and cuts
 * the read at the end of the file. ReadThumbnailBody opens the archive for one entry, while
 * ReadThumbnailBodies opens it once and reads every entry through ReadThumbnailBodyAt.
 * ReadThumbnailDimensions and ThumbnailFitsBound look only at a body's header, so an oversized
 * picture is refused before any decoding.
 */
#include "viewers/thumbnail_bodies.h"

#include "iff/byte_cursor.h"

#include <algorithm>

namespace tessilor {

namespace {

// Byte offset of the big-endian low half of the chunk size, bytes 6 and 7 of the header.
constexpr std::uint64_t kSizeLowHalf = 6;

} // namespace

ThumbnailBody ReadThumbnailBodyAt(ArchiveFile& file, std::uint64_t chunkOffset) {
    // A chunk header the file does not hold gives no value here, and so an empty body.
    const auto lowHalf = file.u16be(chunkOffset + kSizeLowHalf);
    if (!lowHalf)
        return {};
    const int length = ThumbnailBodyLength(*lowHalf);
    const std::uint64_t start = chunkOffset + kChunkHeaderSize;
    // A low half of 70 gives a length of -6, and 76 gives 0; both, like a header ending at the
    // file's end, give an empty body.
    if (length <= 0 || start >= file.size())
        return {};
    // At most 65459 bytes, and never more than the file holds.
    const auto take = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(length), file.size() - start));
    ThumbnailBody body(take);
    // A failed read gives an empty body rather than a partial one.
    if (!file.read(start, take, body.data()))
        return {};
    return body;
}

std::optional<ThumbnailDimensions> ReadThumbnailDimensions(const ThumbnailBody& body) {
    constexpr std::size_t kInfoHeader = 14; // after "BM", the file size, 4 reserved bytes, offset
    constexpr std::uint32_t kCoreHeaderSize = 12;
    const ByteCursor bytes(body);
    const auto headerSize = bytes.u32le(kInfoHeader);
    // The header size is read first: when it fails on a body shorter than 18 bytes, the
    // short-circuit keeps body[0] and body[1] from being indexed.
    if (!headerSize || body[0] != 'B' || body[1] != 'M')
        return std::nullopt;
    const std::size_t at = kInfoHeader + 4;
    // A 12-byte core header holds unsigned 16-bit sides, so its height is never negative.
    if (*headerSize == kCoreHeaderSize) {
        const auto width = bytes.u16le(at);
        const auto height = bytes.u16le(at + 2);
        if (!width || !height)
            return std::nullopt;
        return ThumbnailDimensions{*width, *height};
    }
    const auto width = bytes.u32le(at);
    const auto height = bytes.u32le(at + 4);
    // Header sizes below 12 are refused, as are bodies ending before byte 26.
    if (*headerSize < kCoreHeaderSize || !width || !height)
        return std::nullopt;
    return ThumbnailDimensions{static_cast<std::int32_t>(*width),
                               static_cast<std::int32_t>(*height)};
}

bool ThumbnailFitsBound(const ThumbnailBody& body) {
    const std::optional<ThumbnailDimensions> size = ReadThumbnailDimensions(body);
    if (!size)
        return false;
    // Negated in 64 bits, so even the most negative 32-bit height turns positive without overflow.
    const std::int64_t height = size->height < 0 ? -size->height : size->height;
    return size->width >= 1 && size->width <= kThumbnailSideLimit && height >= 1 &&
           height <= kThumbnailSideLimit;
}

Result<ThumbnailBody> ReadThumbnailBody(const std::string& path, const ChunkCatalog& catalog,
                                        int index) {
    auto opened = OpenEntry(path, catalog.bmp, index);
    if (!opened)
        return opened.failure();
    return ReadThumbnailBodyAt(opened->file, opened->entry->offset);
}

Result<std::vector<ThumbnailBody>> ReadThumbnailBodies(const std::string& path,
                                                       const ChunkCatalog& catalog) {
    std::vector<ThumbnailBody> bodies;
    if (catalog.bmp.count == 0)
        return bodies;
    auto opened = ArchiveFile::Open(path);
    if (!opened)
        return opened.failure();
    // An unreadable entry still adds an empty body, so entry j stays at position j.
    for (const ChunkEntry& entry : catalog.bmp.entries)
        bodies.push_back(ReadThumbnailBodyAt(opened.value(), entry.offset));
    return bodies;
}

} // namespace tessilor
