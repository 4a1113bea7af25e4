#include "viewers/thumbnail_import.h"

#include "iff/archive_rewrite.h"

namespace tessilor {

Status ImportThumbnail(const std::string& path, const ChunkCatalog& shown, int index,
                       const Picture& picture, bool backup) {
    const ChunkEntry* entry = shown.bmp.entry(index);
    if (entry == nullptr)
        return ArchiveError::IndexOutsideTable;
    RewriteRequest request;
    request.chunkOffset = entry->offset;
    request.code = Known(ChunkType::BMP_).code;
    request.backup = backup;
    request.edit = [&picture](std::span<const std::uint8_t> oldBody)
        -> Result<std::vector<std::uint8_t>> {
        Result<std::vector<std::uint8_t>> body = ReplacementThumbnail(oldBody, picture);
        if (!body) {
            Failure failure = body.failure();
            failure.reason =
                "the thumbnail there now is not a bitmap Tessilor can read: " + failure.reason;
            return failure;
        }
        if (body->size() > kLargestThumbnailBody)
            return Failure{ArchiveError::NotABitmap,
                           "the new picture would take " + std::to_string(body->size()) +
                               " bytes, more than a thumbnail chunk holds (" +
                               std::to_string(kLargestThumbnailBody) + ")"};
        return body;
    };
    return RewriteChunk(path, shown, request);
}

std::string DescribeImportFailure(const Failure& failure, const std::string& path,
                                  const std::string& thumbnailName) {
    if (failure.error != ArchiveError::NotABitmap)
        return DescribeFailure(failure, path);
    return "The thumbnail \"" + thumbnailName + "\" of " + path + " was not replaced: " +
           failure.reason + ".";
}

} // namespace tessilor
