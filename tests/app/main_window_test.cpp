// The main window driven as a person drives it: opening archives, the rows, the selected
// object's panel, the thumbnail position, the EDIT pop-up and the failed opens.

#include "tests/app/app_fixture.h"

#include "app/settings_store.h"

#include "app/Zoom.h"
#include "objects/ScoreFrm.h"
#include "viewers/BMPFrm.h"
#include "viewers/catalog_descriptions.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

namespace tessilor::testing {
namespace {

using ::testing::ElementsAre;

// The fixture adds nothing of its own: main(), Open, KeepFile, the recorded fileDialogs and
// messages, and the Click, Press and Release helpers used below come from AppTest and its header.
class MainWindowTest : public AppTest {};

// Copies each row's caption, in row order, into std::string so that gmock's ElementsAre can match
// the whole list at once; an empty list gives an empty vector.
std::vector<std::string> RowTexts(const QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i)
        texts.push_back(list->item(i)->text().toStdString());
    return texts;
}

// Three objects whose thumbnail ids are 11, 12 and 13, against a thumbnail list holding only 11
// and 12, so their bmpIndex values come out 0, 1 and -1. Only 11 has a catalog entry, so only
// Chair gets a description. Counter's price 0x9C40 is 40000, which as a signed 16-bit value is
// 40000 - 65536 = -25536. Radio's room value 2 | 128 sets two bits, which the panel shows as two
// room names.
Bytes ThreeObjects() {
    return TestArchive({{"Chair", 128, 11, 450, 8, 1},
                        {"Counter", 129, 12, static_cast<std::int16_t>(0x9C40), 1, 2},
                        {"Radio", 130, 13, 120, 2 | 128, 8}},
                       {11, 12}, {{11, "Comfy Chair", "Sit down."}});
}

// Covers the window as it is built, before any archive: captions, credits text, fixed geometry,
// which menus show, and that every data field carries a tooltip.
TEST_F(MainWindowTest, StartsWithItsCaptionsCreditsAndAnEmptyList) {
    FrmMain& window = main();
    EXPECT_EQ(window.windowTitle(), "Tessilor");
    EXPECT_EQ(window.programName(), "Tessilor");
    EXPECT_TRUE(window.credits().contains("Currently, this pre-realease version will only allow "
                                          "modification of the attributes."));
    EXPECT_TRUE(window.credits().endsWith("\r\nCheck out The Vintrope For more exciting tools!"));
    EXPECT_EQ(window.controls().Label1->text(), "Current IFF File Opened: ");
    EXPECT_EQ(window.controls().Label1->palette().color(QPalette::Window), QColor(255, 255, 128));
    EXPECT_EQ(window.controls().Label4->text(), "Number of Objects: ");
    EXPECT_EQ(window.controls().Frame1->title(), "Description:");
    EXPECT_EQ(window.controls().Frame2->title(), "Buy Mode:");
    EXPECT_EQ(window.controls().List1->count(), 0);
    EXPECT_EQ(window.centralWidget()->size(), QSize(529, 357));
    EXPECT_EQ(window.controls().List1->geometry(), QRect(8, 40, 217, 303));
    EXPECT_EQ(window.controls().Frame1->geometry(), QRect(232, 136, 289, 209));
    // Equal minimum and maximum sizes mean the user cannot resize the window. Together with the
    // missing minimize and maximize buttons, this keeps the control geometry checked above fixed.
    EXPECT_EQ(window.minimumSize(), window.maximumSize()); // fixed
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window.controls().SavMnu->isVisible());
    EXPECT_FALSE(window.controls().SavAsMnu->isVisible());
    EXPECT_TRUE(window.controls().OpnMnu->isVisible());
    EXPECT_TRUE(window.controls().mnuexit->isVisible());
    EXPECT_TRUE(window.controls().AboutMnu->isVisible());
    // EDIT is no menu of the bar.
    for (const QAction* item : window.menuBar()->actions())
        EXPECT_NE(item->text(), "EDIT");
    // Every field says what it shows when the pointer rests on it.
    const MainWindowControls& ui = window.controls();
    // The class name streamed into the failure message tells which of the six fields has no
    // tooltip.
    for (const QWidget* field : std::initializer_list<const QWidget*>{
             ui.List1, ui.Picture1, ui.txtPrice, ui.Text1, ui.Text2, ui.OBJDesc})
        EXPECT_FALSE(field->toolTip().isEmpty()) << field->metaObject()->className();
}

