// The Menu Options Editor and Edit Palettes: the menu tree with its notes, the palette grid by
// pixel colour, the inverting selection frame, the arrow keys and the colour panel fed by the
// display's system palette.

#include "tests/app/app_fixture.h"

#include "viewers/MenuEditor.h"
#include "viewers/PalFrm.h"
#include "viewers/system_palette.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

namespace tessilor::testing {
namespace {

// Closes the window and then runs pending deferred deletions at once, so a window that schedules
// its own deletion on close is gone before the next check; later checks rely on main().windows()
// no longer holding it.
void CloseAndForget(QWidget* window) {
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Collects the item texts in order so that a whole combo box can be compared with one EXPECT_EQ
// against a vector of strings.
std::vector<std::string> Texts(const QComboBox* combo) {
    std::vector<std::string> texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.push_back(combo->itemText(i).toStdString());
    return texts;
}

std::vector<std::string> Texts(const QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i)
        texts.push_back(list->item(i)->text().toStdString());
    return texts;
}

// --- Menu Options Editor -------------------------------------------------------------------

// The tree as an outline: a top-level node, then its commands indented by two blanks.
std::vector<std::string> Outline(const QTreeWidget* tree) {
    // Reads only two levels: top-level nodes and their direct children. Anything nested deeper
    // would not show up in the outline.
    std::vector<std::string> lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* node = tree->topLevelItem(i);
        lines.push_back(node->text(0).toStdString());
        for (int j = 0; j < node->childCount(); ++j)
            lines.push_back("  " + node->child(j)->text(0).toStdString());
    }
    return lines;
}

// The first top-level node with the text `top`, or with `command` the command of that text
// under it.
QTreeWidgetItem* Node(const QTreeWidget* tree, const std::string& top,
                      std::optional<std::string> command = {}) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tree->topLevelItem(i);
        if (node->text(0).toStdString() != top)
            continue;
        // With no command asked for, the first top-level node with matching text wins. If the
        // command is not under that node, the search goes on to later nodes with the same text,
        // because a group can appear twice (see the repeated "Watch" case).
        if (!command)
            return node;
        for (int j = 0; j < node->childCount(); ++j)
            if (node->child(j)->text(0).toStdString() == *command)
                return node->child(j);
    }
    return nullptr;
}

// ASSERT_NE ends this helper early on a null node. The item is scrolled into view first because
// visualItemRect is measured in viewport coordinates and only covers what is visible; the click
// goes to the viewport for the same reason.
void ClickNode(QTreeWidget* tree, QTreeWidgetItem* node) {
    ASSERT_NE(node, nullptr);
    tree->scrollToItem(node);
    Click(tree->viewport(), Qt::LeftButton, tree->visualItemRect(node).center());
}

// One OBJD chunk (ID 128) and then one listed TTAs chunk named "menu" for each (id, body) pair, in
// the given order.
Bytes MenuArchive(const std::vector<std::pair<std::uint16_t, Bytes>>& menus) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData());
    for (const auto& [id, body] : menus)
        builder.addListedChunk("TTAs", id, "menu", body);
    return builder.build();
}

class MenuEditorTest : public AppTest {
  protected:
    // Asks the main window to open the editor and returns the window it keeps in main().windows().
    // A second call returns the same window while it is still open.
    MenuEditor& OpenEditor() {
        main().editMenus();
        EXPECT_TRUE(main().windows().menuEditor);
        return *main().windows().menuEditor;
    }
};

