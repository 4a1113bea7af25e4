// Bitmaps read and written without Qt: what the thumbnail import makes must read back at the old
// size and depth, and a body Tessilor cannot read must be refused with its reason.

#include "viewers/bitmap_codec.h"
#include "viewers/thumbnail_import.h"
#include "viewers/thumbnail_picture.h"

#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <set>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// A picture with `colours` different colours in a pattern, so that rows and columns differ.
Picture Pattern(int width, int height, int colours) {
    Picture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int c = (x * 7 + y * 3) % colours;
            picture.pixels.push_back({static_cast<std::uint8_t>(c * 37 % 256),
                                      static_cast<std::uint8_t>(c * 91 % 256),
                                      static_cast<std::uint8_t>(255 - c * 13 % 256), 255});
        }
    }
    return picture;
}

Picture Solid(int width, int height, Rgba colour) {
    return {width, height,
            std::vector<Rgba>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                              colour)};
}

std::size_t DistinctColours(const Picture& picture) {
    std::set<std::uint32_t> seen;
    for (const Rgba& p : picture.pixels)
        seen.insert((p.red << 16) | (p.green << 8) | p.blue);
    return seen.size();
}

void SetLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    SetLe16(bytes, at, static_cast<std::uint16_t>(value));
    SetLe16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

} // namespace

TEST(ThumbnailBitmapTest, EveryDepthReadsBackAtItsSizeAndDepth) {
    struct Case {
        int bitCount;
        int colours; // in the picture written
        bool exact;  // every pixel comes back as it was
    };
    // Odd widths make every row need padding.
    const Case cases[] = {{1, 2, true},    {4, 16, true},   {8, 256, true},  {16, 40, false},
                          {24, 300, true}, {32, 300, true}, {4, 200, false}, {8, 700, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bitCount << " bits, " << c.colours << " colours");
        const Picture picture = Pattern(37, 23, c.colours);
        const Bytes file = EncodeBitmap(picture, c.bitCount);
        Result<Bitmap> read = DecodeBitmap(file);
        ASSERT_TRUE(read.ok()) << read.failure().reason;
        EXPECT_EQ(read->bitCount, c.bitCount);
        EXPECT_EQ(read->picture.width, 37);
        EXPECT_EQ(read->picture.height, 23);
        if (c.exact) {
            EXPECT_EQ(read->picture.pixels, picture.pixels);
        }
        if (c.bitCount <= 8) {
            EXPECT_LE(DistinctColours(read->picture), std::size_t{1} << c.bitCount);
        }
        // Too many colours for the depth: the palette still tells the picture's parts apart.
        if (c.bitCount <= 8 && !c.exact) {
            EXPECT_GE(DistinctColours(read->picture), (std::size_t{1} << c.bitCount) / 2);
        }
    }
}

TEST(ThumbnailBitmapTest, ReadsTheBuildersBitmapsTopDownRowsAndCoreHeaders) {
    Rgb (*pixel)(int, int) = [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 20), 7};
    };
    const Bytes bottomUp = BitmapFile(5, 3, pixel);
    Bytes topDown = bottomUp;
    SetLe32(topDown, 22, static_cast<std::uint32_t>(-3));
    // Rows stored top first: swap the first and last of the three rows (16 bytes each).
    std::swap_ranges(topDown.begin() + 54, topDown.begin() + 70, topDown.begin() + 86);

    // A 12-byte core header with a two-colour palette of three-byte entries.
    Bytes core;
    PutText(core, "BM");
    PutLe32(core, 0);
    PutLe32(core, 0);
    PutLe32(core, 14 + 12 + 6);
    PutLe32(core, 12);
    PutLe16(core, 5);
    PutLe16(core, 3);
    PutLe16(core, 1);
    PutLe16(core, 1);
    core.insert(core.end(), {0, 0, 0, 7, 40, 0}); // black, then red 0 green 40 blue 7
    for (const std::uint8_t row :
         {std::uint8_t{0b10000000}, std::uint8_t{0}, std::uint8_t{0b11111000}}) // bottom row first
        core.insert(core.end(), {row, 0, 0, 0});

    for (const Bytes* file : {&bottomUp, static_cast<const Bytes*>(&topDown)}) {
        Result<Bitmap> read = DecodeBitmap(*file);
        ASSERT_TRUE(read.ok()) << read.failure().reason;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const Rgb expected = pixel(x, y);
                EXPECT_EQ(read->picture.at(x, y),
                          (Rgba{expected.red, expected.green, expected.blue, 255}));
            }
    }
    Result<Bitmap> read = DecodeBitmap(core);
    ASSERT_TRUE(read.ok()) << read.failure().reason;
    EXPECT_EQ(read->bitCount, 1);
    const Rgba lit{0, 40, 7, 255};
    EXPECT_EQ(read->picture.at(4, 0), lit); // top row, stored last: all five lit
    EXPECT_EQ(read->picture.at(1, 1), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(read->picture.at(0, 2), lit); // bottom row: only the first
    EXPECT_EQ(read->picture.at(1, 2), (Rgba{0, 0, 0, 255}));
}