// The value goes into system-scope settings under the organization and application names the
// window looks up, in the store's own SettingsFormat().
TEST_F(MainWindowTest, OpenDialogStartsInTheInstallationFolderWithTheFilter) {
    {
        // The inner block destroys the QSettings object, which writes the value out before the
        // window reads it.
        QSettings store(SettingsFormat(), QSettings::SystemScope, "Orvane", "The Kelmies");
        store.setValue("InstallPath", "/opt/kelmies");
    }
    // A fresh window is needed because the folder is read as the window starts, and the fixture's
    // first window was built before the value existed.
    RestartMainWindow().OpenArchive();
    ASSERT_EQ(fileDialogs.shown.size(), 1u);
    EXPECT_EQ(fileDialogs.shown[0].mode, FileDialogMode::Open);
    // The filter is a pipe-separated list of description and pattern pairs: IFF files first, then
    // all files.
    EXPECT_EQ(fileDialogs.shown[0].filter,
              "Kelmies Object Files (*.IFF)|*.iff|All Files (*.*)|*.*");
    // The dialog's folder is the stored one with a separator appended, for example "/opt/kelmies"
    // becomes "/opt/kelmies/".
    EXPECT_EQ(fileDialogs.shown[0].initialFolder,
              QStringLiteral("/opt/kelmies") + QDir::separator());
}

// With nothing stored, the fallback folder name "No Name" gets the same trailing separator.
TEST_F(MainWindowTest, WithoutAnInstallationFolderTheDialogStartsInNoName) {
    main().OpenArchive();
    ASSERT_EQ(fileDialogs.shown.size(), 1u);
    EXPECT_EQ(fileDialogs.shown[0].initialFolder, QStringLiteral("No Name") + QDir::separator());
}

// An empty answer is how the recorded dialog reports Cancel. The open path, rows, selection and
// message list must all be exactly as they were before.
TEST_F(MainWindowTest, CancelledDialogChangesNothing) {
    const std::string path = Open(ThreeObjects());
    main().controls().List1->setCurrentRow(2);
    fileDialogs.answers = {QString()};
    main().OpenArchive();
    EXPECT_EQ(main().document().shownPath().toStdString(), path);
    EXPECT_EQ(main().controls().List1->count(), 3);
    EXPECT_EQ(main().selectedObject(), 2);
    EXPECT_TRUE(messages.shown.empty());
}

