#pragma once
// Sprites and their colours, decoded from chunk bodies already in memory: the frames of SPR2
// chunks (versions 1000 and 1001) and of the older SPR# chunks (either byte order), and the
// colours of PALT chunks. A frame becomes planes of colour indices, pixel kinds, stored alpha and
// depth; what the pixels look like is sprite_drawing.h's matter.
//
// Nothing here trusts a count or a size: a chunk whose tables do not fit its bytes is refused with
// the reason, a frame whose run data breaks the rules is kept as bytes and marked invalid, and a
// frame whose sides are absurd is marked dead before anything is allocated for it.

#include "iff/byte_cursor.h"
#include "iff/result.h"
#include "viewers/thumbnail_picture.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessilor {

enum class SpriteKind { Spr2, SprHash };

// SPR2 frame flags: which channels a frame stores. The game's frames hold 1, 3 or 7.
inline constexpr std::uint32_t kFrameColour = 1;
inline constexpr std::uint32_t kFrameDepth = 2;
inline constexpr std::uint32_t kFrameAlpha = 4;

// No frame of the game comes near this side; a larger one is filler or damage, never allocated.
inline constexpr int kLargestFrameSide = 4096;
// Nor one of more pixels than this: its planes are never allocated.
inline constexpr std::uint64_t kLargestFramePixels = 1u << 20;
// No sprite of the game holds more frames than a 16-bit frame index counts.
inline constexpr std::size_t kLargestFrameCount = 65535;
// All the frames of one sprite together: the frames past it are not decoded (marked dead), so that
// a chunk whose offsets all name one large frame cannot make its reader hold it thousands of times.
inline constexpr std::uint64_t kLargestSpritePixels = 1u << 24;
// SPR2 counts in its 16-bit run words are 13 bits wide.
inline constexpr int kLargestRunCount = 8191;

enum class FrameState {
    Decoded, // pixels decoded (problem may hold a warning, such as a missing end marker)
    Empty,   // a side is 0: nothing to draw
    Dead,    // the header is filler or the sides are absurd: kept as bytes only
    Invalid, // the header or the runs break the rules: kept as bytes only, problem says why
};

// What a decoded pixel is.
enum class PixelKind : std::uint8_t {
    Transparent = 0, // skipped or never written
    Opaque = 1,      // a literal pixel without alpha
    Translucent = 2, // a literal pixel with a stored alpha
};

struct SpriteFrame {
    // Where the frame's bytes lie in the chunk body, header included.
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    int width = 0;
    int height = 0;
    std::uint32_t flags = kFrameColour; // SPR# frames store colour only
    std::uint16_t paletteId = 0;        // SPR2's own field, kept as stored
    std::uint16_t transparentIndex = 0; // SPR2's field; SPR# has none
    std::int16_t x = 0;                 // SPR2: the frame's place in the tile's canvas
    std::int16_t y = 0;
    FrameState state = FrameState::Empty;
    std::string problem;
    // width * height each, rows from the top, when Decoded. A transparent pixel holds the
    // transparent index, alpha 0 and depth 255; depth is empty for a frame without a depth channel.
    std::vector<std::uint8_t> index;
    std::vector<PixelKind> kind;
    std::vector<std::uint8_t> alpha; // as stored for translucent pixels, 255 opaque, 0 transparent
    std::vector<std::uint8_t> depth;

    bool hasDepth() const { return (flags & kFrameDepth) != 0; }
    bool hasAlpha() const { return (flags & kFrameAlpha) != 0; }
    std::size_t at(int column, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(column);
    }
};

struct Sprite {
    SpriteKind kind = SpriteKind::Spr2;
    std::uint32_t version = 0;
    ByteOrder order = ByteOrder::Little; // SPR# may be big-endian throughout
    std::uint32_t paletteId = 0;         // the chunk's palette
    std::uint32_t countField = 0;        // the frame count as stored (unreliable in version 1001)
    std::vector<SpriteFrame> frames;
    std::vector<std::string> notices; // what was odd but readable
};

// Decodes an SPR2 body. Fails with ChunkUnreadable and the reason when the version is neither
// 1000 nor 1001 or the frame table does not fit the body.
Result<Sprite> DecodeSpr2(std::span<const std::uint8_t> body);
// Decodes an SPR# body (versions 502 to 505 and 1001, little- or big-endian). Fails as DecodeSpr2.
Result<Sprite> DecodeSprHash(std::span<const std::uint8_t> body);

// --- Writing ------------------------------------------------------------------------------

// The bytes of a decoded SPR2 frame (header fields and planes), written as the game's own tools
// write them: runs of transparent, translucent, opaque-with-depth and opaque pixels, empty rows
// as one skip, 0xB0 pads, the end marker. Decoding them gives the same planes. Fails with
// NotRewritable when a row needs more bytes than a row record can count.
Result<std::vector<std::uint8_t>> EncodeSpr2Frame(const SpriteFrame& frame);

// A version 1000 SPR2 body: the header, the offset table and the frames' bytes in order.
std::vector<std::uint8_t> LayOutSpr2(std::uint32_t paletteId,
                                     const std::vector<std::vector<std::uint8_t>>& frames);

struct SpritePalette {
    std::uint32_t version = 0;
    std::vector<Rgba> colours; // 1..256, alpha 255
    std::vector<std::string> notices;
};

// Decodes a PALT body. Fails with ChunkUnreadable when the count is 0 or above 256 or the colours
// do not fit the body.
Result<SpritePalette> DecodeSpritePalette(std::span<const std::uint8_t> body);

// --- Draw groups ---------------------------------------------------------------------------

// DGRP layer flags.
inline constexpr std::uint32_t kLayerMirrored = 0x01;

struct DrawGroupLayer {
    std::uint16_t type = 0; // versions 20000 and 20001 only; unknown, kept
    std::uint32_t spriteId = 0;
    std::uint32_t frame = 0;
    std::uint32_t flags = 0;
    std::int32_t x = 0; // lower-left corner of the frame from the tile's centre and baseline
    std::int32_t y = 0;
    float objectX = 0, objectY = 0, objectZ = 0;
};

struct DrawGroupImage {
    std::uint32_t direction = 0; // 1, 4, 16 or 64
    std::uint32_t zoom = 0;      // 1 far, 2 medium, 3 near
    std::vector<DrawGroupLayer> layers;
};

struct DrawGroup {
    std::uint16_t version = 0;
    std::uint32_t imageCount = 0;
    std::vector<DrawGroupImage> images;
    std::vector<std::string> notices;

    // The first image for the direction and zoom, or nullptr.
    const DrawGroupImage* image(std::uint32_t direction, std::uint32_t zoom) const;
};

// Decodes a DGRP body of version 20000, 20001, 20003 or 20004. Fails with ChunkUnreadable when the
// version is another or the images and layers do not fit the body.
Result<DrawGroup> DecodeDrawGroup(std::span<const std::uint8_t> body);

// The direction bit of a quarter turn 0..3.
constexpr std::uint32_t DirectionBit(int quarterTurn) {
    return 1u << (2 * quarterTurn);
}

} // namespace tessilor
