#include "viewers/thumbnail_bodies.h"

#include <algorithm>

namespace tessilor {

namespace {

constexpr std::uint64_t kSizeLowHalf = 6;

} // namespace

ThumbnailBody ReadThumbnailBodyAt(ArchiveFile& file, std::uint64_t chunkOffset) {
    const auto lowHalf = file.u16be(chunkOffset + kSizeLowHalf);
    if (!lowHalf)
        return {};
    const int length = ThumbnailBodyLength(*lowHalf);
    const std::uint64_t start = chunkOffset + kChunkHeaderSize;
    if (length <= 0 || start >= file.size())
        return {};
    // At most 65459 bytes, and never more than the file holds.
    const auto take = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(length), file.size() - start));
    ThumbnailBody body(take);
    if (!file.read(start, take, body.data()))
        return {};
    return body;
}

namespace {

std::uint32_t Le(const ThumbnailBody& body, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | body[at + static_cast<std::size_t>(i)];
    return value;
}

} // namespace

std::optional<ThumbnailDimensions> ReadThumbnailDimensions(const ThumbnailBody& body) {
    constexpr std::size_t kInfoHeader = 14; // after "BM", the file size, 4 reserved bytes, offset
    constexpr std::uint32_t kCoreHeaderSize = 12;
    if (body.size() < kInfoHeader + 4 || body[0] != 'B' || body[1] != 'M')
        return std::nullopt;
    const std::uint32_t headerSize = Le(body, kInfoHeader, 4);
    const std::size_t at = kInfoHeader + 4;
    if (headerSize == kCoreHeaderSize) {
        if (body.size() < at + 4)
            return std::nullopt;
        return ThumbnailDimensions{Le(body, at, 2), Le(body, at + 2, 2)};
    }
    if (headerSize < kCoreHeaderSize || body.size() < at + 8)
        return std::nullopt;
    return ThumbnailDimensions{static_cast<std::int32_t>(Le(body, at, 4)),
                               static_cast<std::int32_t>(Le(body, at + 4, 4))};
}

bool ThumbnailFitsBound(const ThumbnailBody& body) {
    const std::optional<ThumbnailDimensions> size = ReadThumbnailDimensions(body);
    if (!size)
        return false;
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
    for (const ChunkEntry& entry : catalog.bmp.entries)
        bodies.push_back(ReadThumbnailBodyAt(opened.value(), entry.offset));
    return bodies;
}

} // namespace tessilor