// Here the file path comes through the recorded dialog rather than the Open helper, so this covers
// the menu path from the dialog's answer to the listed rows.
TEST_F(MainWindowTest, OpeningListsTheObjectsAndShowsTheFirst) {
    const std::string path = KeepFile(ThreeObjects(), "three.iff");
    fileDialogs.answers = {QString::fromStdString(path)};
    main().OpenArchive();

    FrmMain& window = main();
    EXPECT_EQ(window.document().shownPath().toStdString(), path);
    EXPECT_EQ(window.document().fileName(), "three.iff");
    EXPECT_EQ(window.document().path(), path);
    EXPECT_EQ(window.controls().Label1->text().toStdString(), "Current IFF File Opened: " + path);
    EXPECT_EQ(window.controls().Label4->text(), "Number of Objects: 3");
    // Each row caption is the object's name, two spaces, then its id.
    EXPECT_THAT(RowTexts(window.controls().List1),
                ElementsAre("Chair  128", "Counter  129", "Radio  130"));
    // UserRole holds the row's catalog index: Chair matches the catalog's only entry (id 11), so
    // it gets 0; Counter has no entry, so it gets -1.
    EXPECT_EQ(window.controls().List1->item(0)->data(Qt::UserRole).toInt(), 0); // ctssIndex
    EXPECT_EQ(window.controls().List1->item(1)->data(Qt::UserRole).toInt(), -1);
    ASSERT_EQ(window.rows().size(), 3u);
    // bmpIndex is the position of the object's thumbnail id in the thumbnail list {11, 12}:
    // Counter's 12 gives 1, and Radio's 13 is not listed, which gives -1.
    EXPECT_EQ(window.rows()[1].bmpIndex, 1);
    EXPECT_EQ(window.rows()[2].bmpIndex, -1);
    EXPECT_EQ(window.document().thumbnails().count(), 2);
    EXPECT_EQ(window.controls().List1->currentRow(), 0);
    EXPECT_EQ(window.selectedObject(), 0);
    EXPECT_EQ(window.controls().txtPrice->text(), "450");
    EXPECT_TRUE(messages.shown.empty());
}

// One expected panel per row. A null description uses the texts NoDescription() returns.
struct PanelCase {
    int row;
    const char* price;
    const char* room;
    const char* type;
    const char* catalogName; // nullptr: the no-description texts
    const char* description;
};

// Each row is selected with a real mouse click at the centre of its visual rectangle, so the
// list's own selection handling is exercised rather than SelectRow.
TEST_F(MainWindowTest, SelectingARowShowsItsPanel) {
    Open(ThreeObjects());
    const PanelCase cases[] = {
        {0, "450", "Living Room", "Seating", "Comfy Chair", "Sit down."},
        // The bytes 40 9C: a negative price.
        {1, "-25536", "Kitchen", "Surfaces", nullptr, nullptr},
        {2, "120", "Bedroom, Study", "Electronics", nullptr, nullptr},
    };
    // The fallback texts are fetched once and compared against the rows that have no catalog
    // entry.
    const CatalogDescription none = NoDescription();
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.row);
        QListWidget* list = main().controls().List1;
        Click(list->viewport(), Qt::LeftButton, list->visualItemRect(list->item(c.row)).center());
        // A left click on the list also pops up the EDIT menu (see the right-press test below), so
        // it is hidden before the next case.
        main().controls().mnuEdit->hide();
        EXPECT_EQ(main().selectedObject(), c.row);
        EXPECT_EQ(main().controls().txtPrice->text(), c.price);
        EXPECT_EQ(main().controls().Text1->text(), c.room);
        EXPECT_EQ(main().controls().Text2->text(), c.type);
        EXPECT_EQ(main().controls().Frame1->title().toStdString(),
                  "Description: " +
                      (c.catalogName ? std::string(c.catalogName) : none.catalogName));
        EXPECT_EQ(main().controls().OBJDesc->text().toStdString(),
                  c.description ? std::string(c.description) : none.description);
    }
}

// Which thumbnail Picture1 shows: the pictures are told apart by their sizes.
int ShownThumbnail(const FrmMain& window, int thumbnails) {
    // The test thumbnails each have a distinct size, so the size of the shown pixmap identifies
    // which one it is.
    const QSize shown = window.controls().Picture1->pixmap().size();
    for (int j = 0; j < thumbnails; ++j)
        if (shown == TestThumbnailSize(j))
            return j;
    // 30 by 30 is the size of Picture2, the prohibition sign. Any other unmatched size returns -2,
    // so an unexpected picture cannot pass as either a thumbnail or the sign.
    return shown == QSize(30, 30) ? -1 : -2; // -1: the prohibition sign
}

