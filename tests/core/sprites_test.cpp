/*
 * Tests decoding SPR2 and SPR# sprite chunks into frames of per-pixel planes: kind, palette index,
 * alpha, and depth when flagged. It also covers palettes and draw groups, drawing frames to RGBA,
 * encoding frames back to SPR2, and drawing a draw group image out of an archive. Cases start from
 * the byte fixtures in sprite_fixtures and use Changed to patch a few bytes and reach each rule. A
 * fault inside one frame leaves the chunk decoded and marks that frame Invalid, Dead or Empty,
 * whereas a fault in the chunk's own tables fails the whole decode with ChunkUnreadable.
 */
#include "viewers/sprite_drawing.h"
#include "viewers/sprites.h"

#include "tests/support/archive_builder.h"
#include "tests/support/sprite_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

using namespace tessilor::testing::sprite_fixtures;

// The two SPR# fixtures differ only in byte order and must decode to the same pixels.
Bytes SprHash(bool big) {
    return big ? kSprHashBigEndian : kSprHashLittleEndian;
}

constexpr std::uint8_t T = 0; // transparent, in the expected index rows below

// Holds the expected planes of one frame row, one value per column. An empty depth skips the depth
// check.
struct PixelRow {
    std::vector<PixelKind> kind;
    std::vector<std::uint8_t> index;
    std::vector<std::uint8_t> alpha;
    std::vector<std::uint8_t> depth; // empty for frames without depth
};

struct SpriteFixture {
    const char* name;
    Bytes body;
    bool sprHash;
    int width, height;
    std::uint32_t flags;
    std::vector<PixelRow> rows;
};

constexpr auto O = PixelKind::Opaque;
constexpr auto L = PixelKind::Translucent;
constexpr auto X = PixelKind::Transparent;

// The flags-7 SPR2 rows carry depth, while the other fixtures use flags 1 and carry none. The
// first test ties hasDepth to flags != 1.
std::vector<SpriteFixture> SpriteFixtures() {
    const PixelRow spr2Row0{{O, L, X}, {1, 2, 3}, {255, 16, 0}, {16, 32, 255}};
    const PixelRow spr2Row1{{X, X, X}, {3, 3, 3}, {0, 0, 0}, {255, 255, 255}};
    const std::vector<PixelRow> sprHash{{{O, O, O, X}, {1, 2, 3, T}, {255, 255, 255, 0}, {}},
                                        {{O, O, O, O}, {2, 2, 2, 2}, {255, 255, 255, 255}, {}}};
    return {
        {"Spr2Version1000", kSpr2Version1000, false, 3, 2, 7, {spr2Row0, spr2Row1}},
        {"Spr2Version1001",
         kSpr2Version1001,
         false,
         3,
         1,
         1,
         {{{O, O, O}, {1, 2, 1}, {255, 255, 255}, {}}}},
        {"SprHashLittleEndian", SprHash(false), true, 4, 2, 1, sprHash},
        {"SprHashBigEndian", SprHash(true), true, 4, 2, 1, sprHash},
    };
}

// Walks the frame's own width and height and reads through frame.at. So rows needs one PixelRow
// per frame row, each with one value per column.
void ExpectPlanes(const SpriteFrame& frame, const std::vector<PixelRow>& rows) {
    for (int row = 0; row < frame.height; ++row)
        for (int column = 0; column < frame.width; ++column) {
            const std::size_t at = frame.at(column, row);
            const PixelRow& expected = rows[static_cast<std::size_t>(row)];
            const auto c = static_cast<std::size_t>(column);
            SCOPED_TRACE("pixel (" + std::to_string(column) + ", " + std::to_string(row) + ")");
            EXPECT_EQ(frame.kind[at], expected.kind[c]);
            EXPECT_EQ(frame.index[at], expected.index[c]);
            EXPECT_EQ(frame.alpha[at], expected.alpha[c]);
            if (!expected.depth.empty()) {
                EXPECT_EQ(frame.depth[at], expected.depth[c]);
            }
        }
}