TEST_F(MenuEditorTest, TheTreeShowsCommandsUnderTheirGroups) {
    struct Case {
        const char* name;
        Bytes body;
        std::vector<std::string> outline;
    };
    // Expected outlines as written: "A/B/C" shows up twice, once as "A" over "B/C" and once as
    // "A/B" over "C". "Walk To/" gives a group with an empty command, which shows as a line of
    // just the two-blank indent.
    const Case cases[] = {
        {"groups, two slashes and an empty command",
         PieMenuData({{1, "Sit", "sit down"},
                      {1, "Watch/News", "current affairs"},
                      {1, "Watch/Sports", "the match"},
                      {1, "A/B/C", "two slashes"},
                      {1, "Walk To/", ""}}),
         {"Sit", "Watch", "  News", "  Sports", "A", "  B/C", "A/B", "  C", "Walk To", "  "}},
        {"no slash: a flat list in file order",
         PieMenuData({{1, "Turn On", ""}, {1, "Turn Off", ""}, {1, "Clean", ""}}, 0xA3),
         {"Turn On", "Turn Off", "Clean"}},
        // A plain node keeps the group; a group that comes back after another gets a new node.
        {"plain between, group again after another",
         PieMenuData({{1, "Watch/News", ""},
                      {1, "Sit", ""},
                      {1, "Watch/Sports", ""},
                      {1, "Eat/Cake", ""},
                      {1, "Watch/Cartoons", ""}}),
         {"Watch", "  News", "  Sports", "Sit", "Eat", "  Cake", "Watch", "  Cartoons"}},
        {"entries of another language after US English do not appear",
         PieMenuData({{1, "Sit", "down"}, {2, "Sitzen", "german"}, {2, "Liegen", ""}}),
         {"Sit"}},
        {"empty list, marker 3", PieMenuData({}, 3), {}},
        {"empty list, marker 0xA3", PieMenuData({}, 0xA3), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(MenuArchive({{128, c.body}}));
        MenuEditor& editor = OpenEditor();
        // Whatever the entries are, Combo1 lists only the one chunk ID and Combo2 lists only the
        // US English language, which is selected.
        EXPECT_EQ(Outline(editor.tv1), c.outline);
        EXPECT_EQ(Texts(editor.Combo1), std::vector<std::string>{"128"});
        EXPECT_EQ(Texts(editor.Combo2), std::vector<std::string>{"01 - US/English"});
        EXPECT_EQ(editor.Combo2->currentIndex(), 0);
        CloseAndForget(&editor);
    }
}

TEST_F(MenuEditorTest, ClickingANodeShowsItsNoteAndAGroupNodeEmptiesTheNotes) {
    Open(MenuArchive({{128, PieMenuData({{1, "Sit", "sit down"},
                                         {1, "Watch/News", "current affairs"},
                                         {1, "Watch/Sports", " starts with a blank"},
                                         {1, "", "no text, but a note"}})}}));
    MenuEditor& editor = OpenEditor();
    struct Step {
        std::string top;
        std::optional<std::string> command;
        std::string note;
    };
    // Each click replaces what the box showed; the group comes after a note so that its
    // emptying shows.
    const Step steps[] = {
        {"Sit", {}, "sit down"}, {"Watch", "News", "current affairs"},
        {"Watch", {}, ""},       {"", {}, "no text, but a note"},
        {"Watch", "Sports", ""}, // a note starting with a blank is no note
        {"Sit", {}, "sit down"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.top + "/" + step.command.value_or("(none)"));
        ClickNode(editor.tv1, Node(editor.tv1, step.top, step.command));
        EXPECT_EQ(editor.Text2->toPlainText().toStdString(), step.note);
    }
}

TEST_F(MenuEditorTest, WithoutMenuChunksEveryListIsEmpty) {
    struct Case {
        // Each case opens its own archive and editor, then closes the editor so that the next
        // OpenEditor builds a new window from the new archive; otherwise the single editor window
        // would be reused.
        const char* name;
        bool openArchive;
    };
    // Both ways of having no TTAs chunk must give empty lists, and neither may show a message box.
    for (const Case& c : {Case{"archive without TTAs", true}, Case{"no archive open", false}}) {
        SCOPED_TRACE(c.name);
        if (c.openArchive)
            Open(TestArchive({{"Chair"}}));
        MenuEditor& editor = OpenEditor();
        EXPECT_EQ(editor.Combo1->count(), 0);
        EXPECT_EQ(editor.Combo2->count(), 0);
        EXPECT_EQ(editor.tv1->topLevelItemCount(), 0);
        EXPECT_TRUE(messages.shown.empty());
        CloseAndForget(&editor);
    }
}

TEST_F(MenuEditorTest, ChoosingAnIdRebuildsTheTreeAndTheHeaderIdShowsOnTheNextOpening) {
    // The first chunk's header says 300 where the map says 5.
    ArchiveBuilder builder;
    const std::uint32_t first =
        builder.addChunk("TTAs", 300, "", PieMenuData({{1, "Sit", "down"}, {1, "Go/Home", ""}}));
    // The chunk's header carries ID 300 while its map entry says 5. Combo1 first shows the map's
    // 5, and after close and reopen it shows the header's 300 (checked at the end).
    builder.listEntry("TTAs", {first, 5, "", true});
    builder.addListedChunk("TTAs", 129, "lamp", PieMenuData({{1, "Turn On", "light"}}, 0xA3));
    Open(builder.build());

    MenuEditor& editor = OpenEditor();
    EXPECT_EQ(Texts(editor.Combo1), (std::vector<std::string>{"5", "129"}));
    EXPECT_EQ(Outline(editor.tv1), (std::vector<std::string>{"Sit", "Go", "  Home"}));

    // Switching Combo1 to the second ID replaces the tree with that menu. Switching back rebuilds
    // the first menu unchanged, so the choice is not a one-way load.
    editor.Combo1->setCurrentIndex(1);
    EXPECT_EQ(Outline(editor.tv1), std::vector<std::string>{"Turn On"});
    ClickNode(editor.tv1, Node(editor.tv1, "Turn On"));
    EXPECT_EQ(editor.Text2->toPlainText().toStdString(), "light");
    editor.Combo1->setCurrentIndex(0);
    EXPECT_EQ(Outline(editor.tv1), (std::vector<std::string>{"Sit", "Go", "  Home"}));
    CloseAndForget(&editor);

    EXPECT_EQ(Texts(OpenEditor().Combo1), (std::vector<std::string>{"300", "129"}));
}

TEST_F(MenuEditorTest, OpensOnceAndOkCancelEnterAndTheFrameCloseIt) {
    Open(MenuArchive({{128, PieMenuData({{1, "Sit", "down"}})}}));
    MenuEditor& editor = OpenEditor();
    EXPECT_FALSE(editor.isModal());
    EXPECT_EQ(editor.windowTitle(), "Menu Options Editor");
    EXPECT_TRUE(editor.Command2->isDefault());
    // Triggering the menu command again while the editor is open must not create a second window;
    // the stored pointer still refers to the same object.
    main().controls().menuEdit->trigger();
    EXPECT_EQ(main().windows().menuEditor.data(), &editor);

    using Closer = void (*)(MenuEditor&);
    const std::pair<const char*, Closer> closers[] = {
        {"OK", [](MenuEditor& e) { e.Command3->click(); }},
        {"Cancel", [](MenuEditor& e) { e.Command2->click(); }},
        {"Enter in the tree", [](MenuEditor& e) { QTest::keyClick(e.tv1, Qt::Key_Return); }},
        {"the frame", [](MenuEditor& e) { e.close(); }},
    };
    // Each closer gets a freshly opened editor. Deferred deletions are flushed before checking, so
    // the stored window pointer is seen as cleared whether closing deletes at once or later.
    for (const auto& [name, close] : closers) {
        SCOPED_TRACE(name);
        MenuEditor& open = OpenEditor();
        close(open);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(main().windows().menuEditor);
    }
}

TEST_F(MenuEditorTest, StaysWithItsArchiveWhenAnotherIsOpened) {
    Open(MenuArchive({{128, PieMenuData({{1, "Sit", ""}})}, {129, PieMenuData({{1, "Nap", ""}})}}),
         "first.iff");
    MenuEditor& editor = OpenEditor();
    // Opening a second archive while the editor is open must leave the editor on the first
    // archive's IDs 128 and 129. The main document's TTAs catalog then holds only the second
    // archive's ID 700.
    Open(MenuArchive({{700, PieMenuData({{1, "Other", ""}})}}), "second.iff");

    EXPECT_EQ(Texts(editor.Combo1), (std::vector<std::string>{"128", "129"}));
    editor.Combo1->setCurrentIndex(1);
    EXPECT_EQ(Outline(editor.tv1), std::vector<std::string>{"Nap"});
    EXPECT_TRUE(messages.shown.empty());
    // The other archive's catalog keeps its own IDs.
    EXPECT_EQ(main().document().catalog().ttas.count, 1);
    EXPECT_EQ(main().document().catalog().ttas.entry(0)->id, 700);
}

// --- Edit Palettes -------------------------------------------------------------------------

// Palette `seed`: colour k is (k, 255 - k, seed * 40 + k / 4), all different within a palette.
std::vector<Rgb> Colors(int seed) {
    std::vector<Rgb> colors;
    // Red is k, so no two colours in one palette are equal. Blue wraps modulo 256; for example
    // seed 1, k 10 gives (10, 245, 42).
    for (int k = 0; k < 256; ++k)
        colors.push_back({static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                          static_cast<std::uint8_t>((seed * 40 + k / 4) % 256)});
    return colors;
}

QColor ColorOf(int seed, int k) {
    // k is the palette index. The grid places index column * 16 + row at column, row, so callers
    // pass that product.
    const Rgb rgb = Colors(seed)[static_cast<std::size_t>(k)];
    return {rgb.red, rgb.green, rgb.blue};
}

// Complements each 8-bit channel: the colour a pixel takes where the selection frame is drawn over
// it.
QColor Inverted(const QColor& color) {
    return {255 - color.red(), 255 - color.green(), 255 - color.blue()};
}

// Palettes with chunk IDs 1, 2, ..., palette i with the colours of seed i.
Bytes PaletteArchive(int count) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData());
    builder.addListedChunk("OBJD", 129, "Lamp", ObjectData());
    // Palette i gets chunk ID i + 1 and the colours of seed i, so list row r shows Colors(r).
    for (int i = 0; i < count; ++i)
        builder.addListedChunk("PALT", static_cast<std::uint16_t>(i + 1), "",
                               PaletteData(Colors(i)));
    return builder.build();
}

