#pragma once
// PNG and JPEG files of made-up pictures, written by libpng and libjpeg-turbo, for the tests of
// the picture import and the fuzz seeds. Empty where the build reads no PNG or JPEG.

#include <cstdint>
#include <vector>

namespace tessilor::testing {

// `pixels`: `channels` bytes a pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA), row by row.
std::vector<std::uint8_t> PngFile(int width, int height, int channels,
                                  const std::vector<std::uint8_t>& pixels);
// `channels`: 1 grey or 3 RGB; a baseline JPEG of the given quality (1..100).
std::vector<std::uint8_t> JpegFile(int width, int height, int channels,
                                   const std::vector<std::uint8_t>& pixels, int quality);

} // namespace tessilor::testing