Result<Sprite> Decode(const SpriteFixture& fixture) {
    return fixture.sprHash ? DecodeSprHash(fixture.body) : DecodeSpr2(fixture.body);
}

// Taking bytes by value leaves the shared fixture intact. The values are written one after
// another, starting at offset at.
Bytes Changed(Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
    for (const std::uint8_t value : values)
        bytes[at++] = value;
    return bytes;
}

} // namespace

TEST(SpritesTest, EveryFixtureDecodesToItsStatedPixels) {
    for (const SpriteFixture& fixture : SpriteFixtures()) {
        SCOPED_TRACE(fixture.name);
        auto sprite = Decode(fixture);
        ASSERT_TRUE(sprite.ok()) << sprite.failure().reason;
        EXPECT_EQ(sprite->paletteId, 1u);
        ASSERT_EQ(sprite->frames.size(), 1u);
        const SpriteFrame& frame = sprite->frames[0];
        ASSERT_EQ(frame.state, FrameState::Decoded) << frame.problem;
        EXPECT_TRUE(frame.problem.empty()) << frame.problem;
        EXPECT_EQ(frame.width, fixture.width);
        EXPECT_EQ(frame.height, fixture.height);
        EXPECT_EQ(frame.flags, fixture.flags);
        EXPECT_EQ(frame.hasDepth(), fixture.flags != 1);
        ExpectPlanes(frame, fixture.rows);
    }
    // Besides matching pixels, the big-endian SPR# must report its byte order.
    auto big = DecodeSprHash(SprHash(true));
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(big->order, ByteOrder::Big);
}

TEST(SpritesTest, FramesThatBreakTheRunRulesAreRefusedWithAReason) {
    struct Case {
        const char* name;
        Bytes body;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"pixel past the width", Changed(kSpr2Version1000, 16, {0x02, 0x00}), "width"},
        {"rows past the height", Changed(kSpr2Version1000, 46, {0x02, 0x80}), "height"},
        {"odd row length", Changed(kSpr2Version1000, 32, {0x0F, 0x00}), "odd"},
        {"alpha pixels without the alpha flag", Changed(kSpr2Version1000, 20, {0x03}), "alpha"},
        {"depth pixels without the depth flag", Changed(kSpr2Version1000, 20, {0x01}), "depth"},
        {"flags 5", Changed(kSpr2Version1000, 20, {0x05}), "flags"},
        {"transparent index 256", Changed(kSpr2Version1000, 26, {0x00, 0x01}), "transparent"},
        {"row command 2", Changed(kSpr2Version1000, 46, {0x01, 0x40}), "row command"},
        {"pixel command 4", Changed(kSpr2Version1000, 34, {0x01, 0x80}), "pixel command"},
        {"row record past the frame", Changed(kSpr2Version1000, 32, {0x40, 0x00}), "runs past"},
    };
    // Each patch keeps the chunk decodable, so only the frame is refused. Its state is Invalid,
    // its problem text contains the case's keyword, and no index plane is kept.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto sprite = DecodeSpr2(each.body);
        ASSERT_TRUE(sprite.ok());
        const SpriteFrame& frame = sprite->frames.at(0);
        EXPECT_EQ(frame.state, FrameState::Invalid);
        EXPECT_NE(frame.problem.find(each.reason), std::string::npos) << frame.problem;
        EXPECT_TRUE(frame.index.empty());
    }
}