// A system palette of 256 entries: entry i is (i, 255 - i, 7), but entry 17 is black.
std::optional<SystemPaletteEntry> TestSystemPalette(int index) {
    // Out-of-range indices yield no entry, which the panel tests use to check that nothing
    // changes. Entry 17 is value-initialised, so it is the black entry.
    if (index < 0 || index > 255)
        return std::nullopt;
    if (index == 17)
        return SystemPaletteEntry{};
    return SystemPaletteEntry{static_cast<std::uint8_t>(index),
                              static_cast<std::uint8_t>(255 - index), 7};
}

class PalFrmTest : public AppTest {
  protected:
    PalFrm& OpenPalettes() {
        main().editPalettes();
        EXPECT_TRUE(main().windows().palFrm);
        return *main().windows().palFrm;
    }

    // The drawing area as it shows on the screen, from its inner top left corner.
    static QImage Shown(PalFrm& window) {
        const QRect inner = window.PicPalette->contentsRect();
        return window.PicPalette->grab().toImage().copy(inner).convertToFormat(
            QImage::Format_RGB32);
    }

    static QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

    // The inverse of Shown's crop: area coordinates plus the contents rectangle's top left give
    // widget coordinates for the press.
    static QPoint InArea(PalFrm& window, int x, int y) {
        return window.PicPalette->contentsRect().topLeft() + QPoint(x, y);
    }

