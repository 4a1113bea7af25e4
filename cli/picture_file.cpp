#include "cli/picture_file.h"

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

Failure NotAPicture(std::string why) {
    return Failure{ArchiveError::NotABitmap, std::move(why)};
}

} // namespace

Result<Picture> DecodePictureFile(std::span<const std::uint8_t> file) {
    const bool png = StartsWith(file, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    const bool jpeg = StartsWith(file, {0xFF, 0xD8, 0xFF});
    if (!png && !jpeg) {
        Result<Bitmap> bitmap = DecodeBitmap(file);
        if (!bitmap)
            return bitmap.failure();
        return std::move(bitmap.value().picture);
    }
    const char* format = png ? "PNG" : "JPEG";
    if (file.size() > static_cast<std::size_t>(INT_MAX))
        return NotAPicture(std::string("the ") + format + " file is too large");
    const auto* bytes = reinterpret_cast<const stbi_uc*>(file.data());
    const int length = static_cast<int>(file.size());
    int width = 0, height = 0, channels = 0;
    if (stbi_info_from_memory(bytes, length, &width, &height, &channels) == 0)
        return NotAPicture(std::string("its ") + format + " header cannot be read (" +
                           stbi_failure_reason() + ")");
    if (width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kLargestBitmap)
        return NotAPicture("it holds " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels, more than the " + std::to_string(kLargestBitmap) +
                           " a picture may have");
    // Four bytes a pixel, alpha included, whatever the file stores.
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes, length, &width, &height, &channels, 4), stbi_image_free);
    if (!pixels)
        return NotAPicture(std::string("its ") + format + " data cannot be decoded (" +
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
