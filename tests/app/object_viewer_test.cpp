// The Object Viewer on a built archive of one object: its drawing against the core's, the keys
// that turn and zoom it, the behaviour trees followed and opened, Export and Import Sprite, and
// the ways in from the main window and the Chunks window.

#include "viewers/object_viewer.h"

#include "app/chunks_window.h"
#include "iff/archive_file.h"
#include "tests/app/app_fixture.h"
#include "tests/support/behaviour_fixtures.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// Frame 0: 3x2 with colour, depth and alpha; frame 1: 2x1, colour only.
Bytes SpriteBody() {
    // Short names so the six-pixel kind row below reads as a grid.
    constexpr auto O = PixelKind::Opaque;
    constexpr auto L = PixelKind::Translucent;
    constexpr auto X = PixelKind::Transparent;
    SpriteFrame rich;
    rich.width = 3;
    rich.height = 2;
    rich.flags = 7;
    rich.paletteId = 1;
    // Index 255 is the transparent one; it is the third pixel, marked Transparent with alpha 0.
    rich.transparentIndex = 255;
    rich.state = FrameState::Decoded;
    // Six values, row by row, for the 3 x 2 frame; kind, alpha and depth follow the same order.
    rich.index = {10, 20, 255, 40, 50, 60};
    rich.kind = {O, L, X, L, O, O};
    rich.alpha = {255, 16, 0, 31, 255, 255};
    // The transparent pixel also gets depth 255.
    rich.depth = {7, 20, 255, 3, 90, 0};
    SpriteFrame plain;
    plain.width = 2;
    plain.height = 1;
    plain.flags = 1;
    plain.paletteId = 1;
    plain.state = FrameState::Decoded;
    plain.index = {1, 2};
    plain.kind = {O, O};
    plain.alpha = {255, 255};
    // Each frame must encode, or value() fails before the archive is built.
    return LayOutSpr2(1, {EncodeSpr2Frame(rich).value(), EncodeSpr2Frame(plain).value()});
}

// Version 20004 with all twelve images: two layers each (frame 0, and frame 1 mirrored), placed
// by the direction and zoom so that no two images draw alike.
Bytes DrawGroup() {
    Bytes out;
    // After the version comes the image count: 4 directions x 3 zooms = 12.
    PutLe16(out, 20004);
    PutLe32(out, 12);
    for (int quarter = 0; quarter < 4; ++quarter)
        for (std::uint32_t zoom = 1; zoom <= 3; ++zoom) {
            // Per image: its direction bit, its zoom, and 2, which matches the two layers the
            // inner loop writes.
            for (const std::uint32_t value : {DirectionBit(quarter), zoom, 2u})
                PutLe32(out, value);
            for (std::uint32_t frame = 0; frame < 2; ++frame) {
                // Each layer uses sprite 256, the SPR2 chunk in ObjectArchive, and frame 0 or 1.
                PutLe32(out, 256);
                PutLe32(out, frame);
                // X grows with direction and frame: direction 0 frame 0 gives -4, direction 3
                // frame 1 gives 7; the negative value is stored as its unsigned 32-bit pattern.
                PutLe32(out, static_cast<std::uint32_t>(-4 + 3 * quarter + 2 * int(frame)));
                // Y depends on zoom: zoom 1 gives -11, zoom 3 gives -13, so no two images share a
                // placement.
                PutLe32(out, static_cast<std::uint32_t>(-10 - int(zoom)));
                PutLe32(out, 0);     // object Z
                PutLe32(out, frame); // flags: frame 1 mirrored
                PutLe32(out, 0);
                PutLe32(out, 0);
            }
        }
    return out;
}

using Instruction12 = std::array<std::uint8_t, 12>;

