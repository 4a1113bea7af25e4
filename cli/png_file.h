#pragma once
// PNG files of pictures that tessilor-cli writes: 8-bit RGBA for a sprite's colours, 8-bit grey
// for its depth. Only the command line writes PNG, so the archive core needs no PNG library.

#include "viewers/sprite_drawing.h"
#include "viewers/thumbnail_picture.h"

#include <cstdint>
#include <vector>

namespace tessilor::cli {

// The PNG file of the picture, 8 bits per channel with alpha. Empty when the picture is empty.
std::vector<std::uint8_t> EncodeRgbaPng(const Picture& picture);
// The PNG file of the depth picture, one 8-bit grey channel. Empty when the picture is empty.
std::vector<std::uint8_t> EncodeGreyPng(const DepthPicture& picture);

} // namespace tessilor::cli
