/*
 * Turns decoded sprite chunks into pictures and pictures back into frames. ReadArchiveGraphics
 * walks the archive once. It decodes each SPR2, SPR#, PALT and DGRP chunk into ArchiveGraphics, or
 * names it in `refused` with the reason. The lookups on ArchiveGraphics, PaletteForFrame and
 * DrawSpriteFrame feed DrawLayers, which lays a draw group image's layers over a canvas chosen by
 * zoom, with a depth plane when asked. MakeSpriteFrame maps an imported picture onto a palette and
 * the 0..31 alpha levels. Spr2BodyWithFrame lays a sprite body out again with one frame's bytes
 * replaced, and CropToDrawn trims a picture to its pixels of nonzero alpha.
 */
#include "viewers/sprite_drawing.h"

#include "iff/chunk_walk.h"
#include "iff/format_layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <utility>

namespace tessilor {

namespace {

// No sprite, palette or draw group of the game comes near this many bytes.
constexpr std::uint64_t kLargestGraphicsChunk = 16u << 20;

// Version 1001 frames name 0 or the filler word when they mean the chunk's palette.
constexpr std::uint16_t kFillerWord = 0xA3A3;

// Without a palette, an index is drawn as the grey level of the same value. An index past the
// palette's end is drawn opaque black and counted in `outside`.
Rgba ColourOf(const SpritePalette* palette, std::uint8_t index, int& outside) {
    if (palette == nullptr)
        return Rgba{index, index, index, 255};
    if (index >= palette->colours.size()) {
        ++outside;
        return Rgba{0, 0, 0, 255};
    }
    return palette->colours[index];
}

// `top` drawn over `under`, both with straight (not premultiplied) alpha.
Rgba Over(Rgba top, Rgba under) {
    // After these shortcuts, top.alpha lies in 1..254, so `a` below is at least 255 and never 0.
    if (top.alpha == 255 || under.alpha == 0)
        return top;
    if (top.alpha == 0)
        return under;
    // Example: top red 255 at alpha 128 over opaque black gives a = 32640 + 32385 = 65025. Red is
    // then (8323200 + 32512) / 65025 = 128, and alpha is (65025 + 127) / 255 = 255.
    const int a = top.alpha * 255 + under.alpha * (255 - top.alpha); // out alpha, times 255
    auto channel = [&](int t, int u) {
        const int weighted = t * top.alpha * 255 + u * under.alpha * (255 - top.alpha);
        return static_cast<std::uint8_t>((weighted + a / 2) / a);
    };
    return Rgba{channel(top.red, under.red), channel(top.green, under.green),
                channel(top.blue, under.blue), static_cast<std::uint8_t>((a + 127) / 255)};
}

} // namespace

// Under the 0..31 reading a stored level is scaled to 0..255: 16 shows as 16*255/31 = 131 and 31
// shows as 255. Stored values above 31 are clamped to 255.
std::uint8_t ShownAlpha(std::uint8_t stored, AlphaReading reading) {
    if (reading == AlphaReading::Raw)
        return stored;
    return static_cast<std::uint8_t>(std::min(255, stored * 255 / 31));
}

namespace {

// Each stored alpha's shown alpha as a word with only the alpha byte set, for either reading.
constexpr std::array<std::uint32_t, 256> AlphaWords(AlphaReading reading) {
    std::array<std::uint32_t, 256> words{};
    for (int stored = 0; stored < 256; ++stored)
        words[static_cast<std::size_t>(stored)] = std::bit_cast<std::uint32_t>(
            Rgba{0, 0, 0, ShownAlpha(static_cast<std::uint8_t>(stored), reading)});
    return words;
}
// Both tables are built once, at start-up; DrawSpriteFrame picks one by the options' reading.
const std::array<std::uint32_t, 256> kFiveBitAlphaWords = AlphaWords(AlphaReading::FiveBit);
const std::array<std::uint32_t, 256> kRawAlphaWords = AlphaWords(AlphaReading::Raw);

} // namespace

// Gives an empty DrawnFrame for a frame that is not Decoded, or whose kind, alpha or (when
// present) depth plane has a size other than its index plane's.
DrawnFrame DrawSpriteFrame(const SpriteFrame& frame, const SpritePalette* palette,
                           const SpriteDrawOptions& options) {
    DrawnFrame drawn;
    if (frame.state != FrameState::Decoded)
        return drawn;
    const std::size_t pixels = frame.index.size();
    const bool depth = frame.hasDepth();
    if (frame.kind.size() != pixels || frame.alpha.size() != pixels ||
        (depth && frame.depth.size() != pixels))
        return drawn; // planes that do not match are no frame to draw
    // A pixel is its colour's word with its shown alpha's word laid over it: each looked up once
    // for the frame, not once a pixel. The alpha plane already tells the kinds apart (0 where
    // transparent, 255 where opaque, which both readings show as they are), as the depth plane
    // holds 255 where transparent.
    std::array<std::uint32_t, 256> colourWords;
    for (int value = 0; value < 256; ++value) {
        // ColourOf counts out-of-palette indices while the table covers all 256 values. That count
        // is reset below and taken again over the frame's own pixels. Example: a 200-colour
        // palette and index 210 at 3 pixels gives 3.
        Rgba colour = ColourOf(palette, static_cast<std::uint8_t>(value), drawn.outsidePalette);
        colour.alpha = 0;
        colourWords[static_cast<std::size_t>(value)] = std::bit_cast<std::uint32_t>(colour);
    }
    drawn.outsidePalette = 0;
    const std::array<std::uint32_t, 256>& alphaWords =
        options.alpha == AlphaReading::Raw ? kRawAlphaWords : kFiveBitAlphaWords;
    drawn.colour.width = frame.width;
    drawn.colour.height = frame.height;
    drawn.colour.pixels.resize(pixels);
    Rgba* out = drawn.colour.pixels.data();
    const std::uint8_t* index = frame.index.data();
    const std::uint8_t* alpha = frame.alpha.data();
    for (std::size_t at = 0; at < pixels; ++at)
        out[at] = std::bit_cast<Rgba>(colourWords[index[at]] | alphaWords[alpha[at]]);
    // With 256 or more colours no index can fall outside, so the count is skipped.
    if (palette != nullptr && palette->colours.size() < colourWords.size())
        for (std::size_t pixel = 0; pixel < pixels; ++pixel)
            drawn.outsidePalette += index[pixel] >= palette->colours.size() ? 1 : 0;
    if (depth)
        drawn.depth = DepthPicture{frame.width, frame.height, frame.depth};
    // A pixel that is not Transparent but carries the frame's transparent index is made fully
    // transparent. Its depth becomes 255, the value a transparent pixel holds.
    if (options.hideTransparentIndex) {
        const PixelKind* kind = frame.kind.data();
        for (std::size_t pixel = 0; pixel < pixels; ++pixel)
            if (kind[pixel] != PixelKind::Transparent && index[pixel] == frame.transparentIndex) {
                out[pixel].alpha = 0;
                if (depth)
                    drawn.depth->depth[pixel] = 255;
            }
    }
    return drawn;
}

// Among chunks with this ID, an SPR2 wins over any other. Without one, the first matching older
// chunk is given, and nullptr when none matches.
const GraphicsChunk<Sprite>* ArchiveGraphics::sprite(std::uint32_t id) const {
    const GraphicsChunk<Sprite>* older = nullptr;
    for (const auto& chunk : sprites) {
        if (chunk.id != id)
            continue;
        if (chunk.value.kind == SpriteKind::Spr2)
            return &chunk;
        if (older == nullptr)
            older = &chunk;
    }
    return older;
}

// Gives the first palette with the ID, or nullptr; drawGroup below does the same for draw groups.
const GraphicsChunk<SpritePalette>* ArchiveGraphics::palette(std::uint32_t id) const {
    for (const auto& chunk : palettes)
        if (chunk.id == id)
            return &chunk;
    return nullptr;
}

const GraphicsChunk<DrawGroup>* ArchiveGraphics::drawGroup(std::uint32_t id) const {
    for (const auto& chunk : drawGroups)
        if (chunk.id == id)
            return &chunk;
    return nullptr;
}

// When the walk's `tiles` is false, its stop reason is kept in walkStopped. Chunks already walked
// are still decoded.
ArchiveGraphics ReadArchiveGraphics(ArchiveFile& file) {
    ArchiveGraphics graphics;
    const ChunkWalk walk = WalkArchive(file);
    if (!walk.tiles)
        graphics.walkStopped = walk.stop;
    std::vector<std::uint8_t> body;
    for (const WalkedChunk& chunk : walk.chunks) {
        const bool spr2 = chunk.code == ChunkCode("SPR2");
        const bool sprHash = chunk.code == ChunkCode("SPR#");
        const bool palt = chunk.code == ChunkCode("PALT");
        const bool dgrp = chunk.code == ChunkCode("DGRP");
        if (!spr2 && !sprHash && !palt && !dgrp)
            continue;
        const std::string name = chunk.code.text() + " " + std::to_string(chunk.id) + " at " +
                                 std::to_string(chunk.offset);
        // The size is compared with the header size before the subtraction so it cannot wrap, and
        // the body must lie inside the file.
        if (chunk.size < kChunkHeaderSize ||
            !file.contains(chunk.offset + kChunkHeaderSize, chunk.size - kChunkHeaderSize)) {
            graphics.refused.push_back(name + ": the chunk's size does not fit the file");
            continue;
        }
        // Bodies over 16 MiB are refused before any memory is taken for them.
        if (chunk.size - kChunkHeaderSize > kLargestGraphicsChunk) {
            graphics.refused.push_back(name + ": the chunk's " +
                                       std::to_string(chunk.size - kChunkHeaderSize) +
                                       " bytes are more than any sprite, palette or draw group "
                                       "holds");
            continue;
        }
        // One buffer is reused from chunk to chunk; its size here is what is recorded for the
        // chunk.
        body.resize(chunk.size - kChunkHeaderSize);
        if (!file.read(chunk.offset + kChunkHeaderSize, body.size(), body.data())) {
            graphics.refused.push_back(name + ": the chunk cannot be read");
            continue;
        }
        // Files a decoded value with the chunk's ID, offset, body size and label, or the decoder's
        // failure under the chunk's name. It is generic so that one lambda serves sprites,
        // palettes and draw groups.
        auto keep = [&](auto&& decoded, auto& list) {
            if (!decoded) {
                graphics.refused.push_back(name + ": " + decoded.failure().reason);
                return;
            }
            list.push_back(
                {chunk.id, chunk.offset, body.size(), chunk.label, std::move(decoded).value()});
        };
        if (spr2)
            keep(DecodeSpr2(body), graphics.sprites);
        else if (sprHash)
            keep(DecodeSprHash(body), graphics.sprites);
        else if (palt)
            keep(DecodeSpritePalette(body), graphics.palettes);
        else
            keep(DecodeDrawGroup(body), graphics.drawGroups);
    }
    return graphics;
}

// Reads the draw group ID as a little-endian 16-bit word at kObjectBaseGraphic into the record's
// body. Both the record's own size field and the file must reach past that word, or it fails with
// ChunkUnreadable.
Result<std::uint16_t> ReadBaseGraphic(ArchiveFile& file, std::uint64_t objectOffset) {
    const auto size = file.u32be(objectOffset + kChunkSizeField);
    const std::uint64_t end = kChunkHeaderSize + kObjectBaseGraphic + 2;
    if (!size || *size < end || !file.contains(objectOffset, end))
        return Failure{ArchiveError::ChunkUnreadable, "the object record at " +
                                                          std::to_string(objectOffset) +
                                                          " is too short to name its draw group"};
    const auto id = file.u16le(objectOffset + kChunkHeaderSize + kObjectBaseGraphic);
    if (!id)
        return Failure{ArchiveError::ChunkUnreadable,
                       "the object record at " + std::to_string(objectOffset) + " cannot be read"};
    return *id;
}

namespace {

// Only a version 1001 SPR2 frame names its own palette. A value of 0 or the filler word means the
// sprite's palette, as for every other sprite.
std::uint32_t WantedPaletteId(const Sprite& sprite, const SpriteFrame& frame) {
    if (sprite.kind == SpriteKind::Spr2 && sprite.version == 1001 && frame.paletteId != 0 &&
        frame.paletteId != kFillerWord)
        return frame.paletteId;
    return sprite.paletteId;
}

} // namespace

// Makes the same choice as PaletteForFrame but gives only the ID: the wanted palette, else the
// archive's first palette, else nothing.
std::optional<std::uint16_t> PaletteIdForFrame(const ArchiveGraphics& graphics,
                                               const Sprite& sprite, const SpriteFrame& frame) {
    if (const auto* named = graphics.palette(WantedPaletteId(sprite, frame)))
        return named->id;
    if (!graphics.palettes.empty())
        return graphics.palettes.front().id;
    return std::nullopt;
}

const SpritePalette* PaletteForFrame(const ArchiveGraphics& graphics, const Sprite& sprite,
                                     const SpriteFrame& frame, std::string* notice) {
    const std::uint32_t wanted = WantedPaletteId(sprite, frame);
    if (const auto* named = graphics.palette(wanted))
        return &named->value;
    // With no palette at all, DrawSpriteFrame is given nullptr and draws indices as grey levels.
    if (graphics.palettes.empty()) {
        if (notice != nullptr)
            *notice = "the archive holds no palette: colours are drawn as grey levels";
        return nullptr;
    }
    if (notice != nullptr)
        *notice = "palette " + std::to_string(wanted) +
                  " is not in the archive: the first palette, " +
                  std::to_string(graphics.palettes.front().id) + ", is used";
    return &graphics.palettes.front().value;
}

// Zoom 2 doubles every measure of zoom 1, and any zoom other than 1 or 2 quadruples it, so an
// unknown zoom gets the largest canvas.
TileCanvas CanvasForZoom(std::uint32_t zoom) {
    switch (zoom) {
    case 1:
        return {34, 96, 87, 17};
    case 2:
        return {68, 192, 174, 34};
    default:
        return {136, 384, 348, 68};
    }
}

namespace {

// Draws the image's layers; the depth picture is filled only when asked for.
DrawnImage DrawLayers(const ArchiveGraphics& graphics, const DrawGroupImage& image,
                      const SpriteDrawOptions& options, std::vector<std::string>& notices,
                      bool withDepth) {
    // The canvas starts fully transparent and, when depth is wanted, at depth 255 everywhere.
    const TileCanvas canvas = CanvasForZoom(image.zoom);
    DrawnImage drawnImage;
    Picture& picture = drawnImage.colour;
    DepthPicture& depth = drawnImage.depth;
    if (withDepth) {
        depth.width = canvas.width;
        depth.height = canvas.height;
        depth.depth.assign(static_cast<std::size_t>(canvas.width) * canvas.height, 255);
    }
    picture.width = canvas.width;
    picture.height = canvas.height;
    picture.pixels.assign(static_cast<std::size_t>(canvas.width) * canvas.height, Rgba{0, 0, 0, 0});
    std::vector<const DrawGroupLayer*> order;
    for (const DrawGroupLayer& layer : image.layers)
        order.push_back(&layer);
    // Each layer is drawn over the ones before it, in list order unless reverseLayers turns it
    // round.
    if (options.reverseLayers)
        std::reverse(order.begin(), order.end());
    // Keyed by chunk address and frame number, so frames of two chunks that share an ID stay
    // apart. The cache lives for this one image.
    std::map<std::pair<const GraphicsChunk<Sprite>*, std::uint32_t>, DrawnFrame> drawnFrames;
    for (const DrawGroupLayer* layer : order) {
        const auto* chunk = graphics.sprite(layer->spriteId);
        if (chunk == nullptr) {
            notices.push_back("a layer names sprite " + std::to_string(layer->spriteId) +
                              ", which the archive lacks");
            continue;
        }
        if (layer->frame >= chunk->value.frames.size()) {
            notices.push_back("a layer names frame " + std::to_string(layer->frame) +
                              " of sprite " + std::to_string(layer->spriteId) + ", which has " +
                              std::to_string(chunk->value.frames.size()));
            continue;
        }
        // A frame named by many layers is drawn once.
        const auto key = std::make_pair(chunk, layer->frame);
        auto found = drawnFrames.find(key);
        if (found == drawnFrames.end()) {
            const SpriteFrame& frame = chunk->value.frames[layer->frame];
            std::string notice;
            const SpritePalette* palette = PaletteForFrame(graphics, chunk->value, frame, &notice);
            if (!notice.empty())
                notices.push_back(notice);
            DrawnFrame drawnFrame = DrawSpriteFrame(frame, palette, options);
            // Without depth, the frame's depth copy is dropped before it is cached.
            if (!withDepth)
                drawnFrame.depth.reset();
            found = drawnFrames.emplace(key, std::move(drawnFrame)).first;
        }
        const Picture& drawn = found->second.colour;
        // A frame without a depth plane leaves this null, and its drawn pixels then write depth 0.
        const DepthPicture* frameDepth = found->second.depth && !found->second.depth->depth.empty()
                                             ? &*found->second.depth
                                             : nullptr;
        const bool mirrored = (layer->flags & kLayerMirrored) != 0;
        // 64-bit: offsets are whole 32-bit numbers in the newer versions. Only the part of the
        // frame inside the canvas is visited.
        const std::int64_t left = std::int64_t{canvas.centre} + layer->x;
        const std::int64_t top = std::int64_t{canvas.baseline} + layer->y - drawn.height;
        const std::int64_t firstRow = std::max<std::int64_t>(0, -top);
        const std::int64_t endRow = std::min<std::int64_t>(drawn.height, canvas.height - top);
        const std::int64_t firstColumn = std::max<std::int64_t>(0, -left);
        const std::int64_t endColumn = std::min<std::int64_t>(drawn.width, canvas.width - left);
        for (std::int64_t row = firstRow; row < endRow; ++row) {
            const std::int64_t y = top + row;
            for (std::int64_t column = firstColumn; column < endColumn; ++column) {
                const std::int64_t x = left + column;
                // A mirrored layer reads each row from its right end, flipping the frame left to
                // right where it stands.
                const std::int64_t source = mirrored ? drawn.width - 1 - column : column;
                const std::size_t at = static_cast<std::size_t>(y * canvas.width + x);
                const Rgba& pixel = drawn.at(static_cast<int>(source), static_cast<int>(row));
                picture.pixels[at] = Over(pixel, picture.pixels[at]);
                // Any pixel with nonzero alpha replaces the depth below it. There is no depth
                // comparison, so the layer drawn later wins.
                if (withDepth && pixel.alpha != 0)
                    depth.depth[at] =
                        frameDepth == nullptr
                            ? 0
                            : frameDepth->depth[static_cast<std::size_t>(row) *
                                                    static_cast<std::size_t>(frameDepth->width) +
                                                static_cast<std::size_t>(source)];
            }
        }
    }
    return drawnImage;
}

// The stored alpha (0..31) that shows as `alpha` under the 0..31 reading: the smallest level
// whose shown alpha is at least it, so that a picture exported and imported keeps its levels.
std::uint8_t StoredAlpha(std::uint8_t alpha) {
    // Example: alpha 131 gives (4061 + 254) / 255 = 16, which ShownAlpha shows as 131 again; alpha
    // 1 gives 1, shown as 8.
    return static_cast<std::uint8_t>((alpha * 31 + 254) / 255);
}

} // namespace

// Draws colour only: no depth plane is filled, and each frame's depth is dropped.
Picture DrawDrawGroupImage(const ArchiveGraphics& graphics, const DrawGroupImage& image,
                           const SpriteDrawOptions& options, std::vector<std::string>& notices) {
    return DrawLayers(graphics, image, options, notices, false).colour;
}

DrawnImage DrawDrawGroupImageWithDepth(const ArchiveGraphics& graphics, const DrawGroupImage& image,
                                       const SpriteDrawOptions& options,
                                       std::vector<std::string>& notices) {
    return DrawLayers(graphics, image, options, notices, true);
}

// Keeps the old frame's palette ID and position, and the low byte of its transparent index when
// the old frame was Decoded or Empty. Pixels of alpha 0 stay Transparent at that index. Every
// other pixel takes its nearest palette colour, and changedColours counts those whose red, green
// or blue differ. Alpha 255 makes an Opaque pixel; any other alpha makes a Translucent one at
// StoredAlpha.
MadeSpriteFrame MakeSpriteFrame(const SpriteFrame& old, const Picture& picture,
                                const SpritePalette& palette, const std::optional<Picture>& depth) {
    MadeSpriteFrame made;
    SpriteFrame& frame = made.frame;
    frame.width = picture.width;
    frame.height = picture.height;
    frame.paletteId = old.paletteId;
    frame.transparentIndex = old.state == FrameState::Decoded || old.state == FrameState::Empty
                                 ? static_cast<std::uint16_t>(old.transparentIndex & 0xFF)
                                 : 0;
    frame.x = old.x;
    frame.y = old.y;
    frame.state = FrameState::Decoded;
    const std::size_t pixels = picture.pixels.size();
    frame.index.assign(pixels, static_cast<std::uint8_t>(frame.transparentIndex));
    frame.kind.assign(pixels, PixelKind::Transparent);
    frame.alpha.assign(pixels, 0);
    bool translucent = false;
    NearestInPalette nearest(palette.colours);
    for (std::size_t at = 0; at < pixels; ++at) {
        const Rgba& pixel = picture.pixels[at];
        if (pixel.alpha == 0)
            continue;
        const std::uint32_t index = nearest.indexOf(pixel);
        const Rgba& chosen = palette.colours[index];
        if (chosen.red != pixel.red || chosen.green != pixel.green || chosen.blue != pixel.blue)
            ++made.changedColours;
        frame.index[at] = static_cast<std::uint8_t>(index);
        if (pixel.alpha == 255) {
            frame.kind[at] = PixelKind::Opaque;
            frame.alpha[at] = 255;
        } else {
            frame.kind[at] = PixelKind::Translucent;
            frame.alpha[at] = StoredAlpha(pixel.alpha);
            translucent = true;
        }
    }
    // The old depth is reused only from a Decoded frame of the same width and height, since it is
    // read at the same positions.
    const bool oldDepth = old.state == FrameState::Decoded && old.hasDepth() &&
                          old.width == frame.width && old.height == frame.height;
    // A depth plane is written when a depth picture is given, the old frame had one, or any pixel
    // is translucent. Translucency also sets the alpha flag.
    const bool withDepth = depth.has_value() || old.hasDepth() || translucent;
    frame.flags = translucent ? kFrameColour | kFrameDepth | kFrameAlpha
                              : (withDepth ? kFrameColour | kFrameDepth : kFrameColour);
    if (withDepth) {
        frame.depth.assign(pixels, 255);
        made.depthFrom = depth ? "picture" : (oldDepth ? "old" : "flat");
        for (std::size_t at = 0; at < pixels; ++at) {
            if (frame.kind[at] == PixelKind::Transparent)
                continue;
            // Depth comes from the depth picture's red channel at the same position, so that
            // picture must hold as many pixels. Otherwise it is the old depth, else 0, while
            // transparent pixels keep 255.
            frame.depth[at] = depth ? depth->pixels[at].red : (oldDepth ? old.depth[at] : 0);
        }
    }
    return made;
}

// Copies every frame but `index` from `body` at its recorded offset and size, puts `frameBytes` in
// place of `index`, and has LayOutSpr2 build the body with the sprite's palette ID.
Result<std::vector<std::uint8_t>> Spr2BodyWithFrame(const Sprite& sprite,
                                                    std::span<const std::uint8_t> body,
                                                    std::size_t index,
                                                    const std::vector<std::uint8_t>& frameBytes) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t k = 0; k < sprite.frames.size(); ++k) {
        if (k == index) {
            frames.push_back(frameBytes);
            continue;
        }
        const SpriteFrame& kept = sprite.frames[k];
        // The offset is compared first, so the subtraction cannot wrap.
        if (kept.offset > body.size() || kept.size > body.size() - kept.offset)
            return Failure{ArchiveError::ChunkUnreadable,
                           "frame " + std::to_string(k) + " lies outside the sprite's bytes"};
        const auto first = body.begin() + static_cast<std::ptrdiff_t>(kept.offset);
        frames.emplace_back(first, first + static_cast<std::ptrdiff_t>(kept.size));
    }
    return LayOutSpr2(sprite.paletteId, frames);
}

// Finds the bounding box of nonzero alpha and copies it out. Example: visible pixels only at (2,5)
// and (4,6) give a 3×2 picture. A picture with none gives a default-constructed Picture.
Picture CropToDrawn(const Picture& picture) {
    int left = picture.width, right = -1, top = picture.height, bottom = -1;
    for (int row = 0; row < picture.height; ++row)
        for (int column = 0; column < picture.width; ++column)
            if (picture.at(column, row).alpha != 0) {
                left = std::min(left, column);
                right = std::max(right, column);
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            }
    Picture cropped;
    if (right < 0)
        return cropped;
    cropped.width = right - left + 1;
    cropped.height = bottom - top + 1;
    cropped.pixels.reserve(static_cast<std::size_t>(cropped.width) * cropped.height);
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            cropped.pixels.push_back(picture.at(column, row));
    return cropped;
}

} // namespace tessilor