// Tree 4096: 0 sets temps[0] (true to 1, false to 2); 1 calls private tree 4097; 2 returns.
Bytes MainTree() {
    Bytes out = {0x02, 0x80, 0x03, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Each step is 12 bytes appended after the header; their order makes them instructions 0, 1
    // and 2.
    const Instruction12 steps[] = {
        {0x02, 0x00, 0x01, 0x02, 0x00, 0x00, 0x05, 0x00, 0x00, 0x05, 0x08, 0x07},
        {0x01, 0x10, 0xFE, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x02, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x05, 0x00, 0x00, 0x02, 0x08, 0x07},
    };
    for (const Instruction12& step : steps)
        out.insert(out.end(), step.begin(), step.end());
    return out;
}

// Trees 4096 and 4097 are the main tree and the private tree it calls; the draw group's layers
// refer to sprite 256 and the palette is ID 1.
Bytes ObjectArchive() {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData().price(10));
    builder.addListedChunk("SPR2", 256, "chair", SpriteBody());
    builder.addListedChunk("PALT", 1, "", DistinctColourPalette());
    builder.addListedChunk("DGRP", 100, "chair", DrawGroup());
    builder.addListedChunk("BHAV", 4096, "main", MainTree());
    builder.addListedChunk("BHAV", 4097, "helper", kBehaviourFixture);
    builder.addListedChunk("OBJf", 128, "", kFunctionTableFixture);
    builder.addListedChunk("BCON", 4096, "tuning", kConstantsFixture);
    builder.addListedChunk("TRCN", 4096, "tuning", kConstantLabelsFixture);
    builder.addListedChunk("TTAB", 128, "", kInteractionTableFixture);
    builder.addListedChunk("TTAs", 128, "", kMenuTextsFixture);
    builder.addListedChunk("SLOT", 128, "", kSlotTableFixture);
    return builder.build();
}

// Draws, without the viewer, the image of the archive's first draw group for one direction and
// zoom, as colour or as a grey depth picture; this is what the viewer's drawing must equal.
QImage CoreDrawing(const std::string& path, int quarter, std::uint32_t zoom, bool depth) {
    auto file = ArchiveFile::Open(path);
    const ArchiveGraphics graphics = ReadArchiveGraphics(file.value());
    const DrawGroupImage* image =
        graphics.drawGroups.front().value.image(DirectionBit(quarter), zoom);
    std::vector<std::string> notices;
    const DrawnImage drawn =
        DrawDrawGroupImageWithDepth(graphics, *image, SpriteDrawOptions{}, notices);
    if (depth) {
        // Depth values are copied one byte per pixel at index y * width + x, row by row into
        // Grayscale8 scan lines.
        QImage grey(drawn.depth.width, drawn.depth.height, QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                grey.scanLine(y)[x] =
                    drawn.depth.depth[static_cast<std::size_t>(y * grey.width() + x)];
        return grey;
    }
    // The colour picture is built pixel by pixel in RGBA8888, keeping alpha.
    QImage colour(drawn.colour.width, drawn.colour.height, QImage::Format_RGBA8888);
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x) {
            const Rgba& pixel = drawn.colour.at(x, y);
            colour.setPixelColor(x, y, QColor(pixel.red, pixel.green, pixel.blue, pixel.alpha));
        }
    return colour;
}

class ObjectViewerTest : public AppTest {
  protected:
    // Opens the viewer from the main window's menu item and returns the viewer the main window
    // then holds.
    ObjectViewer& OpenViewer() {
        main().controls().ObjectViewerMnu->trigger();
        ObjectViewer* viewer = main().windows().objectViewer;
        EXPECT_NE(viewer, nullptr);
        return *viewer;
    }
};

