// Feeds arbitrary bytes to the sprite, palette and draw group readers and to the drawing. The
// first byte chooses the reader (SPR2, SPR#, PALT, DGRP), the rest is the chunk body. Every frame
// that decodes is drawn and written back, and must decode to the same planes again; every draw
// group image is drawn over a small sprite. A crash, a read outside memory, a hang, a plane of
// the wrong size or a frame that does not survive its own writer is a finding.

#include "tests/support/sprite_fixtures.h"
#include "viewers/sprite_drawing.h"
#include "viewers/sprites.h"

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace {

using namespace tessilor;

void Finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

// A palette of 200 colours, so that indices past it are met too.
const SpritePalette& SomePalette() {
    static const SpritePalette palette = [] {
        SpritePalette made;
        for (int k = 0; k < 200; ++k)
            made.colours.push_back(
                Rgba{static_cast<std::uint8_t>(k), 0, static_cast<std::uint8_t>(255 - k), 255});
        return made;
    }();
    return palette;
}

void CheckFrame(const SpriteFrame& frame, SpriteKind kind) {
    if (frame.state != FrameState::Decoded) {
        if (!frame.index.empty() || !frame.kind.empty() || !frame.depth.empty())
            Finding("a frame that is not decoded holds planes");
        return;
    }
    const auto pixels = static_cast<std::size_t>(frame.width) * frame.height;
    if (frame.width <= 0 || frame.height <= 0 || frame.width > kLargestFrameSide ||
        frame.height > kLargestFrameSide || pixels > kLargestFramePixels)
        Finding("a decoded frame of absurd size");
    if (frame.index.size() != pixels || frame.kind.size() != pixels ||
        frame.alpha.size() != pixels || frame.depth.size() != (frame.hasDepth() ? pixels : 0))
        Finding("planes that do not match the frame's size");
    for (const SpriteDrawOptions& options :
         {SpriteDrawOptions{}, SpriteDrawOptions{AlphaReading::Raw, true, false}}) {
        const DrawnFrame drawn = DrawSpriteFrame(frame, &SomePalette(), options);
        if (drawn.colour.pixels.size() != pixels)
            Finding("a drawn frame of the wrong size");
    }
    if (kind != SpriteKind::Spr2)
        return;
    auto encoded = EncodeSpr2Frame(frame);
    if (!encoded)
        return; // a row too long for a record: refused, not written
    auto again = DecodeSpr2(LayOutSpr2(0, {encoded.value()}));
    if (!again || again->frames.size() != 1)
        Finding("a written frame does not read back");
    const SpriteFrame& back = again->frames[0];
    if (back.state != FrameState::Decoded || back.index != frame.index || back.kind != frame.kind ||
        back.alpha != frame.alpha || back.depth != frame.depth)
        Finding("a written frame reads back to other planes: " + back.problem);
}

void CheckSprite(const Result<Sprite>& sprite) {
    if (!sprite)
        return;
    for (const SpriteFrame& frame : sprite->frames)
        CheckFrame(frame, sprite->kind);
}

void CheckDrawGroup(std::span<const std::uint8_t> body) {
    auto group = DecodeDrawGroup(body);
    if (!group)
        return;
    static const ArchiveGraphics graphics = [] {
        ArchiveGraphics made;
        made.sprites.push_back(
            {256, 0, 0, "", DecodeSpr2(testing::sprite_fixtures::kSpr2Version1000).value()});
        made.palettes.push_back({1, 0, 0, "", SomePalette()});
        return made;
    }();
    for (const DrawGroupImage& image : group->images) {
        std::vector<std::string> notices;
        SpriteDrawOptions options;
        options.reverseLayers = (image.direction & 1) != 0;
        const Picture picture = DrawDrawGroupImage(graphics, image, options, notices);
        const TileCanvas canvas = CanvasForZoom(image.zoom);
        if (picture.pixels.size() != static_cast<std::size_t>(canvas.width) * canvas.height)
            Finding("a drawn image of the wrong size");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        CheckSprite(DecodeSpr2(body));
        break;
    case 1:
        CheckSprite(DecodeSprHash(body));
        break;
    case 2:
        (void)DecodeSpritePalette(body);
        break;
    default:
        CheckDrawGroup(body);
        break;
    }
    return 0;
}