// The cases expect thumbnail position bmpIndex + 3 only while that position still falls inside the
// list. With five thumbnails, bmpIndex 0 and 1 show entries 2 and 3, but bmpIndex 2 would need
// position 5 and shows entry 2 instead. With three thumbnails, every object shows its own entry.
TEST_F(MainWindowTest, ThumbnailPositionIsBmpIndexPlusThreeWhenTheListHasIt) {
    struct Case {
        int thumbnails;
        std::vector<int> shownEntry; // per object with bmpIndex 0, 1, 2: the BMP_ entry shown
    };
    // Five thumbnails: positions 3, 4, 3 (entries 2, 3, 2); three: positions 1, 2, 3.
    const Case cases[] = {{5, {2, 3, 2}}, {3, {0, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thumbnails);
        // Thumbnail ids run 100, 101 and so on, so objects A, B and C (ids 100 to 102) get
        // bmpIndex 0, 1 and 2, while D's 999 is never listed.
        std::vector<std::int16_t> ids;
        for (int j = 0; j < c.thumbnails; ++j)
            ids.push_back(static_cast<std::int16_t>(100 + j));
        Open(
            TestArchive({{"A", 128, 100}, {"B", 129, 101}, {"C", 130, 102}, {"D", 131, 999}}, ids));
        ASSERT_EQ(main().document().thumbnails().count(), c.thumbnails);
        for (int row = 0; row < 3; ++row) {
            main().SelectRow(row);
            EXPECT_EQ(ShownThumbnail(main(), c.thumbnails), c.shownEntry[row]) << "row " << row;
            // Picture1 takes the size of the picture it shows, so each thumbnail is drawn at its
            // natural size.
            EXPECT_EQ(main().controls().Picture1->size(),
                      main().controls().Picture1->pixmap().size());
        }
        main().SelectRow(3); // no thumbnail
        EXPECT_EQ(ShownThumbnail(main(), c.thumbnails), -1);
    }
}

// Picture2 is drawn in code, so the test samples it: only red (255, 0, 51) and black are allowed,
// and five landmark pixels are checked.
TEST_F(MainWindowTest, PictureTwoIsARedProhibitionSignOnBlack) {
    const QImage sign = main().controls().Picture2.toImage();
    ASSERT_EQ(sign.size(), QSize(30, 30));
    const QColor red(255, 0, 51);
    int redPixels = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const QColor pixel = sign.pixelColor(x, y);
            EXPECT_TRUE(pixel == red || pixel == QColor(Qt::black)) << x << "," << y;
            redPixels += pixel == red;
        }
    EXPECT_EQ(sign.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(sign.pixelColor(15, 2), red);              // top of the ring
    EXPECT_EQ(sign.pixelColor(15, 15), red);             // the bar through the middle
    EXPECT_EQ(sign.pixelColor(9, 9), QColor(Qt::black)); // upper left inside: no bar
    EXPECT_EQ(sign.pixelColor(20, 9), red);              // upper right: the bar
    // Beyond the sampled landmarks, more than 150 red pixels guards against a sign that is almost
    // all black.
    EXPECT_GT(redPixels, 150);
}

// --- The EDIT pop-up -------------------------------------------------------------------------

TEST_F(MainWindowTest, PopUpOffersAttributesAndThumbnailsOnlyWhenTheMapListsThem) {
    // The second case's archive has no thumbnail list, so the pop-up must drop Edit Thumbnails.
    struct Case {
        const char* name;
        Bytes archive;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {"thumbnails listed", ThreeObjects(), {"Edit Attributes", "Edit Thumbnails"}},
        {"no thumbnails", TestArchive({{"A", 128, 1}}), {"Edit Attributes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.archive);
        // Only a right-button release is sent, with no press, which shows the pop-up opens on
        // release.
        Release(main().controls().List1->viewport(), Qt::RightButton);
        EXPECT_EQ(TakeOfferedEditItems(), c.offered);
    }
}

TEST_F(MainWindowTest, PopUpComesOnReleaseAlsoWithoutAnArchive) {
    // A left release on the surface, or on the description label, pops up Edit Attributes even
    // when no archive is open.
    Release(main().centralWidget(), Qt::LeftButton, {300, 110});
    EXPECT_THAT(TakeOfferedEditItems(), ElementsAre("Edit Attributes"));
    Release(main().controls().OBJDesc, Qt::LeftButton);
    EXPECT_THAT(TakeOfferedEditItems(), ElementsAre("Edit Attributes"));
    // A right press on the surface pops up only when the archive has objects.
    Press(main().centralWidget(), Qt::RightButton, {300, 110});
    EXPECT_TRUE(TakeOfferedEditItems().empty());
    // editAttributes with nothing open must return quietly, without showing a message.
    main().editAttributes(); // with no archive open: nothing happens
    EXPECT_TRUE(messages.shown.empty());
}

// On the surface, only a right press pops up the menu, and only with objects present; a left press
// does nothing.
TEST_F(MainWindowTest, RightPressOnTheSurfacePopsUpWhenThereAreObjects) {
    Open(ThreeObjects());
    Press(main().centralWidget(), Qt::RightButton, {300, 110});
    EXPECT_THAT(TakeOfferedEditItems(), ElementsAre("Edit Attributes", "Edit Thumbnails"));
    Press(main().centralWidget(), Qt::LeftButton, {300, 110});
    EXPECT_TRUE(TakeOfferedEditItems().empty());
    // A press on a control is not a press on the surface.
    Press(main().controls().Label4, Qt::RightButton);
    EXPECT_TRUE(TakeOfferedEditItems().empty());
}

// The press only selects and fills the panel (Radio's price 120). The menu appears on the release,
// and the attribute editor it opens must target that same row.
TEST_F(MainWindowTest, RightPressOnTheListSelectsThePointedRowAndPopsUpOnceOnRelease) {
    Open(ThreeObjects());
    QListWidget* list = main().controls().List1;
    const QPoint thirdRow = list->visualItemRect(list->item(2)).center();
    // The press selects the row under the pointer, so that the pop-up acts on it.
    Press(list->viewport(), Qt::RightButton, thirdRow);
    EXPECT_FALSE(main().controls().mnuEdit->isVisible());
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(main().selectedObject(), 2);
    EXPECT_EQ(main().controls().txtPrice->text(), "120");
    Release(list->viewport(), Qt::RightButton, thirdRow);
    EXPECT_TRUE(main().controls().mnuEdit->isVisible());
    EXPECT_EQ(list->currentRow(), 2);
    // Taking the offered items clears the record, so later checks start empty.
    TakeOfferedEditItems();
    main().controls().ScoreEdit->trigger();
    ASSERT_TRUE(main().windows().scoreFrm);
    EXPECT_EQ(main().windows().scoreFrm->objectIndex(), 2);
    main().windows().scoreFrm->close();

    // A right press below the last row keeps the selection.
    Press(list->viewport(), Qt::RightButton, {10, list->viewport()->height() - 2});
    EXPECT_EQ(list->currentRow(), 2);
    Release(list->viewport(), Qt::RightButton, {10, list->viewport()->height() - 2});
    TakeOfferedEditItems();

    // A left click selects the row, then pops up.
    const QPoint firstRow = list->visualItemRect(list->item(0)).center();
    Click(list->viewport(), Qt::LeftButton, firstRow);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(main().controls().txtPrice->text(), "450");
    EXPECT_FALSE(TakeOfferedEditItems().empty());
}

// A second trigger must reuse the open thumbnail editor, compared by pointer, rather than create
// another one.
TEST_F(MainWindowTest, EditThumbnailsOpensOneThumbnailEditor) {
    Open(ThreeObjects());
    main().controls().bmpedit->trigger();
    ASSERT_TRUE(main().windows().bmpFrm);
    QWidget* first = main().windows().bmpFrm;
    EXPECT_TRUE(first->isVisible());
    main().controls().bmpedit->trigger(); // the open window comes to the front
    EXPECT_EQ(main().windows().bmpFrm.data(), first);
}

TEST_F(MainWindowTest, ExitClosesTheMainWindow) {
    Open(ThreeObjects());
    main().controls().mnuexit->trigger();
    // After Exit, the main window is no longer visible.
    EXPECT_FALSE(main().isVisible());
}

// --- Failed opens ----------------------------------------------------------------------------

TEST_F(MainWindowTest, NotAnArchiveKeepsTheRowsButReadsNothingForThem) {
    // Opening a file that is not an IFF after a good one shows one "Not a Valid IFF" message. The
    // old rows and count stay, while the path label and the empty thumbnail list belong to the bad
    // file, so each row's panel reads as empty.
    Open(ThreeObjects());
    main().SelectRow(1);
    const std::string bad =
        Open(Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'I', 'F', 'F'}, "bad.iff");

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Not a Valid IFF");
    EXPECT_EQ(messages.shown[0].title, "Tessilor");
    FrmMain& window = main();
    EXPECT_EQ(window.controls().List1->count(), 3); // the earlier archive's rows stay
    EXPECT_EQ(window.controls().Label1->text().toStdString(), "Current IFF File Opened: " + bad);
    EXPECT_EQ(window.controls().Label4->text(), "Number of Objects: 3");
    EXPECT_EQ(window.document().thumbnails().count(), 0);
    // Row 0 is selected again; nothing of the empty catalog or image list is read.
    EXPECT_EQ(window.controls().List1->currentRow(), 0);
    EXPECT_EQ(window.controls().txtPrice->text(), "");
    EXPECT_EQ(window.controls().Text1->text(), "");
    EXPECT_EQ(window.controls().Text2->text(), "");
    EXPECT_EQ(window.controls().Frame1->title().toStdString(),
              "Description: " + NoDescription().catalogName);
    EXPECT_EQ(window.controls().OBJDesc->text().toStdString(), NoDescription().description);
    // Two is the earlier archive's thumbnail count; -1 means the sign is shown, so neither of the
    // old pictures is left on screen.
    EXPECT_EQ(ShownThumbnail(window, 2), -1);
    for (int row : {1, 2}) {
        window.SelectRow(row);
        EXPECT_EQ(window.controls().txtPrice->text(), "");
        EXPECT_EQ(ShownThumbnail(window, 2), -1);
    }
    // Selecting rows 1 and 2 adds no further messages: the count is still the single one from the
    // failed open.
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(MainWindowTest, NoResourceMapEmptiesTheListAndKeepsThePanel) {
    // The builder gives its map the type RSMP and gets three stray bytes appended, and that file
    // ends in the "No Resource Map!" message checked below.
    Open(ThreeObjects());
    ArchiveBuilder noMap;
    noMap.addListedChunk("OBJD", 128, "Lost", ObjectData().price(7));
    noMap.setMapType("RSMP");
    // Three bytes after the last chunk: the chunks do not tile the file, so it is not read from
    // them either.
    Bytes bytes = noMap.build();
    bytes.insert(bytes.end(), {1, 2, 3});
    const std::string path = Open(bytes, "nomap.iff");

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "No Resource Map!");
    // Said as it is: the archive is not read from its chunks because they do not tile it.
    EXPECT_TRUE(messages.shown[0].text.startsWith(
        "The archive has no resource map, and its chunks do not run back to back to its end: "))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(main().controls().List1->count(), 0);
    EXPECT_EQ(main().document().thumbnails().count(), 0);
    EXPECT_EQ(main().controls().Label1->text().toStdString(), "Current IFF File Opened: " + path);
    EXPECT_EQ(main().controls().Label4->text(), "Number of Objects: 3");
    // 450 is Chair's price from the earlier archive, so the panel is never refreshed; the new
    // object's price 7 never appears.
    EXPECT_EQ(main().controls().txtPrice->text(), "450"); // the last object shown
}

// A file that did not scan is described as it is, not with a message about resource maps that
// is untrue of it.
TEST_F(MainWindowTest, AnArchiveThatDidNotScanIsDescribedAsItIs) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData().price(450));
    const Bytes whole = builder.build();
    // The big-endian 32-bit value at offset 60 is where the expected message places the resource
    // map.
    const std::uint32_t mapAt = ByteCursor(whole).u32be(60).value();
    // The file is cut 10 bytes before the map. For a map at 200, the file would end at 190, and
    // the message would read "cut short at byte 190 of the 276 its header gives", 276 being 200 +
    // 76.
    const Bytes cut(whole.begin(), whole.begin() + mapAt - 10);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string title;
        std::string text;
    };
    const Case cases[] = {
        {"cut short before its map", cut, "Cut Short",
         "The archive is cut short at byte " + std::to_string(mapAt - 10) + " of the " +
             std::to_string(mapAt + 76) +
             " its header gives: its resource map would begin at byte " + std::to_string(mapAt) +
             "."},
        {"empty", {}, "Tessilor", "Not a Valid IFF: the file is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because each case expects exactly one message of its own.
        messages.shown.clear();
        Open(c.bytes, "unscanned.iff");
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].title.toStdString(), c.title);
        EXPECT_EQ(messages.shown[0].text.toStdString(), c.text);
    }
}