TEST(ThumbnailBitmapTest, WhatIsNoReadableBitmapIsRefusedWithTheReason) {
    const Bytes good = EncodeBitmap(Pattern(4, 4, 4), 8);
    struct Case {
        const char* name;
        Bytes file;
        const char* reason; // a part of the reason given
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "too short"});
    cases.push_back({"text",
                     Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!',
                           '!', '!', '!', '!'},
                     "\"BM\""});
    Bytes rle = good;
    SetLe32(rle, 30, 1);
    cases.push_back({"run-length compressed", rle, "run-length"});
    Bytes png = good;
    SetLe32(png, 30, 5);
    cases.push_back({"embedded PNG", png, "compressed (kind 5)"});
    Bytes cut(good.begin(), good.end() - 1);
    cases.push_back({"pixels cut short", cut, "pixels run past"});
    cases.push_back({"palette cut short", Bytes(good.begin(), good.begin() + 60), "palette"});
    Bytes noWidth = good;
    SetLe32(noWidth, 18, 0);
    cases.push_back({"no width", noWidth, "no pixels"});
    Bytes depth = good;
    depth[28] = 7;
    cases.push_back({"seven bits per pixel", depth, "7 bits"});
    Bytes huge = good;
    SetLe32(huge, 18, 100000);
    SetLe32(huge, 22, 100000);
    cases.push_back({"too large", huge, "too large"});
    Bytes header = good;
    SetLe32(header, 14, 20);
    cases.push_back({"unknown header", header, "header of 20 bytes"});

    for (const Case& c : cases) {
        Result<Bitmap> read = DecodeBitmap(c.file);
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_EQ(read.error(), ArchiveError::NotABitmap) << c.name;
        EXPECT_NE(read.failure().reason.find(c.reason), std::string::npos)
            << c.name << ": " << read.failure().reason;
    }
}

TEST(ThumbnailBitmapTest, APictureFitsInsideKeepingItsProportionsOnTheBackground) {
    const Rgba back{10, 200, 30, 255};
    const Rgba red{255, 0, 0, 255};
    // A picture twice as wide as high into a square: bands of background above and below.
    const Picture wide = FitPicture(Solid(200, 100, red), 20, 20, back);
    ASSERT_EQ(wide.width, 20);
    ASSERT_EQ(wide.height, 20);
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(wide.at(x, 0), back);
        EXPECT_EQ(wide.at(x, 4), back);
        EXPECT_EQ(wide.at(x, 5), red);
        EXPECT_EQ(wide.at(x, 14), red);
        EXPECT_EQ(wide.at(x, 15), back);
    }
    // Small pictures grow; transparent pixels show the background, half-transparent ones a mix.
    Picture clear = Solid(2, 1, red);
    clear.pixels[0].alpha = 0;
    clear.pixels[1].alpha = 128;
    const Picture grown = FitPicture(clear, 4, 4, back);
    EXPECT_EQ(grown.at(0, 1), back);
    EXPECT_EQ(grown.at(1, 2), back);
    EXPECT_EQ(grown.at(3, 1), (Rgba{133, 100, 15, 255}));
    EXPECT_EQ(grown.at(0, 0), back); // above the picture
}

TEST(ThumbnailBitmapTest, APaletteKeepsTheCornerColourExactly) {
    const Rgba corner{1, 2, 3, 255};
    Picture picture = Pattern(40, 40, 1000);
    picture.pixels[0] = corner;
    for (const int colours : {2, 16, 256}) {
        const std::vector<Rgba> palette = MakePalette(picture, colours, corner);
        EXPECT_EQ(palette.size(), static_cast<std::size_t>(colours));
        EXPECT_EQ(palette.front(), corner);
    }
    // A picture with few colours keeps each of them.
    const std::vector<Rgba> own = MakePalette(Pattern(8, 8, 5), 16, corner);
    EXPECT_EQ(own.size(), 6u);
}

TEST(ThumbnailBitmapTest, AReplacementTakesTheOldSizeDepthAndCornerColour) {
    const Rgba corner{0, 128, 255, 255};
    for (const int bitCount : {4, 8, 24}) {
        SCOPED_TRACE(bitCount);
        Picture old = Pattern(30, 20, 12);
        old.pixels[0] = corner;
        const Bytes oldBody = EncodeBitmap(old, bitCount);
        // A tall red picture: the sides of the new thumbnail are the corner colour.
        Result<Bytes> replaced = ReplacementThumbnail(oldBody, Solid(50, 100, {255, 0, 0, 255}));
        ASSERT_TRUE(replaced.ok()) << replaced.failure().reason;
        Result<Bitmap> read = DecodeBitmap(replaced.value());
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read->bitCount, bitCount);
        EXPECT_EQ(read->picture.width, 30);
        EXPECT_EQ(read->picture.height, 20);
        EXPECT_EQ(read->picture.at(0, 0), corner);
        EXPECT_EQ(read->picture.at(29, 19), corner);
        EXPECT_EQ(read->picture.at(15, 10), (Rgba{255, 0, 0, 255}));
    }
    Result<Bytes> refused = ReplacementThumbnail(Bytes{'h', 'i'}, Solid(2, 2, {}));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), ArchiveError::NotABitmap);
}