    static void PressCell(PalFrm& window, int row, int column) {
        // Presses the cell's centre; with a cell size of 20, row 2, column 3 is pressed at (70,
        // 50) in area coordinates.
        const int size = window.cellSize;
        Press(window.PicPalette, Qt::LeftButton,
              InArea(window, column * size + size / 2, row * size + size / 2));
    }
};

TEST_F(PalFrmTest, TheGridShowsColourCTimesSixteenPlusRAtColumnCRowR) {
    Open(PaletteArchive(2));
    PalFrm& window = OpenPalettes();
    EXPECT_EQ(Texts(window.List1),
              (std::vector<std::string>{"Palette Number: 1", "Palette Number: 2"}));
    EXPECT_EQ(window.List1->currentRow(), 0);
    // The cell size comes from the inner width. At more than 4 pixels, the corner, the frame
    // pixels at offsets 1 and 2 and the centre are all distinct pixels.
    EXPECT_EQ(window.cellSize, PaletteCellSize(window.PicPalette->contentsRect().width()));
    ASSERT_GT(window.cellSize, 4);

    struct Cell {
        int row, column;
    };
    const Cell cells[] = {{0, 0}, {1, 0}, {0, 1}, {5, 9}, {15, 0}, {0, 15}, {15, 15}};
    const int size = window.cellSize;
    for (int seed : {0, 1}) {
        SCOPED_TRACE(seed);
        // For the second palette, a cell is selected first and then the palette is switched, so
        // the frame's position can be checked after the switch.
        if (seed == 1) {
            PressCell(window, 4, 6);
            window.List1->setCurrentRow(1);
        }
        const QImage shown = Shown(window);
        for (const Cell& cell : cells) {
            SCOPED_TRACE(std::to_string(cell.row) + "," + std::to_string(cell.column));
            // Colour index for column c, row r is c * 16 + r; for example row 5, column 9 expects
            // index 149 of the palette.
            const QColor expected = ColorOf(seed, cell.column * 16 + cell.row);
            // The centre and the corner pixels: the frame lies between them.
            EXPECT_EQ(At(shown, cell.column * size + size / 2, cell.row * size + size / 2),
                      expected);
            EXPECT_EQ(At(shown, cell.column * size, cell.row * size), expected);
            EXPECT_EQ(At(shown, cell.column * size + size - 1, cell.row * size + size - 1),
                      expected);
        }
        // The frame stays on the cell it marked when another palette is chosen.
        const int row = seed == 0 ? 0 : 4, column = seed == 0 ? 0 : 6;
        EXPECT_EQ(window.selectedIndex, row * 16 + column);
        EXPECT_EQ(At(shown, column * size + size / 2, row * size + 1),
                  Inverted(ColorOf(seed, column * 16 + row)));
    }
}

