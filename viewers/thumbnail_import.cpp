/*
 * Builds a replacement thumbnail body and writes it through RewriteChunk. ImportThumbnail looks
 * the entry up in the catalog the user saw, and its edit callback first checks from the old
 * headers alone whether any picture can fit. Only then does it decode the old bitmap, fit the new
 * picture to its size on its top-left colour and encode it at the old bit depth. A result above
 * kLargestThumbnailBody is refused. Read failures get a prefixed reason, and DescribeImportFailure
 * turns NotABitmap failures into one sentence naming the thumbnail.
 */
#include "viewers/thumbnail_import.h"

#include "iff/archive_rewrite.h"

namespace tessilor {

Result<std::vector<std::uint8_t>> ReplacementThumbnail(std::span<const std::uint8_t> oldBody,
                                                       const Picture& newPicture) {
    Result<Bitmap> old = DecodeBitmap(oldBody);
    if (!old)
        return old.failure();
    const Picture& shown = old->picture;
    // The top-left pixel is both the fitted picture's background and an argument to EncodeBitmap.
    const Rgba corner = shown.at(0, 0);
    return EncodeBitmap(FitPicture(newPicture, shown.width, shown.height, corner), old->bitCount,
                        corner);
}

namespace {

Failure NotReadable(Failure failure) {
    // Prefixes the reason, so the sentence from DescribeImportFailure says the old thumbnail could
    // not be read.
    failure.reason = "the thumbnail there now is not a bitmap Tessilor can read: " + failure.reason;
    return failure;
}

// `least` is "at least " for a lower bound worked out from headers, or "" for the exact size of an
// encoded body.
Failure TooLarge(std::uint64_t size, const char* least) {
    return Failure{ArchiveError::NotABitmap, "the new picture would take " + std::string(least) +
                                                 std::to_string(size) +
                                                 " bytes, more than a thumbnail chunk holds (" +
                                                 std::to_string(kLargestThumbnailBody) + ")"};
}

} // namespace

Status CheckThumbnailTakesAPicture(std::span<const std::uint8_t> oldBody) {
    // The old headers tell the new body's size, whatever the picture.
    const Result<BitmapShape> shape = ReadBitmapShape(oldBody);
    if (!shape)
        return NotReadable(shape.failure());
    // SmallestEncodedSize depends only on the old width, height and depth, so a chunk too small
    // for any new bitmap is refused without decoding.
    if (const std::uint64_t least = SmallestEncodedSize(shape.value());
        least > kLargestThumbnailBody)
        return TooLarge(least, "at least ");
    return Success();
}

Status ImportThumbnail(const std::string& path, const ChunkCatalog& shown, int index,
                       const Picture& picture, bool backup) {
    const ChunkEntry* entry = shown.bmp.entry(index);
    // A stale index fails here before anything is opened or written.
    if (entry == nullptr)
        return ArchiveError::IndexOutsideTable;
    RewriteRequest request;
    request.chunkOffset = entry->offset;
    request.code = Known(ChunkType::BMP_).code;
    request.backup = backup;
    // A bitmap is read by the sizes in its own headers: zero bytes after it go unseen.
    request.mayPad = [](std::span<const std::uint8_t>) { return true; };
    request.edit =
        [&picture](std::span<const std::uint8_t> oldBody) -> Result<std::vector<std::uint8_t>> {
        // A picture too large for the chunk is refused before its pixels are fitted and encoded.
        if (Status takes = CheckThumbnailTakesAPicture(oldBody); !takes)
            return takes.failure();
        Result<std::vector<std::uint8_t>> body = ReplacementThumbnail(oldBody, picture);
        if (!body)
            return NotReadable(body.failure());
        // The earlier check is only a lower bound; the encoded body can still come out larger, so
        // its exact size is checked too.
        if (body->size() > kLargestThumbnailBody)
            return TooLarge(body->size(), "");
        return body;
    };
    return RewriteChunk(path, shown, request);
}

std::string DescribeImportFailure(const Failure& failure, const std::string& path,
                                  const std::string& thumbnailName) {
    // Only NotABitmap failures carry a reason worth naming the thumbnail for; every other error
    // gets the generic description.
    if (failure.error != ArchiveError::NotABitmap)
        return DescribeFailure(failure, path);
    return "The thumbnail \"" + thumbnailName + "\" of " + path +
           " was not replaced: " + failure.reason + ".";
}

} // namespace tessilor
