// sprites, export-sprites, render and import-sprite run as a script runs them, on an archive of
// one sprite with two frames, its palette and a draw group.

#include "iff/file_path.h"
#include "tests/support/archive_builder.h"
#include "tests/support/cli_run.h"
#include "viewers/picture_file.h"
#include "viewers/sprites.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace tessilor::testing;
using nlohmann::json;
using tessilor::FrameState;
using tessilor::PixelKind;
using tessilor::SpriteFrame;
using tessilor::Utf8FromPath;
namespace fs = std::filesystem;

namespace {

// Frame 0: 4x3 with colour, depth and alpha: opaque, translucent (stored 16 and 31) and
// transparent pixels, an empty middle row. Frame 1: 2x1, colour only.
Bytes SpriteBody() {
    // The one-letter kinds keep each row of four pixels on one line of the initialiser; entries 4
    // to 7, the middle row, are all transparent, which gives the empty middle row.
    constexpr auto O = PixelKind::Opaque;
    constexpr auto L = PixelKind::Translucent;
    constexpr auto X = PixelKind::Transparent;
    SpriteFrame rich;
    rich.width = 4;
    rich.height = 3;
    rich.flags = 7;
    rich.paletteId = 1;
    rich.transparentIndex = 255;
    rich.x = -3;
    rich.y = 5;
    rich.state = FrameState::Decoded;
    // Each transparent pixel has index 255 (the transparentIndex), alpha 0 and depth 255, so every
    // channel agrees the pixel is empty.
    rich.index = {10, 20, 30, 255, 255, 255, 255, 255, 40, 50, 255, 60};
    rich.kind = {O, L, O, X, X, X, X, X, L, O, X, O};
    // The translucent pixels store alpha 16 and 31; the export scales 16 to 131 and writes 16 only
    // with --raw-alpha.
    rich.alpha = {255, 16, 255, 0, 0, 0, 0, 0, 31, 255, 0, 255};
    // The export test reads these depths back as red at (0,0) = 7, (2,0) = 0 and the transparent
    // (3,0) = 255.
    rich.depth = {7, 20, 0, 255, 255, 255, 255, 255, 3, 90, 255, 0};
    // This frame has flags 1 against the rich frame's 7 and sets no depth, so sprites lists only
    // its colour channel and export-sprites writes no depth picture for it.
    SpriteFrame plain;
    plain.width = 2;
    plain.height = 1;
    plain.flags = 1;
    plain.paletteId = 1;
    plain.state = FrameState::Decoded;
    plain.index = {1, 2};
    plain.kind = {O, O};
    plain.alpha = {255, 255};
    // Frames keep this order, so the rich frame is frame 0 and the plain one frame 1, the numbers
    // import-sprite is given below.
    return tessilor::LayOutSpr2(
        1, {tessilor::EncodeSpr2Frame(rich).value(), tessilor::EncodeSpr2Frame(plain).value()});
}

// Version 20004, one image (direction 1, zoom 3) of frame 0 of sprite 256 at (-2, -10).
Bytes DrawGroup() {
    Bytes out;
    // A 16-bit version, then a 32-bit image count, then 32-bit words for the one image.
    PutLe16(out, 20004);
    PutLe32(out, 1);
    for (const std::uint32_t value : {1u, 3u, 1u, 256u, 0u})
        PutLe32(out, value);
    // The negative offsets go in as the 32-bit two's-complement patterns of -2 and -10.
    PutLe32(out, static_cast<std::uint32_t>(-2));
    PutLe32(out, static_cast<std::uint32_t>(-10));
    for (int i = 0; i < 4; ++i)
        PutLe32(out, 0); // object Z, flags, object X and Y
    return out;
}

Bytes Archive() {
    ArchiveBuilder builder;
    // The chair is drawn by draw group 100, its base graphic; the stool names one there is not.
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData().price(10).word(6, 100));
    builder.addListedChunk("OBJD", 129, "Stool", ObjectData().price(5).word(6, 7));
    builder.addListedChunk("SPR2", 256, "chair", SpriteBody());
    builder.addListedChunk("PALT", 1, "", DistinctColourPalette());
    builder.addListedChunk("DGRP", 100, "chair", DrawGroup());
    return builder.build();
}

// On a failed decode it records a non-fatal failure and returns an empty picture, so callers
// assert the size before reading pixels.
tessilor::Picture Png(const fs::path& path) {
    auto picture = tessilor::DecodePictureFile(ReadFile(path));
    EXPECT_TRUE(picture.ok()) << Utf8FromPath(path);
    return picture.ok() ? picture.value() : tessilor::Picture{};
}

