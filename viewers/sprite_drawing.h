#pragma once
// Drawing sprites: a decoded frame becomes an RGBA picture and a depth picture, and an image of a
// draw group (one direction at one zoom) becomes one picture of its layers placed in the tile's
// canvas. The archive's sprites, palettes and draw groups are gathered by walking its chunks.
//
// Where readers of the game's files disagree, the default is the reading that draws the game's own
// objects right, and the other is an option: stored alpha is 0..31 (shown as alpha * 255 / 31,
// rounded down), a literal pixel of the transparent index is drawn, and the layers of an image are
// drawn in stored order, the last on top.

#include "iff/archive_file.h"
#include "viewers/sprites.h"
#include "viewers/thumbnail_picture.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessilor {

enum class AlphaReading {
    FiveBit, // stored 0..31, shown as alpha * 255 / 31 rounded down (above 31: 255)
    Raw,     // the stored byte as it is
};

struct SpriteDrawOptions {
    AlphaReading alpha = AlphaReading::FiveBit;
    bool hideTransparentIndex = false; // literal pixels of the transparent index drawn invisible
    bool reverseLayers = false;        // a draw group's last layer drawn first
};

// The alpha a translucent pixel's stored byte is shown with.
std::uint8_t ShownAlpha(std::uint8_t stored, AlphaReading reading);

// One byte per pixel, rows from the top: 0 nearest, 255 farthest or empty.
struct DepthPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> depth;
};

struct DrawnFrame {
    Picture colour;
    std::optional<DepthPicture> depth; // for frames with a depth channel
    int outsidePalette = 0;            // pixels whose index the palette lacks, drawn black
};

// Draws a decoded frame with the palette (grey levels by index when there is none). Its planes are
// taken as SpriteFrame describes them: alpha 0 and depth 255 where transparent, alpha 255 where
// opaque. A frame that is not decoded, or whose planes do not match, draws as an empty picture.
DrawnFrame DrawSpriteFrame(const SpriteFrame& frame, const SpritePalette* palette,
                           const SpriteDrawOptions& options);

// --- An archive's graphics -----------------------------------------------------------------

template <class T> struct GraphicsChunk {
    std::uint16_t id = 0;
    std::uint64_t offset = 0;   // the chunk header's file offset
    std::uint64_t bodySize = 0; // the bytes after the header
    std::string label;
    T value;
};

struct ArchiveGraphics {
    std::vector<GraphicsChunk<Sprite>> sprites; // SPR2 and SPR#, in file order
    std::vector<GraphicsChunk<SpritePalette>> palettes;
    std::vector<GraphicsChunk<DrawGroup>> drawGroups;
    // One sentence per chunk that was refused, and why.
    std::vector<std::string> refused;
    // Where and why the walk of the chunks stopped before the end of the file (a file cut short,
    // a chunk whose size does not fit): the chunks after it were not looked at. Empty when the
    // chunks run back to back to the end.
    std::string walkStopped;

    // The SPR2 chunk of the ID, else the SPR# chunk of it; nullptr when there is neither.
    const GraphicsChunk<Sprite>* sprite(std::uint32_t id) const;
    const GraphicsChunk<SpritePalette>* palette(std::uint32_t id) const;
    const GraphicsChunk<DrawGroup>* drawGroup(std::uint32_t id) const;
};

// Walks the archive's chunks and decodes every SPR2, SPR#, PALT and DGRP chunk.
ArchiveGraphics ReadArchiveGraphics(ArchiveFile& file);

// The object record's (OBJD's) base graphic: the ID of the draw group that shows its first graphic
// state, a little-endian word at this data offset.
inline constexpr std::uint64_t kObjectBaseGraphic = 6;

// The ID of the draw group that shows the object whose OBJD chunk begins at `objectOffset`: its
// base graphic. Fails when the record cannot hold it.
Result<std::uint16_t> ReadBaseGraphic(ArchiveFile& file, std::uint64_t objectOffset);

// The palette a frame is drawn with: the chunk's palette (for a version 1001 SPR2 the frame's own,
// unless it is 0 or filler), else the archive's first, which `notice` then says. nullptr when the
// archive holds no palette.
const SpritePalette* PaletteForFrame(const ArchiveGraphics& graphics, const Sprite& sprite,
                                     const SpriteFrame& frame, std::string* notice);
// The palette's chunk ID that PaletteForFrame takes.
std::optional<std::uint16_t> PaletteIdForFrame(const ArchiveGraphics& graphics,
                                               const Sprite& sprite, const SpriteFrame& frame);

// The per-tile canvas of a zoom (1 far, 2 medium, 3 near): its size, the baseline and the centre.
struct TileCanvas {
    int width = 0;
    int height = 0;
    int baseline = 0;
    int centre = 0;
};
TileCanvas CanvasForZoom(std::uint32_t zoom);

// Draws the layers of one draw group image in the tile's canvas: each frame's lower-left corner at
// the layer's offset from the centre and baseline, mirrored where flagged, over the ones drawn
// before it. Layers naming no sprite or frame are left out, and `notices` says so.
Picture DrawDrawGroupImage(const ArchiveGraphics& graphics, const DrawGroupImage& image,
                           const SpriteDrawOptions& options, std::vector<std::string>& notices);

// The part of a picture inside the smallest rectangle that holds every pixel not wholly
// transparent; an empty picture when there is none.
Picture CropToDrawn(const Picture& picture);
// The same image with its depth picture, of the canvas's size: each drawn pixel takes the depth of
// the frame's pixel (0 for a frame without depth), the canvas 255 where nothing was drawn.
struct DrawnImage {
    Picture colour;
    DepthPicture depth;
};
DrawnImage DrawDrawGroupImageWithDepth(const ArchiveGraphics& graphics, const DrawGroupImage& image,
                                       const SpriteDrawOptions& options,
                                       std::vector<std::string>& notices);

// --- A picture made a frame ----------------------------------------------------------------

struct MadeSpriteFrame {
    SpriteFrame frame;
    int changedColours = 0; // pixels whose colour the palette lacks, given the nearest entry
    const char* depthFrom = "none"; // "picture", "old", "flat" or "none"
};

// The picture made a frame in the place of `old`: its header fields but the size, colours mapped
// to the palette (exact where present, else the nearest), alpha to 32 levels, depth from the depth
// picture's red channel, else the old frame's depth where the size matches, else 0 throughout.
// The palette must hold at least one colour; the depth picture, when given, the picture's size.
MadeSpriteFrame MakeSpriteFrame(const SpriteFrame& old, const Picture& picture,
                                const SpritePalette& palette, const std::optional<Picture>& depth);

// The body of the SPR2 chunk `body` (decoded as `sprite`, version 1000) with frame `index`'s bytes
// replaced by `frameBytes`; the other frames keep their bytes exactly. Fails with ChunkUnreadable
// when a frame's bytes lie outside the body given, which then is not the one decoded.
Result<std::vector<std::uint8_t>> Spr2BodyWithFrame(const Sprite& sprite,
                                                    std::span<const std::uint8_t> body,
                                                    std::size_t index,
                                                    const std::vector<std::uint8_t>& frameBytes);

} // namespace tessilor
