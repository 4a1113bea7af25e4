#pragma once
// The sample objects as the game draws them: each one a few boxes and upright cylinders, seen from
// above at the game's angle, four ways round and at three zooms. Each view is drawn into a sprite
// frame with shading, depth and soft edges, and the object's draw group places the frames in the
// tile's canvas.

#include "tests/support/archive_builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessilor::sample {

// The sprites' palette: eight ramps of 31 shades, dark to light; entry 0 is the transparent key.
enum class Ramp : std::uint8_t {
    Upholstery,
    DarkWood,
    LightWood,
    Stone,
    Shade,
    Metal,
    Bakelite,
    Cream,
};

// An upright box or cylinder in tile units: x and y across the floor (the object faces +x),
// z up from it. A cylinder stands on its footprint's centre with half its width as radius.
struct Solid {
    enum Shape { Box, Cylinder } shape = Box;
    float x0, x1, y0, y1, z0, z1;
    Ramp ramp;
};

struct SampleGraphics {
    testing::Bytes sprite;    // SPR2, version 1000
    testing::Bytes drawGroup; // DGRP, version 20000
};

// The object's sprite (chunk `spriteId`, drawn with palette `paletteId`) and its draw group. The
// solids must be symmetric across the x axis: two of the four directions are the other two
// mirrored. An object the same every way round (`sameEveryWay`) has one view for all four.
SampleGraphics DrawSampleObject(const std::vector<Solid>& solids, std::uint16_t spriteId,
                                std::uint16_t paletteId, bool sameEveryWay);

testing::Bytes SpritePalette();

} // namespace tessilor::sample