TEST_F(PalFrmTest, TheFrameInvertsTwoPixelsAndDrawingItAgainRestoresThem) {
    Open(PaletteArchive(1));
    PalFrm& window = OpenPalettes();
    const int size = window.cellSize;
    const QImage atOrigin = Shown(window);
    const QColor first = ColorOf(0, 0);
    // A 2-pixel outline one pixel inside the cell.
    EXPECT_EQ(At(atOrigin, 0, size / 2), first);
    EXPECT_EQ(At(atOrigin, 1, size / 2), Inverted(first));
    EXPECT_EQ(At(atOrigin, 2, size / 2), Inverted(first));
    EXPECT_EQ(At(atOrigin, 3, size / 2), first);
    EXPECT_EQ(At(atOrigin, size - 3, size - 2), Inverted(first));
    EXPECT_EQ(At(atOrigin, size - 1, size - 2), first);

    PressCell(window, 2, 3);
    EXPECT_EQ(window.selectedRow, 2);
    EXPECT_EQ(window.selectedColumn, 3);
    // selectedIndex is row * 16 + column: 2 * 16 + 3 = 35.
    EXPECT_EQ(window.selectedIndex, 35);
    const QImage moved = Shown(window);
    // Every pixel of cell 0 is back to its colour, so the old frame leaves nothing behind when the
    // selection moves.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            ASSERT_EQ(At(moved, x, y), first) << x << "," << y;
    const QColor target = ColorOf(0, 3 * 16 + 2);
    EXPECT_EQ(At(moved, 3 * size + size / 2, 2 * size + 2), Inverted(target));
    EXPECT_EQ(At(moved, 3 * size + size / 2, 2 * size + size / 2), target);

    // Back to the first cell, and a key that moves nothing: the pixels are those of the start.
    PressCell(window, 0, 0);
    EXPECT_EQ(Shown(window), atOrigin);
    QTest::keyClick(window.PicPalette, Qt::Key_A);
    EXPECT_EQ(Shown(window), atOrigin);
}