// An archive holding only a thumbnail list empties the rows and loads its one thumbnail, yet
// leaves the object count label at 3 and shows no message.
TEST_F(MainWindowTest, ArchiveWithoutObjectsListsNothingAndKeepsTheCount) {
    Open(ThreeObjects());
    Open(TestArchive({}, {5}), "thumbs-only.iff");
    EXPECT_EQ(main().controls().List1->count(), 0);
    EXPECT_EQ(main().controls().Label4->text(), "Number of Objects: 3");
    EXPECT_EQ(main().document().thumbnails().count(), 1);
    EXPECT_TRUE(messages.shown.empty());
}

// Opening a missing file names its full path in the message. The rows stay, but the panel's price
// is cleared.
TEST_F(MainWindowTest, AFileThatCannotBeOpenedIsNamedInTheMessage) {
    Open(ThreeObjects());
    const std::string missing = (workFolder / "missing.iff").string();
    main().OpenArchiveFile(QString::fromStdString(missing));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromStdString(missing)));
    EXPECT_EQ(main().controls().List1->count(), 3);
    EXPECT_EQ(main().controls().txtPrice->text(), "");
}

TEST_F(MainWindowTest, ADroppedArchiveIsOpened) {
    const std::string path = KeepFile(ThreeObjects(), "dropped.iff");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    // The enter event must be accepted for the window to take the drop that follows.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&main(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&main(), &drop);
    EXPECT_EQ(main().document().shownPath().toStdString(), path);
    EXPECT_EQ(main().controls().List1->count(), 3);
}

