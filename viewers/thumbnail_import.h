#pragma once
// Importing a new thumbnail: the body of one BMP_ chunk replaced by a picture, fitted and made a
// bitmap of the old one's width, height and bit depth (viewers/thumbnail_picture.h,
// viewers/bitmap_codec.h), and written through the archive rewrite, which checks the layout first
// and writes all or nothing.

#include "iff/ParseIFF.h"
#include "viewers/bitmap_codec.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessilor {

// The most bytes a thumbnail body may hold: the readers take only the low 16 bits of the chunk's
// size, which counts the 76 header bytes.
inline constexpr std::size_t kLargestThumbnailBody = 65535 - kChunkHeaderSize;

// What a new picture becomes in place of an old thumbnail: a bitmap of the old one's width,
// height and bit depth, the new picture fitted inside on the old picture's corner colour (its top
// left pixel). Fails with NotABitmap when the old body is no bitmap Tessilor reads.
Result<std::vector<std::uint8_t>> ReplacementThumbnail(std::span<const std::uint8_t> oldBody,
                                                       const Picture& newPicture);

// Whether a thumbnail of this old body can take a new picture at all: its width, height and
// depth alone may make every new bitmap too large for the chunk. Fails with NotABitmap and the
// reason; a picture need not be decoded to know.
Status CheckThumbnailTakesAPicture(std::span<const std::uint8_t> oldBody);

// Replaces the body of BMP_ entry `index` of `shown` (the catalog the user saw) with the picture.
// With `backup`, the archive is copied to its ".bak" first. Fails with IndexOutsideTable;
// NotABitmap, the reason saying why, when the old body is no bitmap Tessilor reads or the new one
// would not fit a thumbnail chunk; and with the failures of the rewrite, the archive untouched.
Status ImportThumbnail(const std::string& path, const ChunkCatalog& shown, int index,
                       const Picture& picture, bool backup);

// One sentence for the user: which thumbnail was not replaced and why, or DescribeFailure.
std::string DescribeImportFailure(const Failure& failure, const std::string& path,
                                  const std::string& thumbnailName);

} // namespace tessilor
