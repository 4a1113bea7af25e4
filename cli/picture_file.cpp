#include "cli/picture_file.h"

#include "cli/jpeg_scan_walk.h"
#include "viewers/bitmap_codec.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

// stb_image's decoders for the two formats only, reading from memory; its own bound on a side
// stops a header that claims a huge picture before any allocation.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS (1 << 24)
#include <stb/stb_image.h>

namespace tessilor::cli {

namespace {

bool StartsWith(std::span<const std::uint8_t> file, std::initializer_list<std::uint8_t> bytes) {
    return file.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), file.begin());
}

// stb_image 2.27 builds a JPEG Huffman table before it counts its codes: a table of more than
// 256 codes writes past its arrays. Every FF C4 pair is read as a table definition, as stb would
// read it wherever it meets one (bytes past the end read as 0, as stb reads them), so no table that
// stb could build is missed; stb refuses the rest of a table it cannot take.
bool HuffmanTablesFit(std::span<const std::uint8_t> file) {
    const auto at = [&](std::size_t i) -> unsigned { return i < file.size() ? file[i] : 0u; };
    for (std::size_t marker = 0; marker + 1 < file.size(); ++marker) {
        if (file[marker] != 0xFF || file[marker + 1] != 0xC4)
            continue;
        std::size_t next = marker + 4;
        long left = static_cast<long>(at(marker + 2) << 8 | at(marker + 3)) - 2;
        while (left > 0) {
            const unsigned table = at(next);
            if (table >> 4 > 1 || (table & 15) > 3)
                break;
            unsigned codes = 0;
            for (std::size_t i = 1; i <= 16; ++i)
                codes += at(next + i);
            if (codes > 256)
                return false;
            next += 17 + codes;
            left -= 17 + static_cast<long>(codes);
        }
    }
    return true;
}

// stb_image 2.27 copies a PNG's image data chunks into a buffer it grows to each chunk's stated
// length before it knows the bytes are there, and copies an empty first chunk into no buffer at
// all. So every image data chunk must lie whole inside the file, and the first must hold bytes.
bool ImageDataChunksFit(std::span<const std::uint8_t> file) {
    const auto word = [&](std::size_t i) {
        return std::uint64_t{file[i]} << 24 | std::uint64_t{file[i + 1]} << 16 |
               std::uint64_t{file[i + 2]} << 8 | file[i + 3];
    };
    bool first = true;
    for (std::uint64_t chunk = 8; chunk + 8 <= file.size();) {
        const std::uint64_t length = word(chunk);
        const bool data = std::equal(file.begin() + static_cast<std::ptrdiff_t>(chunk + 4),
                                     file.begin() + static_cast<std::ptrdiff_t>(chunk + 8), "IDAT");
        if (data && (length > file.size() - (chunk + 8) || (first && length == 0)))
            return false;
        first = first && !data;
        chunk += 12 + length; // length, type, data and check sum
    }
    return true;
}

Failure NotAPicture(std::string why) {
    return Failure{ArchiveError::NotABitmap, std::move(why)};
}

// A picture of a kind the command takes whose bytes are cut or damaged.
Failure Damaged(std::string why) {
    return Failure{ArchiveError::CannotOpen, std::move(why)};
}

bool IsPng(std::span<const std::uint8_t> file) {
    return StartsWith(file, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
}

bool IsJpeg(std::span<const std::uint8_t> file) {
    return StartsWith(file, {0xFF, 0xD8, 0xFF});
}

} // namespace

Status CheckPictureFile(std::span<const std::uint8_t> file) {
    const bool png = IsPng(file);
    const bool jpeg = IsJpeg(file);
    if (!png && !jpeg) {
        if (Result<BitmapShape> shape = ReadBitmapShape(file); !shape)
            return shape.failure();
        return Success();
    }
    const char* format = png ? "PNG" : "JPEG";
    if (file.size() > static_cast<std::size_t>(INT_MAX))
        return NotAPicture(std::string("the ") + format + " file is too large");
    if (jpeg && !HuffmanTablesFit(file))
        return Damaged("the JPEG's Huffman table holds more than 256 codes");
    if (png && !ImageDataChunksFit(file))
        return Damaged("the PNG's image data is cut short or missing");
    const auto* bytes = reinterpret_cast<const stbi_uc*>(file.data());
    const int length = static_cast<int>(file.size());
    int width = 0, height = 0, channels = 0;
    if (stbi_info_from_memory(bytes, length, &width, &height, &channels) == 0)
        return Damaged(std::string("the ") + format + "'s header cannot be read (" +
                       stbi_failure_reason() + ")");
    if (width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kLargestBitmap)
        return NotAPicture("it holds " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels, more than the " + std::to_string(kLargestBitmap) +
                           " a picture may have");
    return Success();
}

Result<Picture> DecodePictureFile(std::span<const std::uint8_t> file) {
    if (Status checked = CheckPictureFile(file); !checked)
        return checked.failure();
    const bool png = IsPng(file);
    const bool jpeg = IsJpeg(file);
    if (!png && !jpeg) {
        // Its headers were read above: what fails now is cut or damaged.
        Result<Bitmap> bitmap = DecodeBitmap(file);
        if (!bitmap)
            return Damaged("the bitmap is cut short or damaged: " + bitmap.failure().reason);
        return std::move(bitmap.value().picture);
    }
    const char* format = png ? "PNG" : "JPEG";
    const auto* bytes = reinterpret_cast<const stbi_uc*>(file.data());
    const int length = static_cast<int>(file.size());
    int width = 0, height = 0, channels = 0;
    // stb_image 2.27 reads on past the end of a scan's data, and where that data ends inside a
    // block its bit count goes negative (undefined behaviour, then garbage). Only decoding every
    // scan's codes tells such a file, a cut-off download, from a whole one. The walk keeps a few
    // bytes a block, so it comes after the bound on the pixels.
    if (jpeg) {
        if (const JpegScanProblem problem = WalkJpegScans(file); problem != JpegScanProblem::None)
            return Damaged(std::string("the JPEG's data is cut short or damaged (") +
                           DescribeJpegScanProblem(problem) + ")");
    }
    // Four bytes a pixel, alpha included, whatever the file stores.
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes, length, &width, &height, &channels, 4), stbi_image_free);
    if (!pixels)
        return Damaged(std::string("the ") + format + "'s data cannot be decoded (" +
                       stbi_failure_reason() + ")");
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const stbi_uc* pixel = pixels.get() + 4 * i;
        picture.pixels[i] = Rgba{pixel[0], pixel[1], pixel[2], pixel[3]};
    }
    return picture;
}

} // namespace tessilor::cli
