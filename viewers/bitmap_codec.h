#pragma once
// Windows bitmap files for thumbnails, in plain C++ so that the desktop program and tessilor-cli
// make the same bytes: reading a bitmap file into a picture, and writing a picture as a bitmap of
// a given bit depth, with a palette made for it (viewers/thumbnail_picture.h) when it has 8 bits
// or fewer per pixel.
//
// Read: the 12-byte core header and the 40-byte info header with its longer successors; 1, 4, 8,
// 16, 24 and 32 bits per pixel, uncompressed or with bit-field masks; rows bottom-up or top-down.
// Run-length compressed bitmaps and embedded JPEG or PNG are refused with the reason. Written:
// the 14-byte file header, the 40-byte info header, the palette when there is one (only the
// colours it uses), and rows bottom-up, each padded to four bytes.

#include "iff/result.h"
#include "viewers/thumbnail_picture.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessilor {

struct Bitmap {
    Picture picture;
    int bitCount = 0; // bits per pixel as stored: 1, 4, 8, 16, 24 or 32
};

// The largest picture read, in pixels; a thumbnail is far smaller.
inline constexpr std::uint64_t kLargestBitmap = 1u << 24;

// Reads a Windows bitmap file. Fails with NotABitmap and the reason ("it is compressed ...").
Result<Bitmap> DecodeBitmap(std::span<const std::uint8_t> file);

// A bitmap's size as its headers declare it.
struct BitmapShape {
    int width = 0;
    int height = 0;
    int bitCount = 0;
};
// The headers of a bitmap file, checked as DecodeBitmap checks them, without its palette and
// pixels: what a bitmap will take is known before any of it is decoded.
Result<BitmapShape> ReadBitmapShape(std::span<const std::uint8_t> file);
// The fewest bytes EncodeBitmap writes for a picture of that shape: its headers, a palette of one
// colour at 8 bits or fewer, and its rows.
std::uint64_t SmallestEncodedSize(const BitmapShape& shape);

// The picture as a bitmap file of bitCount 1, 4, 8, 16, 24 or 32 bits per pixel (alpha is not
// kept). A depth of 8 bits or fewer gets a palette made for the picture, holding `keep` exact.
std::vector<std::uint8_t> EncodeBitmap(const Picture& picture, int bitCount,
                                       std::optional<Rgba> keep = std::nullopt);

} // namespace tessilor
