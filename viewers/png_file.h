#pragma once
// PNG files of the pictures Tessilor writes (sprite frames exported): 8-bit RGBA for a sprite's
// colours, 8-bit grey for its depth, through libpng. In the pictures library, beside the reader.

#include "viewers/sprite_drawing.h"
#include "viewers/thumbnail_picture.h"

#include <cstdint>
#include <vector>

namespace tessilor {

// The PNG file of the picture, 8 bits per channel with alpha. Empty when the picture is empty or
// this build writes no PNG.
std::vector<std::uint8_t> EncodeRgbaPng(const Picture& picture);
// The PNG file of the depth picture, one 8-bit grey channel. Empty as above.
std::vector<std::uint8_t> EncodeGreyPng(const DepthPicture& picture);

} // namespace tessilor