TEST_F(ObjectViewerTest, TheDrawingIsTheCoresAndKeysTurnAndZoomIt) {
    const std::string path = Open(ObjectArchive());
    ObjectViewer& viewer = OpenViewer();
    EXPECT_EQ(viewer.currentTab(), ObjectViewer::Tab::Drawing);
    // The chooser shows the name, two spaces, then the ID.
    EXPECT_EQ(viewer.objectChooser->currentText(), "Chair  128");
    // Each step's direction and zoom are what the viewer must show after its action; steps run in
    // order, each from the state the previous one left.
    struct Step {
        const char* name;
        std::function<void()> act;
        int direction;
        int zoom;
        bool depth;
    };
    QWidget* picture = viewer.drawingView;
    // The trace: Right turns 0 to 1; Left twice goes 1, 0, then wraps to 3; Minus goes 3 to 2; two
    // more stop at 1; Plus gives 2; Right from 3 wraps to 0.
    const Step steps[] = {
        {"as opened", [] {}, 0, 3, false},
        {"Right", [&] { QTest::keyClick(picture, Qt::Key_Right); }, 1, 3, false},
        {"Left twice",
         [&] {
             QTest::keyClick(picture, Qt::Key_Left);
             QTest::keyClick(picture, Qt::Key_Left);
         },
         3, 3, false},
        {"Minus", [&] { QTest::keyClick(picture, Qt::Key_Minus); }, 3, 2, false},
        {"Minus past far",
         [&] {
             QTest::keyClick(picture, Qt::Key_Minus);
             QTest::keyClick(picture, Qt::Key_Minus);
         },
         3, 1, false},
        {"Plus", [&] { QTest::keyClick(picture, Qt::Key_Plus); }, 3, 2, false},
        {"the depth picture", [&] { viewer.depthItem->trigger(); }, 3, 2, true},
        {"Right past the last direction", [&] { QTest::keyClick(picture, Qt::Key_Right); }, 0, 2,
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(viewer.direction(), step.direction);
        EXPECT_EQ(viewer.zoom(), step.zoom);
        // The direction button group follows the keys.
        EXPECT_TRUE(viewer.directionButtons->button(step.direction)->isChecked());
        EXPECT_EQ(viewer.drawing(), CoreDrawing(path, step.direction,
                                                static_cast<std::uint32_t>(step.zoom), step.depth));
    }
}

TEST_F(ObjectViewerTest, EachObjectIsDrawnFromTheDrawGroupItsRecordNames) {
    ArchiveBuilder builder;
    // The base-graphic word picks the draw group; the IDs are crossed, so the chair's 101 names
    // the group listed second and the lamp's 100 the one listed first.
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData().word(kObjectBaseGraphic, 101));
    builder.addListedChunk("OBJD", 129, "Lamp", ObjectData().word(kObjectBaseGraphic, 100));
    builder.addListedChunk("SPR2", 256, "chair", SpriteBody());
    builder.addListedChunk("DGRP", 100, "lamp", DrawGroup());
    builder.addListedChunk("DGRP", 101, "chair", DrawGroup());
    Open(builder.build());
    // Row 1 is the lamp, so the viewer opens on it.
    main().SelectRow(1);
    ObjectViewer& viewer = OpenViewer();
    EXPECT_EQ(viewer.objectChooser->currentText(), "Lamp  129");
    EXPECT_EQ(viewer.drawGroupChooser->currentText(), "DGRP 100 - lamp");
    // Choosing the chair makes the viewer switch to its own draw group.
    viewer.objectChooser->setCurrentIndex(0);
    EXPECT_EQ(viewer.drawGroupChooser->currentText(), "DGRP 101 - chair");
}