TEST_F(PalFrmTest, ArrowKeysMoveTheSelectionAndWrapAtTheEdges) {
    Open(PaletteArchive(1));
    PalFrm& window = OpenPalettes();
    struct Case {
        int row, column;
        Qt::Key key;
        int newRow, newColumn;
    };
    // Each arrow key moves one cell; at an edge it wraps to the opposite edge in the same row or
    // column. Home moves nothing.
    const Case cases[] = {
        {4, 4, Qt::Key_Down, 5, 4},  {4, 4, Qt::Key_Up, 3, 4},     {4, 4, Qt::Key_Left, 4, 3},
        {4, 4, Qt::Key_Right, 4, 5}, {0, 7, Qt::Key_Up, 15, 7},    {15, 3, Qt::Key_Down, 0, 3},
        {6, 0, Qt::Key_Left, 6, 15}, {6, 15, Qt::Key_Right, 6, 0}, {0, 0, Qt::Key_Up, 15, 0},
        {9, 9, Qt::Key_Home, 9, 9},
    };
    const int size = window.cellSize;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column) + " key " +
                     std::to_string(c.key));
        // Each case starts from a press, so the key moves from a known cell regardless of the
        // previous case.
        PressCell(window, c.row, c.column);
        QTest::keyClick(window.PicPalette, c.key);
        EXPECT_EQ(window.selectedRow, c.newRow);
        EXPECT_EQ(window.selectedColumn, c.newColumn);
        EXPECT_EQ(window.selectedIndex, c.newRow * 16 + c.newColumn);
        const QImage shown = Shown(window);
        EXPECT_EQ(At(shown, c.newColumn * size + size / 2, c.newRow * size + 1),
                  Inverted(ColorOf(0, c.newColumn * 16 + c.newRow)));
        // The old cell's top-edge pixel is only checked when the selection actually moved; with
        // Home it is still framed.
        if (c.newRow != c.row || c.newColumn != c.column) {
            EXPECT_EQ(At(shown, c.column * size + size / 2, c.row * size + 1),
                      ColorOf(0, c.column * 16 + c.row));
        }
    }
}

