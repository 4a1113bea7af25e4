/*
 * Turns a Picture or a DepthPicture into the bytes of a PNG file through libpng's simplified API,
 * which writes into memory. EncodeRgbaPng first lays the Rgba pixels out as red, green, blue and
 * alpha bytes. EncodeGreyPng hands over the depth plane as it is. Both go through Encode, which
 * gives an empty vector when the sizes are not positive, when libpng fails, or when the build has
 * no TESSILOR_PNG_AND_JPEG.
 */
#include "viewers/png_file.h"

#ifdef TESSILOR_PNG_AND_JPEG
#include <png.h>
#endif

namespace tessilor {

namespace {

// `channels`: 4 for RGBA, 1 for grey.
std::vector<std::uint8_t> Encode(int width, int height, int channels, const std::uint8_t* pixels) {
    std::vector<std::uint8_t> out;
#ifdef TESSILOR_PNG_AND_JPEG
    if (width <= 0 || height <= 0)
        return out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_GRAY;
    // The first call tells the size, the second writes.
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr) == 0)
        return out;
    out.resize(size);
    // The call sets `size` to the bytes it actually wrote, so the resize below trims the buffer to
    // the file.
    if (png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr) == 0)
        out.clear();
    else
        out.resize(size);
#else
    (void)width, (void)height, (void)channels, (void)pixels;
#endif
    return out;
}

} // namespace

std::vector<std::uint8_t> EncodeRgbaPng(const Picture& picture) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(picture.pixels.size() * 4);
    for (const Rgba& pixel : picture.pixels) {
        bytes.push_back(pixel.red);
        bytes.push_back(pixel.green);
        bytes.push_back(pixel.blue);
        bytes.push_back(pixel.alpha);
    }
    return Encode(picture.width, picture.height, 4, bytes.data());
}

std::vector<std::uint8_t> EncodeGreyPng(const DepthPicture& picture) {
    return Encode(picture.width, picture.height, 1, picture.depth.data());
}

} // namespace tessilor
