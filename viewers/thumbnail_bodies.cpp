#include "viewers/thumbnail_bodies.h"

#include <algorithm>

namespace tessilor {

namespace {

constexpr std::uint64_t kSizeLowHalf = 6;

ThumbnailBody ReadBody(ArchiveFile& file, std::uint32_t chunkOffset) {
    const std::uint64_t chunk = chunkOffset;
    const auto lowHalf = file.u16be(chunk + kSizeLowHalf);
    if (!lowHalf)
        return {};
    const int length = ThumbnailBodyLength(*lowHalf);
    const std::uint64_t start = chunk + kChunkHeaderSize;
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

} // namespace

Result<ThumbnailBody> ReadThumbnailBody(const std::string& path, const ChunkCatalog& catalog,
                                        int index) {
    auto opened = OpenEntry(path, catalog.bmp, index);
    if (!opened)
        return opened.failure();
    return ReadBody(opened->file, opened->entry->offset);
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
        bodies.push_back(ReadBody(opened.value(), entry.offset));
    return bodies;
}

} // namespace tessilor