TEST_F(PalFrmTest, ThePanelShowsTheSystemPaletteEntryAndKeepsItForBlack) {
    ScopedSystemPalette display(TestSystemPalette);
    Open(PaletteArchive(1));
    PalFrm& window = OpenPalettes();
    // Loading selects cell 0: entry 0 is (0, 255, 7).
    EXPECT_EQ(window.Label5->text().toStdString(), "red: 0 Green: 255 Blue: 7");

    struct Step {
        int row, column;
        std::string label; // what Label5 shows afterwards
        int red, green, blue;
    };
    // selectedIndex picks the system entry: row 15, column 14 gives 15 * 16 + 14 = 254, which is
    // (254, 1, 7). Row 1, column 1 gives 17, the black entry.
    const Step steps[] = {
        {0, 1, "red: 1 Green: 254 Blue: 7", 1, 254, 7},
        {1, 1, "red: 1 Green: 254 Blue: 7", 1, 254, 7}, // entry 17 is black: nothing changes
        {15, 14, "red: 254 Green: 1 Blue: 7", 254, 1, 7},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        PressCell(window, step.row, step.column);
        EXPECT_EQ(window.selectedIndex, step.row * 16 + step.column);
        EXPECT_EQ(window.Label5->text().toStdString(), step.label);
        EXPECT_EQ(window.RedScrl->value(), step.red);
        EXPECT_EQ(window.GrnScrl->value(), step.green);
        EXPECT_EQ(window.BlScroll->value(), step.blue);
        // The swatch is checked through its palette's Window role, which holds the same colour as
        // the sliders.
        EXPECT_EQ(window.B4Pal->palette().color(QPalette::Window),
                  QColor(step.red, step.green, step.blue));
    }
}

// With no ScopedSystemPalette installed, selection still moves but the label, the swatch and the
// three sliders keep their starting values.
TEST_F(PalFrmTest, WithoutASystemPaletteThePanelNeverChanges) {
    Open(PaletteArchive(1));
    PalFrm& window = OpenPalettes();
    const QColor swatch = window.B4Pal->palette().color(QPalette::Window);
    const QString label = window.Label5->text();
    PressCell(window, 3, 5);
    QTest::keyClick(window.PicPalette, Qt::Key_Right);
    QTest::keyClick(window.PicPalette, Qt::Key_Down);
    // From row 3, column 5, Right then Down reaches row 4, column 6, so the index is 4 * 16 + 6 =
    // 70.
    EXPECT_EQ(window.selectedIndex, 4 * 16 + 6); // the frame moves
    EXPECT_EQ(window.Label5->text(), label);
    EXPECT_EQ(window.B4Pal->palette().color(QPalette::Window), swatch);
    EXPECT_EQ(window.RedScrl->value(), 0);
    EXPECT_EQ(window.GrnScrl->value(), 0);
    EXPECT_EQ(window.BlScroll->value(), 0);
}

TEST_F(PalFrmTest, APressBeyondTheSixteenthCellSelectsRowOrColumnSixteen) {
    ScopedSystemPalette display(TestSystemPalette);
    Open(PaletteArchive(1));
    PalFrm& window = OpenPalettes();
    const int size = window.cellSize;
    const int inner = window.PicPalette->contentsRect().width();
    // A press at 16 * size + 1 only lands inside the area if the inner width leaves room past the
    // sixteenth column.
    ASSERT_LT(16 * size, inner) << "the area leaves no strip beyond the grid";
    const QImage before = Shown(window);

    // Column 16 of row 3: index 64, inside the system palette.
    Press(window.PicPalette, Qt::LeftButton, InArea(window, 16 * size + 1, 3 * size + 5));
    EXPECT_EQ(window.selectedRow, 3);
    EXPECT_EQ(window.selectedColumn, 16);
    EXPECT_EQ(window.selectedIndex, 64);
    EXPECT_EQ(window.Label5->text().toStdString(), "red: 64 Green: 191 Blue: 7");
    // The grid's last column is untouched; the frame lies in the strip.
    const QImage shown = Shown(window);
    // The frame for column 16 is drawn in the strip, so every pixel of the cell at column 15, row
    // 3 matches the earlier image.
    for (int y = 3 * size; y < 4 * size; ++y)
        for (int x = 15 * size; x < 16 * size; ++x)
            ASSERT_EQ(At(shown, x, y), At(before, x, y)) << x << "," << y;

    // Row 16: an index past the palette leaves the panel as it is.
    Press(window.PicPalette, Qt::LeftButton, InArea(window, 2 * size + 3, 16 * size + 1));
    EXPECT_EQ(window.selectedRow, 16);
    EXPECT_EQ(window.selectedColumn, 2);
    EXPECT_EQ(window.selectedIndex, 258);
    EXPECT_EQ(window.Label5->text().toStdString(), "red: 64 Green: 191 Blue: 7");

    // Down from row 16 goes back to row 0.
    QTest::keyClick(window.PicPalette, Qt::Key_Down);
    EXPECT_EQ(window.selectedRow, 0);
    EXPECT_EQ(window.selectedColumn, 2);
    // After wrapping to row 0, column 2, the frame's top-edge pixel is the inverse of palette
    // index 2 * 16 + 0 = 32.
    EXPECT_EQ(Shown(window).pixelColor(2 * size + size / 2, 1), Inverted(ColorOf(0, 32)));
}

