#pragma once
// The pictures that import-thumbnail takes: Windows bitmaps through the core's own decoder, PNG
// and JPEG through stb_image, each made the core's Picture. Only the command line needs the
// other formats (the desktop program reads every format Qt reads), so the archive core keeps to
// bitmaps and the standard library.

#include "iff/result.h"
#include "viewers/thumbnail_picture.h"

#include <cstdint>
#include <span>

namespace tessilor::cli {

// What a picture file's headers decide, before any pixel is decoded: a format Tessilor reads, and
// at most kLargestBitmap pixels. Fails with NotABitmap and the reason for a file of another kind
// or size, and with CannotOpen and the reason for one that is cut short or damaged.
Status CheckPictureFile(std::span<const std::uint8_t> file);

// Decodes a picture file by its first bytes. A picture of more than kLargestBitmap pixels is
// refused from its header, before its pixels are decoded. Fails as CheckPictureFile does.
Result<Picture> DecodePictureFile(std::span<const std::uint8_t> file);

} // namespace tessilor::cli