TEST(SpritesTest, AbsurdEmptyAndUnendedFramesAreBoundedNotAllocated) {
    // A frame the decoder finds absurd is Dead and has no index plane. Patching zeros at the same
    // offset gives Empty instead.
    auto dead = DecodeSpr2(Changed(kSpr2Version1000, 16, {0xA3, 0xA3, 0xA3, 0xA3}));
    ASSERT_TRUE(dead.ok());
    EXPECT_EQ(dead->frames[0].state, FrameState::Dead);
    EXPECT_TRUE(dead->frames[0].index.empty());

    auto empty = DecodeSpr2(Changed(kSpr2Version1000, 16, {0x00, 0x00}));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->frames[0].state, FrameState::Empty);

    // Without its end marker the frame is drawn and the lack is told.
    Bytes unended(kSpr2Version1000.begin(), kSpr2Version1000.end() - 2);
    auto cut = DecodeSpr2(unended);
    ASSERT_TRUE(cut.ok());
    EXPECT_EQ(cut->frames[0].state, FrameState::Decoded);
    EXPECT_NE(cut->frames[0].problem.find("end marker"), std::string::npos);

    // Twenty offsets naming one frame of 1024x1024: the frames past the sprite's budget of pixels
    // are not decoded.
    Bytes repeated;
    // Three little-endian header words are written, with version 1000 first and the frame count 20
    // second. They are followed by 20 offsets of 92, which is 12 + 4 * 20, the first byte after
    // the header and offset table. So every frame starts at the one appended frame.
    PutLe32(repeated, 1000);
    PutLe32(repeated, 20);
    PutLe32(repeated, 1);
    for (int i = 0; i < 20; ++i)
        PutLe32(repeated, 12 + 4 * 20);
    const Bytes large{0x00, 0x04, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0};
    repeated.insert(repeated.end(), large.begin(), large.end());
    auto budget = DecodeSpr2(repeated);
    ASSERT_TRUE(budget.ok());
    ASSERT_EQ(budget->frames.size(), 20u);
    // The budget is counted in whole frames of 1024 * 1024 pixels. Frames before that count are
    // Decoded, and the rest are Dead.
    const auto decodedFrames = static_cast<std::uint64_t>(kLargestSpritePixels / (1024 * 1024));
    for (std::size_t i = 0; i < budget->frames.size(); ++i)
        EXPECT_EQ(budget->frames[i].state,
                  i < decodedFrames ? FrameState::Decoded : FrameState::Dead);

    // A version 1001 record whose size runs past the body is refused, nothing after it is read.
    auto overlong = DecodeSpr2(Changed(kSpr2Version1001, 16, {0xFF, 0xFF}));
    ASSERT_TRUE(overlong.ok());
    ASSERT_EQ(overlong->frames.size(), 1u);
    EXPECT_EQ(overlong->frames[0].state, FrameState::Invalid);
}