// The file name holds a lone byte 0xE9, so it can only be reached by its raw bytes. Both the
// command line and a dropped URL must still open it.
TEST_F(MainWindowTest, ANameThatIsNotUtf8OpensFromTheCommandLineAndFromADrop) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names are UTF-16 text: every name is one";
#endif
    // Byte 0xE9 alone is no UTF-8: no QString holds this name, so the window keeps its bytes.
    const std::string path = KeepFile(ThreeObjects(), "caf\xE9.iff");
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"command line", [&] { main().OpenArchiveAt(path); }},
        {"drop",
         [&] {
             // A file manager names the file by its bytes, with the 0xE9 as %E9.
             QMimeData data;
             // Only '/' is left unescaped by toPercentEncoding, so the URL carries the raw 0xE9
             // byte as %E9, as a file manager would send it.
             data.setUrls({QUrl::fromEncoded(
                 "file://" + QByteArray::fromStdString(path).toPercentEncoding("/"))});
             QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton,
                                   Qt::NoModifier);
             QApplication::sendEvent(&main(), &enter);
             QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton,
                             Qt::NoModifier);
             QApplication::sendEvent(&main(), &drop);
         }},
    };
    for (const Case& c : cases) {
        // Each case first opens a one-object archive, so getting three rows afterwards proves the
        // non-UTF-8 file itself was opened.
        Open(TestArchive({{"Lamp", 128, 21, 75, 1, 1}}, {}), "other.iff");
        ASSERT_EQ(main().controls().List1->count(), 1) << c.name;
        c.open();
        EXPECT_TRUE(messages.shown.empty()) << c.name;
        EXPECT_EQ(main().document().path(), path) << c.name;
        // The shown name puts U+FFFD in place of the undecodable byte, while path() keeps the
        // original bytes that open the file.
        EXPECT_EQ(main().document().fileName(), QStringLiteral(u"caf\uFFFD.iff")) << c.name;
        EXPECT_EQ(main().controls().List1->count(), 3) << c.name;
        EXPECT_EQ(main().controls().txtPrice->text(), "450") << c.name;
        EXPECT_EQ(main().controls().Frame1->title(), "Description: Comfy Chair") << c.name;
        // Cleared so the next case's empty-message check sees only its own messages.
        messages.shown.clear();
    }
}

