#pragma once
// The picture files that both programs import (thumbnails, sprite frames): Windows bitmaps through
// the core's own codec, PNG through libpng and JPEG through libjpeg-turbo, each made the core's
// Picture. Not part of the archive core, which keeps to its standard library: the pictures
// library links the two decoders (Debian's on Linux, the copies Qt for Windows brings on Windows).

#include "iff/result.h"
#include "viewers/thumbnail_picture.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessilor {

// The bytes of the picture file at `path`. A file larger than a bitmap of the largest picture
// Tessilor takes is refused with NotABitmap before it is read; one that cannot be opened or read
// fails with the reason.
Result<std::vector<std::uint8_t>> ReadPictureBytes(const std::string& path);

// What a picture file's headers decide, before any pixel is decoded: a format Tessilor reads, and
// at most kLargestBitmap pixels. Fails with NotABitmap and the reason for a file of another kind
// or size, and with CannotOpen and the reason for one that is cut short or damaged.
Status CheckPictureFile(std::span<const std::uint8_t> file);

// Decodes a picture file by its first bytes. A picture of more than kLargestBitmap pixels is
// refused from its header, before its pixels are decoded; a file whose data is cut short or
// damaged is refused, never filled up. Fails as CheckPictureFile does.
Result<Picture> DecodePictureFile(std::span<const std::uint8_t> file);

// The picture in the file at `path`: ReadPictureBytes, then DecodePictureFile, failing as they do.
// What the windows' imports read; tessilor-cli reads the bytes first to check them before it
// looks at the archive.
Result<Picture> LoadPictureFile(const std::string& path);

// Whether this build reads PNG and JPEG (a Windows build made without Qt for Windows reads
// bitmaps only).
bool ReadsPngAndJpeg();

} // namespace tessilor