TEST(SpritesTest, ChunksWhoseTablesDoNotFitAreRefused) {
    struct Case {
        const char* name;
        Bytes body;
        bool sprHash;
    };
    // Each case breaks a chunk-level table, so decoding fails outright with ChunkUnreadable and a
    // reason. The 10-byte cut is shorter than the header.
    const std::vector<Case> cases{
        {"frame count past the body", Changed(kSpr2Version1000, 4, {0xFF, 0xFF, 0xFF, 0x7F}),
         false},
        {"offset outside the body", Changed(kSpr2Version1000, 12, {0x40}), false},
        {"unknown version", Changed(kSpr2Version1000, 0, {0xE7}), false},
        {"shorter than the header", Bytes(kSpr2Version1000.begin(), kSpr2Version1000.begin() + 10),
         false},
        {"SPR# version 506", Changed(SprHash(false), 0, {0xFA}), true},
        {"SPR# frame count past the body", Changed(SprHash(false), 4, {0x00, 0x01}), true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto sprite = each.sprHash ? DecodeSprHash(each.body) : DecodeSpr2(each.body);
        ASSERT_FALSE(sprite.ok());
        EXPECT_EQ(sprite.error(), ArchiveError::ChunkUnreadable);
        EXPECT_FALSE(sprite.failure().reason.empty());
    }
}

TEST(SpritesTest, PaletteAndDrawGroupFixturesDecodeToTheirStatedValues) {
    // The palette fixture has version 1 and four colours, each with alpha 255. Each of the three
    // patches at byte 4 makes it unreadable.
    auto palette = DecodeSpritePalette(kPalette);
    ASSERT_TRUE(palette.ok()) << palette.failure().reason;
    EXPECT_EQ(palette->version, 1u);
    const std::vector<Rgba> colours{
        {0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {255, 0, 255, 255}};
    EXPECT_EQ(palette->colours, colours);
    EXPECT_FALSE(DecodeSpritePalette(Changed(kPalette, 4, {0x00})).ok());
    EXPECT_FALSE(DecodeSpritePalette(Changed(kPalette, 4, {0x05})).ok());
    EXPECT_FALSE(DecodeSpritePalette(Changed(kPalette, 4, {0x01, 0x01})).ok());

    // Draw group versions 20004 and 20000 must give the same single image with one layer.
    for (const Bytes& body : {kDrawGroup20004, kDrawGroup20000}) {
        auto group = DecodeDrawGroup(body);
        ASSERT_TRUE(group.ok()) << group.failure().reason;
        ASSERT_EQ(group->images.size(), 1u);
        const DrawGroupImage* image = group->image(16, 3);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->layers.size(), 1u);
        const DrawGroupLayer& layer = image->layers[0];
        EXPECT_EQ(layer.spriteId, 256u);
        EXPECT_EQ(layer.frame, 2u);
        EXPECT_EQ(layer.x, -10);
        EXPECT_EQ(layer.y, -100);
        EXPECT_EQ(layer.flags, kLayerMirrored);
        EXPECT_EQ(layer.objectZ, 0.0f);
        // A real group has twelve images: fewer are read and told.
        EXPECT_EQ(group->notices.size(), 1u);
    }
    // Layers or images past the body, and a version never seen, are refused.
    EXPECT_FALSE(DecodeDrawGroup(Changed(kDrawGroup20004, 14, {0x02})).ok());
    EXPECT_FALSE(DecodeDrawGroup(Changed(kDrawGroup20004, 2, {0x09})).ok());
    EXPECT_FALSE(DecodeDrawGroup(Changed(kDrawGroup20000, 0, {0x22})).ok());
}

TEST(SpritesTest, FramesAreDrawnWithTheRecommendedReadingsAndTheOthersOnRequest) {
    auto sprite = DecodeSpr2(kSpr2Version1000);
    auto palette = DecodeSpritePalette(kPalette);
    ASSERT_TRUE(sprite.ok() && palette.ok());
    const SpriteFrame& frame = sprite->frames[0];

    // With default options, index 1 is red and index 2 green, with 5-bit alpha 16 shown as 131,
    // and transparent pixels get alpha 0. Depth comes back with transparent pixels at 255.
    const DrawnFrame drawn = DrawSpriteFrame(frame, &palette.value(), {});
    EXPECT_EQ(drawn.colour.at(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(drawn.colour.at(1, 0), (Rgba{0, 255, 0, 131})); // 16 * 255 / 31, rounded down
    EXPECT_EQ(drawn.colour.at(2, 0).alpha, 0);
    EXPECT_EQ(drawn.colour.at(1, 1).alpha, 0);
    ASSERT_TRUE(drawn.depth.has_value());
    EXPECT_EQ(drawn.depth->depth, (std::vector<std::uint8_t>{16, 32, 255, 255, 255, 255}));

    SpriteDrawOptions raw;
    raw.alpha = AlphaReading::Raw;
    // Raw keeps the stored 16, while FiveBit scales 31 to 255 and caps 200 at 255.
    EXPECT_EQ(DrawSpriteFrame(frame, &palette.value(), raw).colour.at(1, 0).alpha, 16);
    EXPECT_EQ(ShownAlpha(31, AlphaReading::FiveBit), 255);
    EXPECT_EQ(ShownAlpha(200, AlphaReading::FiveBit), 255);

    // A literal pixel of the transparent index: drawn by default, hidden on request.
    SpriteFrame literal = frame;
    // Index 3 is the transparent index, so setting it on an opaque pixel makes a literal pixel. It
    // is drawn in palette colour 3 unless hideTransparentIndex is set, and hiding it also moves
    // its depth to 255.
    literal.index[0] = 3;
    EXPECT_EQ(DrawSpriteFrame(literal, &palette.value(), {}).colour.at(0, 0),
              (Rgba{255, 0, 255, 255}));
    SpriteDrawOptions hide;
    hide.hideTransparentIndex = true;
    const DrawnFrame hidden = DrawSpriteFrame(literal, &palette.value(), hide);
    EXPECT_EQ(hidden.colour.at(0, 0).alpha, 0);
    EXPECT_EQ(hidden.depth->depth[0], 255);

    // Opaque pixels without a stored depth in a frame with depth are at depth 0.
    auto opaque = DecodeSpr2(Changed(kSpr2Version1001, 24, {0x03}));
    ASSERT_TRUE(opaque.ok());
    const DrawnFrame flat = DrawSpriteFrame(opaque->frames[0], &palette.value(), {});
    ASSERT_TRUE(flat.depth.has_value());
    EXPECT_EQ(flat.depth->depth, (std::vector<std::uint8_t>{0, 0, 0}));
    // Indices the palette lacks are drawn black and counted.
    SpriteFrame outside = frame;
    // Index 9 is past the four-colour palette, so outsidePalette counts that one pixel.
    outside.index[0] = 9;
    EXPECT_EQ(DrawSpriteFrame(outside, &palette.value(), {}).outsidePalette, 1);
}

TEST(SpritesTest, EncodedFramesDecodeToTheSamePlanes) {
    // Only the SPR2 fixtures are gathered, since EncodeSpr2Frame writes SPR2 frames.
    std::vector<SpriteFrame> frames;
    for (const SpriteFixture& fixture : SpriteFixtures())
        if (!fixture.sprHash)
            frames.push_back(Decode(fixture)->frames[0]);
    // A frame of every run kind, rows left empty between and after, and runs split by kind.
    SpriteFrame mixed;
    // mixed is 5x4 with flags 7. Row 0 is O O L L O, rows 1 and 3 are all transparent, and row 2
    // is L O X O X. Transparent pixels hold index 0 and depth 255.
    mixed.width = 5;
    mixed.height = 4;
    mixed.flags = 7;
    mixed.transparentIndex = 0;
    mixed.state = FrameState::Decoded;
    mixed.index = {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 6, 7, 0, 8, 0, 0, 0, 0, 0, 0};
    mixed.kind = {O, O, L, L, O, X, X, X, X, X, L, O, X, O, X, X, X, X, X, X};
    mixed.alpha = {255, 255, 3, 31, 255, 0, 0, 0, 0, 0, 7, 255, 0, 255, 0, 0, 0, 0, 0, 0};
    mixed.depth = {0, 9, 5,   6,  0,   255, 255, 255, 255, 255,
                   1, 0, 255, 40, 255, 255, 255, 255, 255, 255};
    frames.push_back(mixed);

    std::vector<Bytes> encoded;
    for (const SpriteFrame& frame : frames) {
        auto bytes = EncodeSpr2Frame(frame);
        ASSERT_TRUE(bytes.ok()) << bytes.failure().reason;
        encoded.push_back(bytes.value());
    }
    // Frame A as the writer lays it out: the trailing transparent pixel is left unwritten.
    const Bytes frameA{0x03, 0x00, 0x02, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x20, 0x10, 0x01,
                       0x01, 0x40, 0x20, 0x02, 0x10, 0xB0, 0x01, 0x80, 0x00, 0xA0};
    // Only the first encoding is checked byte for byte. The rest are checked by decoding them
    // back.
    EXPECT_EQ(encoded[0], frameA);

    // LayOutSpr2 wraps the encoded frames into one SPR2 body, and decoding it must restore every
    // plane of every frame.
    auto again = DecodeSpr2(LayOutSpr2(1, encoded));
    ASSERT_TRUE(again.ok()) << again.failure().reason;
    ASSERT_EQ(again->frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const SpriteFrame& back = again->frames[i];
        ASSERT_EQ(back.state, FrameState::Decoded) << back.problem;
        EXPECT_EQ(back.index, frames[i].index);
        EXPECT_EQ(back.kind, frames[i].kind);
        EXPECT_EQ(back.alpha, frames[i].alpha);
        EXPECT_EQ(back.depth, frames[i].depth);
    }

    // A translucent pixel in a frame without alpha cannot be written.
    SpriteFrame noAlpha = mixed;
    // Flags 3 drops alpha while mixed still holds L pixels, so encoding is refused.
    noAlpha.flags = 3;
    EXPECT_FALSE(EncodeSpr2Frame(noAlpha).ok());
}

TEST(SpritesTest, AnArchivesDrawGroupImageIsDrawnFromItsSpritesAndPalette) {
    // Sprite 256 holds three frames; frame 2 is a 2x1 frame, index 1 then 2, drawn mirrored.
    SpriteFrame frame;
    frame.width = 2;
    frame.height = 1;
    frame.flags = 1;
    frame.paletteId = 1;
    frame.state = FrameState::Decoded;
    frame.index = {1, 2};
    frame.kind = {O, O};
    frame.alpha = {255, 255};
    const Bytes frameBytes = EncodeSpr2Frame(frame).value();
    ArchiveBuilder builder;
    builder.addListedChunk("SPR2", 256, "sprite",
                           LayOutSpr2(7, {frameBytes, frameBytes, frameBytes}));
    builder.addListedChunk("PALT", 1, "", kPalette);
    // Per the draw group test above, kDrawGroup20004 holds one image whose layer is sprite 256,
    // frame 2, at (-10, -100), mirrored.
    builder.addListedChunk("DGRP", 100, "group", kDrawGroup20004);
    TempArchive archive(builder.build());
    auto file = ArchiveFile::Open(archive.path());
    ASSERT_TRUE(file.ok());
    const ArchiveGraphics graphics = ReadArchiveGraphics(file.value());
    EXPECT_TRUE(graphics.refused.empty());
    ASSERT_EQ(graphics.sprites.size(), 1u);
    ASSERT_NE(graphics.drawGroup(100), nullptr);

    std::vector<std::string> notices;
    const DrawGroupImage& image = graphics.drawGroup(100)->value.images[0];
    const Picture picture = DrawDrawGroupImage(graphics, image, {}, notices);
    // Palette 7 is missing: the archive's first palette stands in, and that is told.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("first palette"), std::string::npos);
    // The picture takes its size from CanvasForZoom(3), and layers are placed relative to its
    // centre and baseline.
    const TileCanvas canvas = CanvasForZoom(3);
    ASSERT_EQ(picture.width, canvas.width);
    ASSERT_EQ(picture.height, canvas.height);
    // Lower-left corner at (centre - 10, baseline - 100): the one row is at baseline - 101.
    const int x = canvas.centre - 10;
    const int y = canvas.baseline - 100 - 1;
    // Mirroring flips the row, so index 2 (green) comes first and index 1 (red) second. The pixel
    // after them and the row below stay transparent.
    EXPECT_EQ(picture.at(x, y), (Rgba{0, 255, 0, 255})); // mirrored: index 2 first
    EXPECT_EQ(picture.at(x + 1, y), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(picture.at(x + 2, y).alpha, 0);
    EXPECT_EQ(picture.at(x, y + 1).alpha, 0);
}