// Builds the RGBA the export should write for palette index k, from the colour DistinctColour
// gives for k, at the given alpha.
tessilor::Rgba Shown(int k, std::uint8_t alpha) {
    const Rgb colour = DistinctColour(k);
    return {colour.red, colour.green, colour.blue, alpha};
}

} // namespace

TEST(SpriteCommandsTest, SpritesListsFramesPalettesAndDrawGroups) {
    const TempArchive archive(Archive());
    const CommandRun run = Cli({"sprites", archive.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    const json document = Document(run);
    EXPECT_EQ(At(document, "/sprites/0/type"), "SPR2");
    EXPECT_EQ(At(document, "/sprites/0/id"), 256);
    EXPECT_EQ(At(document, "/sprites/0/version"), 1000);
    EXPECT_EQ(At(document, "/sprites/0/frames/0/state"), "decoded");
    EXPECT_EQ(At(document, "/sprites/0/frames/0/width"), 4);
    EXPECT_EQ(At(document, "/sprites/0/frames/0/height"), 3);
    EXPECT_EQ(At(document, "/sprites/0/frames/0/channels"), json({"colour", "depth", "alpha"}));
    EXPECT_EQ(At(document, "/sprites/0/frames/0/palette"), 1);
    EXPECT_EQ(At(document, "/sprites/0/frames/0/x"), -3);
    EXPECT_EQ(At(document, "/sprites/0/frames/0/y"), 5);
    EXPECT_EQ(At(document, "/sprites/0/frames/1/channels"), json({"colour"}));
    EXPECT_EQ(At(document, "/palettes/0/colours"), 256);
    EXPECT_EQ(At(document, "/drawGroups/0/images/0/layers"), 1);
    // On a whole archive nothing is refused and the walk reports no stop; the cut archive below
    // checks the opposite.
    EXPECT_EQ(At(document, "/refused"), json::array());
    EXPECT_EQ(At(document, "/walkStopped"), nullptr);

    // Cut short inside its last chunk, the archive still lists what lies before the cut, and says
    // where the walk stopped instead of passing the rest over in silence.
    Bytes cut = Archive();
    // Ten bytes off the end leave the earlier chunks whole, and the command still exits 0.
    cut.resize(cut.size() - 10);
    const TempArchive shortened(cut);
    const CommandRun cutRun = Cli({"sprites", shortened.path()});
    ASSERT_EQ(cutRun.status, 0) << cutRun.err;
    const json cutDocument = Document(cutRun);
    ASSERT_TRUE(At(cutDocument, "/walkStopped").is_string());
    EXPECT_NE(At(cutDocument, "/walkStopped").get<std::string>().find("bytes left in the file"),
              std::string::npos);
}

TEST(SpriteCommandsTest, ExportedFramesImportedUnchangedExportToTheSamePixels) {
    const TempArchive archive(Archive());
    const fs::path first = archive.folder() / "first";
    const CommandRun exported =
        Cli({"export-sprites", archive.path(), "256", "--dir", Utf8FromPath(first)});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // Frame 1 has no depth, so its depthPath is null and no third picture with "-depth" for frame
    // 1 appears among the names.
    EXPECT_EQ(At(Document(exported), "/frames/1/depthPath"), json());
    EXPECT_EQ(NamesIn(first), (std::set<std::string>{"sprite-256-0.png", "sprite-256-0-depth.png",
                                                     "sprite-256-1.png"}));
    const tessilor::Picture colour = Png(first / "sprite-256-0.png");
    ASSERT_EQ(colour.width, 4);
    ASSERT_EQ(colour.height, 3);
    EXPECT_EQ(colour.at(0, 0), Shown(10, 255));
    EXPECT_EQ(colour.at(1, 0), Shown(20, 131)); // stored 16 of 31
    EXPECT_EQ(colour.at(0, 2), Shown(40, 255)); // stored 31
    EXPECT_EQ(colour.at(3, 0).alpha, 0);
    EXPECT_EQ(colour.at(1, 1).alpha, 0);
    const tessilor::Picture depth = Png(first / "sprite-256-0-depth.png");
    EXPECT_EQ(depth.at(0, 0).red, 7);
    EXPECT_EQ(depth.at(2, 0).red, 0);
    EXPECT_EQ(depth.at(3, 0).red, 255);
    // With --raw-alpha the translucent pixel keeps its stored alpha 16 rather than the scaled 131.
    const CommandRun raw = Cli({"export-sprites", archive.path(), "256", "--dir",
                                Utf8FromPath(archive.folder() / "raw"), "--raw-alpha"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(Png(archive.folder() / "raw" / "sprite-256-0.png").at(1, 0).alpha, 16);

    // Each frame goes back in from its own exported picture, frame 0 with its depth picture too;
    // changedColours 0 shows every colour was found in the palette as it was.
    for (const char* frame : {"0", "1"}) {
        const std::string name = std::string("sprite-256-") + frame;
        std::vector<std::string> arguments{
            "import-sprite", archive.path(), "256", frame, Utf8FromPath(first / (name + ".png")),
            "--no-backup"};
        if (std::string(frame) == "0") {
            arguments.push_back("--depth");
            arguments.push_back(Utf8FromPath(first / (name + "-depth.png")));
        }
        const CommandRun imported = Cli(arguments);
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(At(Document(imported), "/changedColours"), 0);
    }
    const fs::path second = archive.folder() / "second";
    ASSERT_EQ(Cli({"export-sprites", archive.path(), "256", "--dir", Utf8FromPath(second)}).status,
              0);
    // The second export must match the first pixel for pixel, so export followed by import loses
    // nothing in colour, alpha or depth.
    for (const char* name : {"sprite-256-0.png", "sprite-256-0-depth.png", "sprite-256-1.png"}) {
        SCOPED_TRACE(name);
        const tessilor::Picture before = Png(first / name);
        const tessilor::Picture after = Png(second / name);
        EXPECT_EQ(after.width, before.width);
        EXPECT_EQ(after.pixels, before.pixels);
    }
    // The object and the other chunks are still read as before.
    EXPECT_EQ(At(Document(Cli({"object", archive.path(), "0"})), "/price"), 10);
}

// Frame 1 is replaced without --no-backup, so the import writes Chair.iff.bak and reports its
// path.
TEST(SpriteCommandsTest, ImportMapsColoursItLacksAndTakesTheOldDepth) {
    const TempArchive archive(Archive());
    // A 2x1 picture: a colour of the palette and one it lacks.
    const fs::path picture = archive.folder() / "picture.bmp";
    // Pixel 0 is palette colour 9; pixel 1, {1, 2, 3}, is assumed absent from the palette, so
    // exactly one colour is mapped and changedColours is 1.
    WriteFile(picture, BitmapFile(2, 1, [](int x, int) {
                  return x == 0 ? DistinctColour(9) : Rgb{1, 2, 3};
              }));
    const CommandRun imported =
        Cli({"import-sprite", archive.path(), "256", "1", Utf8FromPath(picture)});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const json document = Document(imported);
    EXPECT_EQ(At(document, "/changedColours"), 1);
    // Frame 1 had no depth, so the import reports its old depth as none.
    EXPECT_EQ(At(document, "/depth"), "none");
    EXPECT_EQ(At(document, "/backup"), archive.path() + ".bak");

    // An unknown sprite (999) and a frame past the last one (2) are both argument errors with
    // status 2.
    const CommandRun unknown =
        Cli({"import-sprite", archive.path(), "999", "0", Utf8FromPath(picture)});
    EXPECT_EQ(unknown.status, 2);
    const CommandRun noFrame =
        Cli({"import-sprite", archive.path(), "256", "2", Utf8FromPath(picture)});
    EXPECT_EQ(noFrame.status, 2);
}

TEST(SpriteCommandsTest, RenderDrawsTheLayersInTheTilesCanvas) {
    const TempArchive archive(Archive());
    const fs::path out = archive.folder() / "view.png";
    const CommandRun run = Cli({"render", archive.path(), "0", Utf8FromPath(out)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(At(Document(run), "/notices"), json::array());
    EXPECT_EQ(At(Document(run), "/drawGroup"), 100);
    const tessilor::Picture view = Png(out);
    ASSERT_EQ(view.width, 136);
    ASSERT_EQ(view.height, 384);
    // The frame's lower-left corner at (68 - 2, 348 - 10): its top row at 348 - 10 - 3.
    const int left = 66;
    // The -10 offset and the frame's 3-pixel height give 348 - 10 - 3 = 335 for its top row.
    const int top = 335;
    // The top-left pixel of frame 0 is index 10, opaque; (left + 1, top + 2) is index 50 in the
    // bottom row.
    EXPECT_EQ(view.at(left, top), Shown(10, 255));
    EXPECT_EQ(view.at(left + 1, top + 2), Shown(50, 255));
    EXPECT_EQ(view.at(left - 1, top).alpha, 0);

    // The draw group holds an image only for direction 1, so direction 2 is a usage error naming
    // no image.
    const CommandRun missing =
        Cli({"render", archive.path(), "0", "--direction", "2", Utf8FromPath(out)});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(Has(missing.err, "no image")) << missing.err;
    // Object 1 is the stool, whose draw group 7 is absent; that fails the render with status 4
    // rather than 2.
    const CommandRun noGroup = Cli({"render", archive.path(), "1", Utf8FromPath(out)});
    EXPECT_EQ(noGroup.status, 4);
    EXPECT_TRUE(Has(noGroup.err, "draw group 7")) << noGroup.err;
}