TEST_F(PalFrmTest, PalettesPastTheRoomOfThirtyOneAreShownToo) {
    Open(PaletteArchive(33));
    PalFrm& window = OpenPalettes();
    ASSERT_EQ(window.List1->count(), 33);
    EXPECT_EQ(window.List1->item(32)->text().toStdString(), "Palette Number: 33");
    const int size = window.cellSize;
    // Rows are visited out of order and repeated, including rows past 31, so each switch must
    // redraw from the chosen palette rather than from the previous one.
    for (int row : {31, 32, 30, 32, 0}) {
        SCOPED_TRACE(row);
        window.List1->setCurrentRow(row);
        const QImage shown = Shown(window);
        // Column 5, row 2 is palette index 82. The last cell, column 15, row 15, is index 255.
        EXPECT_EQ(At(shown, 5 * size + size / 2, 2 * size + size / 2), ColorOf(row, 5 * 16 + 2));
        EXPECT_EQ(At(shown, 15 * size + size / 2, 15 * size + size / 2), ColorOf(row, 255));
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PalFrmTest, OpensOnlyWithPalettesOnceAndStaysWithItsArchive) {
    // An archive without PALT chunks opens no palette window.
    Open(TestArchive({{"Chair"}}));
    main().editPalettes();
    EXPECT_FALSE(main().windows().palFrm);

    Open(PaletteArchive(2), "first.iff");
    main().controls().PalEdit->trigger();
    ASSERT_TRUE(main().windows().palFrm);
    PalFrm& window = *main().windows().palFrm;
    EXPECT_EQ(window.windowTitle(), "Edit Palettes");
    EXPECT_FALSE(window.isModal());
    // Combo1 lists the same texts as the main window's List1 at opening time.
    EXPECT_EQ(Texts(window.Combo1), Texts(main().controls().List1));
    EXPECT_EQ(window.Combo1->count(), 2);
    EXPECT_EQ(window.Combo1->currentIndex(), 0);
    main().editPalettes();
    EXPECT_EQ(main().windows().palFrm.data(), &window);

    // Another archive: the window keeps its list and reads its own archive.
    ArchiveBuilder other;
    other.addListedChunk("PALT", 90, "", PaletteData(Colors(5)));
    // After another archive is opened, the window still lists IDs 1 and 2, and choosing row 1
    // draws seed 1. Cell column 1, row 0 is index 16.
    Open(other.build(), "second.iff");
    EXPECT_EQ(Texts(window.List1),
              (std::vector<std::string>{"Palette Number: 1", "Palette Number: 2"}));
    window.List1->setCurrentRow(1);
    const int size = window.cellSize;
    EXPECT_EQ(Shown(window).pixelColor(size + size / 2, size / 2), ColorOf(1, 16));
    EXPECT_TRUE(messages.shown.empty());

    // Once closed, the next opening reads the archive that is current now, whose single palette
    // has ID 90.
    CloseAndForget(&window);
    EXPECT_FALSE(main().windows().palFrm);
    EXPECT_EQ(Texts(OpenPalettes().List1), std::vector<std::string>{"Palette Number: 90"});
}

} // namespace
} // namespace tessilor::testing