TEST_F(ObjectViewerTest, TargetsAreFollowedByKeyAndACallOpensItsTreeWithAWayBack) {
    Open(ObjectArchive());
    ObjectViewer& viewer = OpenViewer();
    viewer.showTab(ObjectViewer::Tab::Behaviour);
    ASSERT_EQ(viewer.shownTree(), 4096);
    QWidget* list = viewer.instructionTable;
    struct Step {
        const char* name;
        Qt::Key key;
        int tree;
        int instruction;
    };
    // Steps run in order from tree 4096, instruction 0: F goes to 2; a return has no target, so F
    // stays; Backspace goes back to 0; T goes to 1; Enter on the call opens 4097; two Backspaces
    // retrace to 1 and then 0; Enter on instruction 0, an expression, opens nothing.
    const Step steps[] = {
        {"F follows the false target", Qt::Key_F, 4096, 2},
        {"F on a return stays", Qt::Key_F, 4096, 2},
        {"Backspace goes back", Qt::Key_Backspace, 4096, 0},
        {"T follows the true target", Qt::Key_T, 4096, 1},
        {"Enter opens the called tree", Qt::Key_Return, 4097, 0},
        {"Backspace returns to the call", Qt::Key_Backspace, 4096, 1},
        {"Backspace again, to where T came from", Qt::Key_Backspace, 4096, 0},
        {"Enter on an expression opens nothing", Qt::Key_Return, 4096, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QTest::keyClick(list, step.key);
        EXPECT_EQ(viewer.shownTree(), step.tree);
        EXPECT_EQ(viewer.currentInstruction(), step.instruction);
    }
    const QAbstractItemModel& rows = *viewer.instructionTable->model();
    // Column 1 is the instruction's kind, column 4 its operand text, column 2 what a true result
    // does.
    EXPECT_EQ(rows.index(0, 1).data().toString(), "Expression");
    EXPECT_EQ(rows.index(0, 4).data().toString(), "temps[0] := 5");
    EXPECT_EQ(rows.index(1, 1).data().toString(), "Call private tree 4097 \"helper\"");
    EXPECT_EQ(rows.index(1, 2).data().toString(), "return true");
}

TEST_F(ObjectViewerTest, ImportIsRefusedOnAReadOnlyArchive) {
    // Write permission is taken away before opening, so the archive opens read-only.
    const std::string path = KeepFile(ObjectArchive(), "locked.iff");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read);
    main().OpenArchiveFile(QString::fromStdString(path));
    ObjectViewer& viewer = OpenViewer();
    // Import is disabled, and the note gives the reason.
    EXPECT_FALSE(viewer.importItem->isEnabled());
    EXPECT_TRUE(viewer.readOnlyNote->text().contains("the file is read-only"))
        << viewer.readOnlyNote->text().toStdString();
    // Called directly, import still refuses: one message, no file dialog, no change to the file
    // and no backup.
    viewer.importSprite();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains("Nothing was written"));
    EXPECT_TRUE(fileDialogs.shown.empty());
    EXPECT_EQ(ReadFile(path), ObjectArchive());
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
}

TEST_F(ObjectViewerTest, AnExportedFrameChangedAndImportedReplacesItWithTheBackup) {
    const std::string path = Open(ObjectArchive());
    ObjectViewer& viewer = OpenViewer();
    // Frame 0 of sprite 256 is the 3 x 2 frame with depth.
    ASSERT_TRUE(viewer.selectFrame(256, 0));
    const std::string picture = (workFolder / "frame.png").string();
    fileDialogs.answers = {QString::fromStdString(picture)};
    viewer.exportSprite();
    ASSERT_EQ(fileDialogs.shown.size(), 1u);
    // The dialog is started on a suggested name made of the sprite ID and frame.
    EXPECT_TRUE(fileDialogs.shown[0].initialFolder.endsWith("sprite-256-0.png"));
    // Export also writes the depth picture beside it, with "-depth" added to the name.
    ASSERT_TRUE(std::filesystem::exists(workFolder / "frame-depth.png"));
    QImage exported(QString::fromStdString(picture));
    ASSERT_EQ(exported.size(), QSize(3, 2));

    // The first pixel becomes palette colour 30; every other pixel and its depth come back.
    const Rgb colour = DistinctColour(30);
    // Only pixel (0, 0) is changed.
    exported.setPixelColor(0, 0, QColor(colour.red, colour.green, colour.blue));
    ASSERT_TRUE(exported.save(QString::fromStdString(picture)));
    fileDialogs.answers = {QString::fromStdString(picture)};
    messages.answers = {MessageAnswer::Ok};
    viewer.importSprite();
    // Nothing is shown after the question, so the import went through.
    ASSERT_EQ(messages.shown.size(), 1u); // the question only
    EXPECT_EQ(messages.shown[0].defaultAnswer, MessageAnswer::Cancel);

    EXPECT_EQ(ReadFile(path + ".bak"), ObjectArchive());
    // Drawn again, the frame differs from the old one in its first pixel only, depth included;
    // the other frame keeps its bytes.
    const ArchiveGraphics& now = viewer.viewed().graphics;
    const Sprite before = DecodeSpr2(SpriteBody()).value();
    const Sprite& after = now.sprites.front().value;
    const SpritePalette* palette = &now.palettes.front().value;
    // Both frames are drawn with the same palette and default options, so any difference comes
    // from the imported frame.
    const DrawnFrame old = DrawSpriteFrame(before.frames[0], palette, {});
    const DrawnFrame made = DrawSpriteFrame(after.frames[0], palette, {});
    ASSERT_EQ(made.colour.pixels.size(), old.colour.pixels.size());
    EXPECT_EQ(made.colour.pixels[0], (Rgba{colour.red, colour.green, colour.blue, 255}));
    for (std::size_t at = 1; at < old.colour.pixels.size(); ++at)
        EXPECT_EQ(made.colour.pixels[at], old.colour.pixels[at]) << at;
    ASSERT_TRUE(made.depth && old.depth);
    EXPECT_EQ(made.depth->depth, old.depth->depth);
    // Frame 1 keeps its palette indices.
    EXPECT_EQ(after.frames[1].index, before.frames[1].index);
    // The viewer stays open after the import.
    EXPECT_TRUE(viewer.isVisible());
}

