/*
 * Encodes pictures as PNG files in memory through stb's writer. Encode hands stb the Append
 * callback and a vector, and Append adds each piece stb emits to that vector, so it ends up
 * holding the whole file. EncodeRgbaPng first unpacks each Rgba into four bytes, while
 * EncodeGreyPng passes the depth bytes straight through as one channel. An empty vector means an
 * empty picture or a failed write.
 */
#include "cli/png_file.h"

// stb's PNG writer (Debian's libstb-dev, beside the reader import-thumbnail uses), writing to
// memory: it builds on every platform tessilor-cli is built for, Windows included.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace tessilor::cli {

namespace {

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

std::vector<std::uint8_t> Encode(int width, int height, int channels, const std::uint8_t* pixels) {
    std::vector<std::uint8_t> out;
    // A picture with no width or no height gives an empty vector without calling stb.
    if (width <= 0 || height <= 0)
        return out;
    // Rows are packed with no padding, so the stride is width times channels: a 3-pixel RGBA row
    // spans 12 bytes. On a zero return, clearing drops whatever Append gathered, so a failed write
    // is also an empty vector.
    if (stbi_write_png_to_func(Append, &out, width, height, channels, pixels, width * channels) ==
        0)
        out.clear();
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

} // namespace tessilor::cli