// The file is deleted after opening. Selecting a row makes the window read it again, and that read
// must fail with exactly one message that names the path.
TEST_F(MainWindowTest, ASelectionOpensItsArchiveOnceAndSaysSoOnceWhenItHasGone) {
    const std::string path = Open(ThreeObjects());
    std::filesystem::remove(path);
    main().SelectRow(0); // Chair has a price, a buy mode and a description to read
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromStdString(path)));
    EXPECT_EQ(main().controls().txtPrice->text(), "");
    EXPECT_EQ(main().controls().Frame1->title(),
              "Description: " + QString::fromStdString(NoDescription().catalogName));
}

// --- Large Image View --------------------------------------------------------------------------

TEST_F(MainWindowTest, DoubleClickOnThePictureOpensTheLargeImageViewOnce) {
    // With no rows, a double click on the picture must not create the view.
    DoubleClick(main().controls().Picture1); // no rows: nothing
    EXPECT_FALSE(main().windows().zoom);

    Open(ThreeObjects());
    DoubleClick(main().controls().Picture1);
    ASSERT_TRUE(main().windows().zoom);
    Zoom* view = main().windows().zoom;
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), "Large Image View ");
    EXPECT_EQ(view->size(), QSize(191, 190));
    EXPECT_EQ(view->Label1->text(), "QUALITY MAY BE POOR");
    EXPECT_EQ(view->Command1->text(), "Close");
    EXPECT_EQ(view->Image1->geometry(), QRect(16, 24, 153, 129));
    EXPECT_TRUE(view->Image1->hasScaledContents());
    // The view shows Chair's picture, entry 0, scaled into Image1.
    EXPECT_EQ(view->Image1->pixmap().size(), TestThumbnailSize(0));

    // It keeps the picture it took, and opening it again only brings it to the front.
    main().SelectRow(2);
    DoubleClick(main().controls().Picture1);
    EXPECT_EQ(main().windows().zoom.data(), view);
    EXPECT_EQ(view->Image1->pixmap().size(), TestThumbnailSize(0));

    Click(view->Command1, Qt::LeftButton);
    // Delivering the posted DeferredDelete events destroys the closed view now, so the window's
    // pointer to it reads empty.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(main().windows().zoom);
    // Radio is still selected, so the new view takes its current picture, the 30 by 30 sign.
    DoubleClick(main().controls().Picture1); // loaded anew with the current thumbnail: the sign
    ASSERT_TRUE(main().windows().zoom);
    EXPECT_EQ(main().windows().zoom->Image1->pixmap().size(), QSize(30, 30));
}

} // namespace
} // namespace tessilor::testing