TEST_F(ObjectViewerTest, TheChunksWindowAndTheHiddenItemsOpenTheMatchingTab) {
    Open(ObjectArchive());
    // The Chunks window is opened from the File menu by its item's text.
    for (QAction* item : main().controls().mnuFile->actions())
        if (item->text() == "Chunks...")
            item->trigger();
    ChunksWindow* chunks = main().windows().chunks;
    ASSERT_NE(chunks, nullptr);
    struct Case {
        const char* type;
        int id;
        ObjectViewer::Tab tab;
    };
    // Each case is a chunk of ObjectArchive and the viewer tab that must open on it.
    const Case cases[] = {
        {"SPR2", 256, ObjectViewer::Tab::Sprites},
        {"PALT", 1, ObjectViewer::Tab::Palette},
        {"DGRP", 100, ObjectViewer::Tab::Drawing},
        {"BHAV", 4097, ObjectViewer::Tab::Behaviour},
        {"OBJf", 128, ObjectViewer::Tab::Functions},
        {"BCON", 4096, ObjectViewer::Tab::Constants},
        {"TTAB", 128, ObjectViewer::Tab::Interactions},
        {"SLOT", 128, ObjectViewer::Tab::Slots},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QAbstractItemModel& rows = *chunks->table->model();
        // Finds the row whose type and ID match and makes it current; the ID column is text, read
        // back as a number.
        for (int row = 0; row < rows.rowCount(); ++row)
            if (rows.index(row, ChunkListModel::Type).data().toString() == c.type &&
                rows.index(row, ChunkListModel::Id).data().toString().toInt() == c.id)
                chunks->table->setCurrentIndex(rows.index(row, 0));
        chunks->openInObjectViewer();
        ASSERT_NE(chunks->objectViewer(), nullptr);
        EXPECT_EQ(chunks->objectViewer()->currentTab(), c.tab);
    }
    // The last case was tree 4097, so that tree is the one shown.
    EXPECT_EQ(chunks->objectViewer()->shownTree(), 4097);

    // The hidden EDIT items that --all-editors shows open their tabs.
    main().setAllEditors(true);
    // With all editors on, the menu items are updated so the hidden EDIT items become visible
    // before they are triggered.
    main().UpdateEditItems();
    const std::pair<QAction*, ObjectViewer::Tab> items[] = {
        {main().controls().spr2edit, ObjectViewer::Tab::Sprites},
        {main().controls().OBJFEdit, ObjectViewer::Tab::Functions},
        {main().controls().bconedit, ObjectViewer::Tab::Constants},
    };
    for (const auto& [item, tab] : items) {
        SCOPED_TRACE(item->text().toStdString());
        EXPECT_TRUE(item->isVisible());
        // Each item opens the main window's viewer on its own tab.
        item->trigger();
        ASSERT_NE(main().windows().objectViewer, nullptr);
        EXPECT_EQ(main().windows().objectViewer->currentTab(), tab);
    }
}

} // namespace
