// The Downloads browser on folders the builder writes: what it lists, how it filters and sorts,
// what F5 reads again, and what its row actions do to the files and to the main window.

#include "app/downloads_browser.h"
#include "app/object_pictures.h"
#include "objects/ScoreFrm.h"

#include "tests/app/app_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// Room values are single bits that one object's room field can combine: the Lamp's kBedroom |
// kStudy is 2 | 128 = 130, which the Room column shows as "Bedroom, Study".
constexpr std::uint16_t kKitchen = 1, kBedroom = 2, kLivingRoom = 8, kStudy = 128;
// Type values for the Type column; the Desk here, and the Rug written later, carry type 0 and so
// fall outside the Seating filter.
constexpr std::uint16_t kSeating = 1, kLighting = 128;

// Chair and Lamp share a GUID inside one archive; Sofa shares one with Stool in another archive;
// Desk holds its own. broken.iff is no archive.
struct Downloads {
    // folder is the root the browser walks; the other three are archives written under it, kept so
    // that tests can change, remove or compare them afterwards.
    std::filesystem::path folder;
    std::filesystem::path living, study, broken;
};

// Writes the fixed set of archives under root and returns their paths. The trash test calls it
// again over the same root to put study.iff back between its cases; the same root gives the same
// paths.
Downloads WriteDownloads(const std::filesystem::path& root) {
    // Only the folder is known at this point; the three file paths are filled in below, once the
    // sub folder exists.
    Downloads downloads{root / "downloads", {}, {}, {}};
    // create_directories makes downloads and downloads/sub in one call and does nothing if they
    // already exist, so a second call over the same root does not fail.
    std::filesystem::create_directories(downloads.folder / "sub");
    downloads.living = downloads.folder / "living.iff";
    downloads.study = downloads.folder / "sub" / "study.iff";
    downloads.broken = downloads.folder / "broken.iff";
    // In each object the fourth value is the price, then come the room bits, the type and the GUID
    // bytes. Chair and Lamp both carry {1, 0, 0, 0}, shown as "01000000", which makes the conflict
    // within one archive.
    WriteFile(downloads.living.string(),
              TestArchive({{"Chair", 128, 0, 450, kLivingRoom, kSeating, {1, 0, 0, 0}},
                           {"Lamp", 129, 0, 80, kBedroom | kStudy, kLighting, {1, 0, 0, 0}},
                           {"Sofa", 130, 0, 1000, kLivingRoom, kSeating, {2, 0, 0, 0}}}));
    // study.iff sits one level down, so its File cell reads "sub/study.iff", relative to the
    // browsed folder. Its Stool shares GUID 2 with living.iff's Sofa across archives; the Desk's
    // GUID 3 has no other holder.
    WriteFile(downloads.study.string(),
              TestArchive({{"Stool", 128, 0, 90, kKitchen, kSeating, {2, 0, 0, 0}},
                           {"Desk", 129, 0, 300, kStudy, 0, {3, 0, 0, 0}}}));
    // A hundred bytes of value 7 are no readable archive, so this file becomes the one unreadable
    // row.
    WriteFile(downloads.broken.string(), Bytes(100, 7));
    return downloads;
}

class DownloadsBrowserTest : public AppTest {
  protected:
    // The archives are written into the fixture's work folder while the test object is built,
    // before any test body opens the browser.
    DownloadsBrowserTest() : downloads(WriteDownloads(workFolder)) {}

    // Opens the folder as File > Open Folder does and waits until it is read.
    DownloadsBrowser& Browse() {
        // OpenFolder leaves the browser in main().windows().browser, and its reading may still be
        // running when the call returns.
        main().OpenFolder(QString::fromStdString(downloads.folder.string()));
        DownloadsBrowser* browser = main().windows().browser;
        // The spy is made only while reading() is true; a spy made after readingFinished had
        // already been sent would wait the full ten seconds and fail.
        if (browser->reading()) {
            QSignalSpy finished(browser, &DownloadsBrowser::readingFinished);
            EXPECT_TRUE(finished.wait(10000));
        }
        return *browser;
    }

    // The shown rows' texts in one column, in the view's order.
    static std::vector<std::string> Column(DownloadsBrowser& browser, int column) {
        std::vector<std::string> texts;
        // The view's model, not browser.model(), so the texts follow the current filters and sort:
        // rows a filter hides are absent, and the order is the order on screen.
        const QAbstractItemModel* shown = browser.table->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            texts.push_back(shown->index(row, column).data().toString().toStdString());
        return texts;
    }
    // Name -> how many others hold its GUID, for the object rows.
    static std::map<std::string, std::string> Sharers(DownloadsBrowser& browser) {
        std::map<std::string, std::string> sharers;
        const std::vector<std::string> names = Column(browser, CatalogModel::Name);
        const std::vector<std::string> counts = Column(browser, CatalogModel::Sharers);
        // Rows whose Sharers cell is empty are left out; the unreadable-archive rows are such
        // rows, so the map holds objects only. Keys are the whole Name cell, for example "Chair
        // 128".
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!counts[i].empty())
                sharers[names[i]] = counts[i];
        return sharers;
    }
    // Selects the first row in view order whose Name starts with name, since the cell also carries
    // the object number; a miss is recorded as a failure without ending the test.
    static void SelectRowNamed(DownloadsBrowser& browser, const std::string& name) {
        const std::vector<std::string> names = Column(browser, CatalogModel::Name);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i].starts_with(name)) {
                browser.table->selectRow(static_cast<int>(i));
                return;
            }
        ADD_FAILURE() << "no row named " << name;
    }
    // Compares with every '&' removed, so a mnemonic marker anywhere in an item's text does not
    // stop the match.
    static QAction* MenuAction(DownloadsBrowser& browser, const QString& text) {
        for (QAction* action : browser.rowMenu->actions())
            if (action->text().remove(QLatin1Char('&')) == text)
                return action;
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }

    // Filled in by the constructor from WriteDownloads; the tests reach the written paths through
    // it.
    Downloads downloads;
};

TEST_F(DownloadsBrowserTest, ListsEveryObjectWithItsConflictsAndEveryUnreadableArchive) {
    DownloadsBrowser& browser = Browse();
    // Five objects are living.iff's three plus study.iff's two; broken.iff is the single
    // unreadable archive.
    EXPECT_EQ(browser.model().objectCount(), 5);
    EXPECT_EQ(browser.model().unreadableCount(), 1);
    // Conflicts within one archive (Chair, Lamp) and across two (Sofa, Stool).
    EXPECT_EQ(Sharers(browser), (std::map<std::string, std::string>{{"Chair  128", "1"},
                                                                    {"Desk  129", "0"},
                                                                    {"Lamp  129", "1"},
                                                                    {"Sofa  130", "1"},
                                                                    {"Stool  128", "1"}}));

    // Every shown row, the unreadable one included, keyed by its Name cell; the cells are kept in
    // the order Price, Room, Type, Guid, File.
    const QAbstractItemModel* shown = browser.table->model();
    std::map<std::string, std::vector<std::string>> rows;
    for (int row = 0; row < shown->rowCount(); ++row) {
        std::vector<std::string> cells;
        for (const int column : {CatalogModel::Price, CatalogModel::Room, CatalogModel::Type,
                                 CatalogModel::Guid, CatalogModel::File})
            cells.push_back(shown->index(row, column).data().toString().toStdString());
        rows[shown->index(row, CatalogModel::Name).data().toString().toStdString()] = cells;
    }
    // The Lamp: price 80, room bits 130 split into two room names, type kLighting, GUID bytes 1,
    // 0, 0, 0 written as eight hex digits, and the file relative to the folder.
    EXPECT_EQ(rows["Lamp  129"], (std::vector<std::string>{"80", "Bedroom, Study", "Lighting",
                                                           "01000000", "living.iff"}));
    EXPECT_EQ(rows["Stool  128"],
              (std::vector<std::string>{"90", "Kitchen", "Seating", "02000000", "sub/study.iff"}));
    // The unreadable archive is a row of its own, with the reason where the description goes.
    ASSERT_TRUE(rows.contains("(unreadable)"));
    // Index 4 is the File cell, from the column order above.
    EXPECT_EQ(rows["(unreadable)"][4], "broken.iff");
}

// A link to nothing named like an archive is listed with the reason, as `catalog` lists it, and
// stays listed after F5.
TEST_F(DownloadsBrowserTest, APathTheWalkCannotUseIsARowWithItsReason) {
#ifdef _WIN32
    GTEST_SKIP() << "mingw's std::filesystem makes no symbolic links on Windows";
#endif
    // The link's target does not exist, so reading gone.iff fails with the system's reason, which
    // the row shows where a description goes, with an empty Size.
    std::filesystem::create_symlink(downloads.folder / "nowhere", downloads.folder / "gone.iff");
    DownloadsBrowser& browser = Browse();
    const auto goneRow = [&browser]() -> std::vector<std::string> {
        const QAbstractItemModel* shown = browser.table->model();
        for (int row = 0; row < shown->rowCount(); ++row) {
            if (shown->index(row, CatalogModel::File).data().toString() != "gone.iff")
                continue;
            std::vector<std::string> cells;
            for (const int column :
                 {CatalogModel::Name, CatalogModel::Description, CatalogModel::Size})
                cells.push_back(shown->index(row, column).data().toString().toStdString());
            return cells;
        }
        return {};
    };
    // The Name, Description and Size cells of the gone.iff row as goneRow gathers them; an empty
    // vector from goneRow means no such row was found.
    const std::vector<std::string> expected = {"(unreadable)", "No such file or directory", ""};
    // Two unreadable rows: broken.iff and the dangling link.
    EXPECT_EQ(browser.model().unreadableCount(), 2);
    EXPECT_EQ(goneRow(), expected);
    // F5 reads the folder again; the dangling link has to come back as the same row instead of
    // being dropped as a file that has gone.
    QTest::keyClick(browser.table, Qt::Key_F5);
    EXPECT_EQ(browser.model().unreadableCount(), 2);
    EXPECT_EQ(goneRow(), expected);
}

TEST_F(DownloadsBrowserTest, FiltersAndSortsAsTheUserAsks) {
    DownloadsBrowser& browser = Browse();
    // Each case sets one filter on a browser first reset to no filter, and names the rows that
    // must stay in sight.
    struct Case {
        const char* name;
        std::function<void(DownloadsBrowser&)> apply;
        std::vector<std::string> shownNames; // sorted by name
    };
    // The name cases show the search ignores case; the GUID cases show it matches the hex text as
    // a substring ("3000000" lies inside "03000000") and accepts a leading 0x.
    const std::vector<Case> cases = {
        {"search over the names, any case",
         [](auto& b) { b.search->setText("sTo"); },
         {"Stool  128"}},
        {"search over the file",
         [](auto& b) { b.search->setText("sub/"); },
         {"Desk  129", "Stool  128"}},
        {"a room among several",
         [](auto& b) { b.rooms->setCurrentText("Study"); },
         {"Desk  129", "Lamp  129"}},
        {"a type",
         [](auto& b) { b.types->setCurrentText("Seating"); },
         {"Chair  128", "Sofa  130", "Stool  128"}},
        {"only GUID conflicts",
         [](auto& b) { b.onlyConflicts->setChecked(true); },
         {"Chair  128", "Lamp  129", "Sofa  130", "Stool  128"}},
        {"only unreadable archives",
         [](auto& b) { b.onlyUnreadable->setChecked(true); },
         {"(unreadable)"}},
        {"a GUID's eight hex digits",
         [](auto& b) { b.search->setText("02000000"); },
         {"Sofa  130", "Stool  128"}},
        {"a GUID without its leading zero",
         [](auto& b) { b.search->setText("3000000"); },
         {"Desk  129"}},
        {"a GUID written with 0x",
         [](auto& b) { b.search->setText("0x1000000"); },
         {"Chair  128", "Lamp  129"}},
        {"the whole path of a file",
         [this](auto& b) { b.search->setText(QString::fromStdString(downloads.study.string())); },
         {"Desk  129", "Stool  128"}},
        {"a search that nothing matches", [](auto& b) { b.search->setText("zzz"); }, {}},
        {"a price range, both ends included",
         [](auto& b) {
             // Both ends are included: the Stool at 90 and the Chair at 450 stay, the Lamp at 80
             // and the Sofa at 1000 go, and the unreadable row, having no price, goes too.
             b.lowestPrice->setText("90");
             b.highestPrice->setText("450");
         },
         {"Chair  128", "Desk  129", "Stool  128"}},
        {"a price range open above", [](auto& b) { b.lowestPrice->setText("451"); }, {"Sofa  130"}},
    };
    for (const Case& c : cases) {
        // Every filter is reset before each case so that the cases do not stack; rooms and types
        // go back to their first entry, which these cases rely on as showing everything.
        browser.search->clear();
        browser.rooms->setCurrentIndex(0);
        browser.types->setCurrentIndex(0);
        browser.onlyConflicts->setChecked(false);
        browser.onlyUnreadable->setChecked(false);
        browser.lowestPrice->clear();
        browser.highestPrice->clear();
        c.apply(browser);
        // Sorted by name each time so that shownNames can be compared in one fixed order, whatever
        // order the filter leaves behind.
        browser.table->sortByColumn(CatalogModel::Name, Qt::AscendingOrder);
        EXPECT_EQ(Column(browser, CatalogModel::Name), c.shownNames) << c.name;
    }

    // Numbers sort as numbers: 1000 after 450, not before 80.
    browser.search->clear();
    // The last case left a lowest price of 451; clearing it brings all five objects back before
    // the price sort.
    browser.lowestPrice->clear();
    browser.onlyUnreadable->setChecked(false);
    browser.table->sortByColumn(CatalogModel::Price, Qt::AscendingOrder);
    // The unreadable row's Price cell is empty and is erased before comparing. As text "1000"
    // would come before "300" and "80"; as numbers it comes last.
    std::vector<std::string> prices = Column(browser, CatalogModel::Price);
    std::erase(prices, "");
    EXPECT_EQ(prices, (std::vector<std::string>{"80", "90", "300", "450", "1000"}));
}

// Escape and Ctrl+W close the browser from any of its controls; Tab leaves the table for the next
// control instead of walking its cells.
TEST_F(DownloadsBrowserTest, TheKeyboardClosesTheWindowAndTabLeavesTheTable) {
    // from picks the control that holds the focus when the keys are pressed; a plain function
    // pointer is enough because the lambdas capture nothing.
    struct Case {
        const char* name;
        QWidget* (*from)(DownloadsBrowser&);
        QKeyCombination keys;
    };
    const Case cases[] = {
        {"Escape in the table", [](DownloadsBrowser& b) -> QWidget* { return b.table; },
         QKeyCombination(Qt::Key_Escape)},
        {"Ctrl+W in the search box", [](DownloadsBrowser& b) -> QWidget* { return b.search; },
         QKeyCombination(Qt::ControlModifier, Qt::Key_W)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Browse on each pass: closing deletes the browser, so the previous pass's
        // reference is of no further use.
        DownloadsBrowser& browser = Browse();
        browser.activateWindow();
        // The keys are sent only once the browser is the active window, so that its shortcuts can
        // reach it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&browser));
        QWidget* control = c.from(browser);
        control->setFocus();
        QTest::keyClick(control, c.keys.key(), c.keys.keyboardModifiers());
        EXPECT_FALSE(browser.isVisible());
        // Delivers pending deferred deletions so that main().windows().browser reads empty
        // afterwards, showing the window was deleted and not just hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(main().windows().browser);
    }

    DownloadsBrowser& browser = Browse();
    browser.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&browser));
    browser.table->setFocus();
    // A current cell in the Name column, so the check after Tab can see whether Tab moved it to
    // the next column.
    browser.table->setCurrentIndex(browser.table->model()->index(0, CatalogModel::Name));
    QTest::keyClick(browser.table, Qt::Key_Tab);
    // Focus has left the table while the current cell stayed in the Name column: Tab went to the
    // next control instead of the next cell.
    EXPECT_FALSE(browser.table->hasFocus());
    EXPECT_EQ(browser.table->currentIndex().column(), CatalogModel::Name);
}

// Names sort as a person counts: the digits in them as numbers, without case.
TEST(CatalogModelTest, NamesSortNaturally) {
    // Rows built by hand with names only; no file is read, and the model works without a view.
    ArchiveRows rows;
    for (const char* name : {"Object 10", "object 9", "Object 100", "Chair 2", "Chair 10b",
                             "Chair 10a", "Object 09x"}) {
        CatalogRow row;
        row.archive = "a.iff";
        row.objectName = name;
        rows.objects.push_back(row);
    }
    std::vector<ArchiveRows> batch;
    batch.push_back(std::move(rows));
    CatalogModel model;
    model.append(std::move(batch));
    // The expected order traced: "Chair 2" before "Chair 10a" since 2 is less than 10, "10a"
    // before "10b", "object 9" before "Object 09x" because case is ignored and 09 counts as 9, and
    // "Object 10" before "Object 100".
    model.sort(CatalogModel::Name);
    std::vector<std::string> names;
    for (int row = 0; row < model.objectCount(); ++row)
        names.push_back(model.objectAt(row)->objectName);
    EXPECT_EQ(names, (std::vector<std::string>{"Chair 2", "Chair 10a", "Chair 10b", "object 9",
                                               "Object 09x", "Object 10", "Object 100"}));
}

// The window comes back no larger than the screen, whatever size it was closed at; its status
// line is cut to its width with the whole text in the tooltip, never widening the window.
TEST_F(DownloadsBrowserTest, TheWindowFitsTheScreenAndItsStatusLineItsWidth) {
    DownloadsBrowser* browser = &Browse();
    const QRect screen = browser->screen()->availableGeometry();
    // The first opening already lies within the screen's available area.
    EXPECT_TRUE(screen.contains(browser->geometry()));
    // Twice the screen's size, placed 300 pixels in from its top-left corner: a geometry that
    // cannot fit, held by the window as it closes.
    browser->setGeometry(QRect(screen.topLeft() + QPoint(300, 300), screen.size() * 2));
    browser->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A new browser after the old one was deleted; its geometry must come back reduced to fit
    // inside the screen.
    browser = &Browse();
    EXPECT_TRUE(screen.contains(browser->geometry()))
        << browser->x() << "," << browser->y() << " " << browser->width() << "x"
        << browser->height();

    // Six rows shown: five objects plus one unreadable archive.
    const QString whole =
        QStringLiteral("6 rows shown; 5 objects and 1 unreadable archive in the folder");
    // Narrower than its text (a long folder's counts at twice the scale, say).
    browser->counts->resize(120, browser->counts->height());
    // At 120 pixels the text cannot fit: the tooltip keeps the whole text, the label shows a
    // shortened one ending in an ellipsis, and what it shows fits within the label's width.
    EXPECT_EQ(browser->counts->toolTip(), whole);
    EXPECT_TRUE(browser->counts->text().endsWith(QChar(0x2026)))
        << browser->counts->text().toStdString();
    EXPECT_LE(browser->counts->fontMetrics().horizontalAdvance(browser->counts->text()),
              browser->counts->width());
    // Widening the window gives the label room again; processEvents lets the layout resize the
    // label before its text is checked.
    browser->resize(std::min(screen.width(), 800), 300);
    QApplication::processEvents();
    EXPECT_EQ(browser->counts->text(), whole);
    // The label's minimum width stays below its full text's width, so a long status text does not
    // force the window wider.
    EXPECT_LT(browser->counts->minimumSizeHint().width(),
              browser->counts->fontMetrics().horizontalAdvance(whole));
}

// Open Containing Folder says why it could not open the folder, in a message box.
TEST_F(DownloadsBrowserTest, AFolderThatCannotBeOpenedIsReported) {
    DownloadsBrowser& browser = Browse();
    // Removed after the reading, so the Desk row still points into a folder that no longer exists.
    std::filesystem::remove_all(downloads.folder / "sub");
    SelectRowNamed(browser, "Desk");
    MenuAction(browser, "Open Containing Folder")->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    // The message starts with that folder's path written with the platform's separators.
    EXPECT_TRUE(messages.shown[0].text.startsWith(
        QDir::toNativeSeparators(QString::fromStdString((downloads.folder / "sub").string()))))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[0].title, "Open Containing Folder");
}

TEST_F(DownloadsBrowserTest, RefreshReadsAgainOnlyWhatChangedAndDropsWhatIsGone) {
    DownloadsBrowser& browser = Browse();
    // The study archive changes, the broken one goes, a new one comes.
    WriteFile(downloads.study.string(),
              TestArchive({{"Stool", 128, 0, 95, kKitchen, kSeating, {9, 0, 0, 0}}}));
    // With broken.iff gone, the refresh must drop its unreadable row.
    std::filesystem::remove(downloads.broken);
    // A new archive whose Rug holds GUID 4, shared by nobody.
    WriteFile((downloads.folder / "new.iff").string(),
              TestArchive({{"Rug", 128, 0, 60, kLivingRoom, 0, {4, 0, 0, 0}}}));
    // Other names for a file already listed add nothing, as in the first reading.
    std::filesystem::create_hard_link(downloads.living, downloads.folder / "again.iff");
#ifndef _WIN32 // mingw's std::filesystem makes no symbolic links on Windows
    // A second name for study.iff; like the hard link above, it must not add the Stool twice.
    std::filesystem::create_symlink(downloads.study, downloads.folder / "also.iff");
#endif
    // F5 on the table starts the refresh that the checks below examine.
    QTest::keyClick(browser.table, Qt::Key_F5);

    // Traced: living.iff's three, study.iff now one Stool, new.iff's Rug make five; nothing is
    // unreadable. The Stool's GUID is now 9, so the Sofa's count drops to 0, and the Desk has gone
    // with the old study.iff.
    EXPECT_EQ(browser.model().objectCount(), 5);
    EXPECT_EQ(browser.model().unreadableCount(), 0);
    EXPECT_EQ(Sharers(browser), (std::map<std::string, std::string>{{"Chair  128", "1"},
                                                                    {"Lamp  129", "1"},
                                                                    {"Rug  128", "0"},
                                                                    {"Sofa  130", "0"},
                                                                    {"Stool  128", "0"}}));
}

TEST_F(DownloadsBrowserTest, EnterOpensTheArchiveInTheMainWindowWithTheObjectSelected) {
    DownloadsBrowser& browser = Browse();
    SelectRowNamed(browser, "Desk");
    // Return acts on the selected row: its archive opens in the main window with that object
    // selected in the list.
    QTest::keyClick(browser.table, Qt::Key_Return);
    EXPECT_EQ(main().document().path(), downloads.study.string());
    ASSERT_NE(main().controls().List1->currentItem(), nullptr);
    EXPECT_TRUE(main().controls().List1->currentItem()->text().startsWith("Desk"));
}

TEST_F(DownloadsBrowserTest, MoveToTrashAsksAndNeverDeletesOutright) {
#ifdef _WIN32
    GTEST_SKIP() << "the trash checked here is the Linux desktop's; Windows has a Recycle Bin";
#endif
    // The desktop's trash of this test, not the user's.
    const std::filesystem::path data = workFolder / "data";
    // XDG_DATA_HOME moves the desktop's trash to data/Trash, where the test looks for the file; it
    // is unset again once the move is done.
    std::filesystem::create_directories(data);
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.string()));
    DownloadsBrowser& browser = Browse();

    SelectRowNamed(browser, "Desk");
    // The fake message box answers Cancel to the confirming question: nothing moves and all five
    // rows stay.
    messages.answers = {MessageAnswer::Cancel};
    MenuAction(browser, "Move to Trash...")->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    // The question names the archive file, since the whole file goes, not only the selected
    // object.
    EXPECT_TRUE(messages.shown[0].text.contains("study.iff"));
    EXPECT_TRUE(std::filesystem::exists(downloads.study));
    EXPECT_EQ(browser.model().objectCount(), 5);

    SelectRowNamed(browser, "Desk");
    messages.answers = {MessageAnswer::Ok};
    // Answered OK this time: the file is moved into the trash's files folder, not deleted.
    MenuAction(browser, "Move to Trash...")->trigger();
    qunsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(std::filesystem::exists(downloads.study));
    EXPECT_TRUE(std::filesystem::exists(data / "Trash" / "files" / "study.iff"));
    // Three rows are left once study.iff's Desk and Stool go.
    EXPECT_EQ(browser.model().objectCount(), 3);
    EXPECT_EQ(Sharers(browser)["Sofa  130"], "0"); // its conflict left with the Stool
}

// Where the trash folder is missing it is made first; where none can be made, nothing moves. Qt
// itself would move the file into "files" under the working folder and report success.
TEST_F(DownloadsBrowserTest, MoveToTrashMakesTheTrashFolderOrMovesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "the trash checked here is the Linux desktop's; Windows has a Recycle Bin";
#endif
    // A plain file where a folder would be needed, so notAFolder / "share" can never be made for
    // the second case.
    const std::filesystem::path notAFolder = workFolder / "plain-file";
    WriteFile(notAFolder.string(), Bytes(1, 0));
    struct Case {
        const char* name;
        std::filesystem::path dataHome;
        bool moved;
    };
    const Case cases[] = {
        {"a data folder not made yet", workFolder / "new-home" / "share", true},
        {"a data folder that cannot be made", notAFolder / "share", false},
    };
    const std::filesystem::path working = std::filesystem::current_path();
    // The working folder becomes workFolder so that the check for a stray "files" folder looks
    // where such a move would put it; the old working folder is restored at the end.
    std::filesystem::current_path(workFolder);
    for (const Case& c : cases) {
        // The first case moved study.iff away; writing the set again gives each case the same
        // files.
        WriteDownloads(workFolder);
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(c.dataHome.string()));
        DownloadsBrowser& browser = Browse();
        SelectRowNamed(browser, "Desk");
        messages.answers = {MessageAnswer::Ok};
        messages.shown.clear();
        MenuAction(browser, "Move to Trash...")->trigger();
        qunsetenv("XDG_DATA_HOME");
        // The trash folders under a missing data folder are made and the file is moved there;
        // under a plain file nothing can be made, and the archive stays where it was.
        EXPECT_EQ(std::filesystem::exists(c.dataHome / "Trash" / "files" / "study.iff"), c.moved)
            << c.name;
        EXPECT_EQ(std::filesystem::exists(downloads.study), !c.moved) << c.name;
        EXPECT_FALSE(std::filesystem::exists(workFolder / "files")) << c.name;
        EXPECT_EQ(messages.shown.size(), c.moved ? 1u : 2u) << c.name; // the question, the refusal
    }
    std::filesystem::current_path(working);
}

// From the keyboard (the Menu key, Shift+F10) the menu stands beside the focused row and acts on
// it: a selection elsewhere, perhaps out of sight, gives way to it. The questions of the actions
// that remove or replace name the file, and Enter answers them Cancel.
TEST_F(DownloadsBrowserTest, TheKeyboardMenuActsOnTheFocusedRowItStandsBeside) {
    const std::filesystem::path data = workFolder / "data";
    std::filesystem::create_directories(data);
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.string()));
    DownloadsBrowser& browser = Browse();
    // Small enough that only a row or two are in sight, so scrolling can hide the focused row.
    browser.resize(700, 220); // a row or two in sight
    QTableView& table = *browser.table;
    const std::vector<std::string> names = Column(browser, CatalogModel::Name);
    // The view-order index of the first name starting with start, or names.size() when there is
    // none, which the assertion below catches.
    const auto rowOf = [&names](const std::string& start) {
        return static_cast<int>(
            std::find_if(names.begin(), names.end(),
                         [&](const std::string& name) { return name.starts_with(start); }) -
            names.begin());
    };
    const int desk = rowOf("Desk");
    const int sofa = rowOf("Sofa");
    ASSERT_LT(std::max(desk, sofa), static_cast<int>(names.size()));

    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key keys[] = {{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
                        {"the Menu key", Qt::Key_Menu, Qt::NoModifier}};
    // Each key is tried from the same start: Sofa selected, Desk current, Desk scrolled out of
    // sight.
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        // Sofa (living.iff) selected; the focus moved to Desk (study.iff) without selecting it,
        // and the list scrolled away from it.
        table.selectionModel()->setCurrentIndex(table.model()->index(sofa, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
        // Ctrl+Up and Ctrl+Down move the current index without changing the selection, so the Sofa
        // stays selected while the focus reaches the Desk.
        while (table.currentIndex().row() > desk)
            QTest::keyClick(&table, Qt::Key_Up, Qt::ControlModifier);
        while (table.currentIndex().row() < desk)
            QTest::keyClick(&table, Qt::Key_Down, Qt::ControlModifier);
        ASSERT_EQ(table.currentIndex().row(), desk);
        ASSERT_FALSE(table.selectionModel()->isRowSelected(desk, QModelIndex()));
        // Scrolled to the end; the assertion after it makes sure the Desk row is out of sight
        // before the key is pressed.
        table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum());
        ASSERT_FALSE(table.viewport()->rect().intersects(table.visualRect(table.currentIndex())));

        // The menu must bring the row back into sight, stand at its bottom-left corner in global
        // coordinates, and leave the Desk as the only selected row.
        QTest::keyClick(&table, key.key, key.modifiers);
        ASSERT_TRUE(browser.rowMenu->isVisible());
        const QRect row = table.visualRect(table.currentIndex());
        EXPECT_TRUE(table.viewport()->rect().contains(row));
        EXPECT_EQ(browser.rowMenu->pos(), table.viewport()->mapToGlobal(row.bottomLeft()));
        browser.rowMenu->hide();
        const QModelIndexList selected = table.selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.front().row(), desk);

        messages.shown.clear();
        // One Cancel for each action's question, so neither file is touched.
        messages.answers = {MessageAnswer::Cancel, MessageAnswer::Cancel};
        MenuAction(browser, "Move to Trash...")->trigger();
        MenuAction(browser, "Give a New GUID...")->trigger();
        ASSERT_EQ(messages.shown.size(), 2u);
        // Each question names study.iff and not living.iff, the Sofa's archive, and has Cancel as
        // its default, so Enter answers Cancel.
        for (const MessageRequest& question : messages.shown) {
            SCOPED_TRACE(question.text.toStdString());
            EXPECT_TRUE(question.text.contains(QStringLiteral("study.iff")));
            EXPECT_FALSE(question.text.contains(QStringLiteral("living.iff")));
            EXPECT_EQ(question.defaultAnswer, MessageAnswer::Cancel);
        }
        EXPECT_TRUE(std::filesystem::exists(downloads.study));
        EXPECT_TRUE(std::filesystem::exists(downloads.living));
    }
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(DownloadsBrowserTest, SaveACopyWithNewGuidsAddsTheCopyWithoutAConflict) {
    DownloadsBrowser& browser = Browse();
    SelectRowNamed(browser, "Sofa");
    // The dialog's answer has no extension; copy.iff is the file checked, so the extension is
    // added when missing.
    fileDialogs.answers = {QString::fromStdString((downloads.folder / "copy").string())};
    MenuAction(browser, "Save a Copy with New GUIDs...")->trigger();

    ASSERT_TRUE(std::filesystem::exists(downloads.folder / "copy.iff"));
    // Eight rows: the five before plus living.iff's three objects, the Sofa's whole archive
    // copied.
    EXPECT_EQ(browser.model().objectCount(), 8);
    const std::vector<std::string> files = Column(browser, CatalogModel::File);
    const std::vector<std::string> names = Column(browser, CatalogModel::Name);
    const std::vector<std::string> sharers = Column(browser, CatalogModel::Sharers);
    // Every row from copy.iff reads 0 sharers: the new GUIDs match neither the originals nor one
    // another.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i] == "copy.iff") {
            EXPECT_EQ(sharers[i], "0") << names[i];
        }
}

} // namespace

TEST_F(DownloadsBrowserTest, ANewGuidSeparatesTwoObjectsOfOneArchiveInPlace) {
    DownloadsBrowser& browser = Browse();
    // The bytes before any change, compared with the file later and with its backup.
    const Bytes before = ReadFile(downloads.living.string());

    SelectRowNamed(browser, "Lamp");
    messages.answers = {MessageAnswer::Cancel};
    MenuAction(browser, "Give a New GUID...")->trigger();
    // Cancelled: the file is unchanged, byte for byte.
    EXPECT_EQ(ReadFile(downloads.living.string()), before);

    SelectRowNamed(browser, "Lamp");
    messages.answers = {MessageAnswer::Ok};
    MenuAction(browser, "Give a New GUID...")->trigger();
    const Bytes after = ReadFile(downloads.living.string());
    // Same size with different bytes: the GUID is rewritten in place, nothing added or removed.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    // The archive's earlier bytes are kept beside it in FILE.bak.
    EXPECT_EQ(ReadFile(downloads.living.string() + ".bak"), before);
    // The rows hold what the file now holds, and the conflict is gone, without a new reading.
    const ArchiveRows reread = ReadArchiveRows(downloads.living.string());
    ASSERT_EQ(reread.objects.size(), 3u);
    const std::vector<std::string> names = Column(browser, CatalogModel::Name);
    const std::vector<std::string> guids = Column(browser, CatalogModel::Guid);
    // objects[1] is the Lamp, the second object written; its GUID in the file has to be the one in
    // the Lamp's row.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == "Lamp  129") {
            EXPECT_EQ(guids[i], reread.objects[1].guid.value_or("none"));
        }
    EXPECT_EQ(Sharers(browser)["Lamp  129"], "0");
    EXPECT_EQ(Sharers(browser)["Chair  128"], "0");
    // The folder read anew, as guids reads it, agrees: the two no longer share a GUID.
    FolderCatalogReader folder({downloads.folder.string()});
    std::vector<CatalogRow> everything;
    for (std::size_t i = 0; i < folder.archiveCount(); ++i)
        for (CatalogRow& row : folder.read(i).objects)
            everything.push_back(std::move(row));
    CountSharers(everything);
    for (const CatalogRow& row : everything)
        if (row.archive == downloads.living.string() && row.objectIndex < 2) {
            EXPECT_EQ(row.sharers, 0) << row.objectName;
        }

    // A second new GUID keeps the first backup: FILE.bak stays the archive before the browser.
    SelectRowNamed(browser, "Sofa");
    // The Sofa gets a new GUID too: FILE.bak must still hold the bytes from before the first
    // change, and the Stool loses its partner.
    messages.answers = {MessageAnswer::Ok};
    MenuAction(browser, "Give a New GUID...")->trigger();
    EXPECT_EQ(ReadFile(downloads.living.string() + ".bak"), before);
    EXPECT_EQ(Sharers(browser)["Stool  128"], "0");
}

// The browser and the main window write one archive through its one document: FILE.bak keeps the
// archive as it was before the new GUID, also after the main window opened it and saved a price.
TEST_F(DownloadsBrowserTest, TheBackupOfANewGuidIsKeptByTheMainWindowsNextSave) {
    DownloadsBrowser& browser = Browse();
    const std::string living = downloads.living.string();
    const Bytes before = ReadFile(living);
    SelectRowNamed(browser, "Lamp");
    messages.answers = {MessageAnswer::Ok};
    MenuAction(browser, "Give a New GUID...")->trigger();
    const Bytes withNewGuid = ReadFile(living);
    ASSERT_NE(withNewGuid, before);
    // The backup holds the state before the browser wrote the new GUID.
    ASSERT_EQ(ReadFile(living + ".bak"), before);

    // The main window opens the same archive the browser has just changed.
    main().OpenArchiveFile(QString::fromStdString(living));
    main().editAttributes();
    ScoreFrm* form = main().windows().scoreFrm;
    ASSERT_NE(form, nullptr);
    form->txtprice->setFocus();
    form->txtprice->selectAll();
    // Types 999 over the selected price text.
    QTest::keyClicks(form->txtprice, "999");
    messages.answers = {MessageAnswer::Ok};
    // OK saves the price into living.iff through the same document.
    form->cmdOK->click();
    EXPECT_EQ(messages.shown.back().text, "Monetary Value Updated!");
    EXPECT_NE(ReadFile(living), withNewGuid);
    // The main window's save leaves FILE.bak as it was, the archive before the new GUID.
    EXPECT_EQ(ReadFile(living + ".bak"), before);
}

TEST_F(DownloadsBrowserTest, ANewGuidIsNotWrittenIntoAnArchiveChangedSinceItWasRead) {
    DownloadsBrowser& browser = Browse();
    // Another program puts other objects there: index 1 may no longer be the Lamp.
    const Bytes changed = TestArchive({{"Rug", 128, 0, 60, kLivingRoom, 0, {1, 0, 0, 0}},
                                       {"Vase", 129, 0, 70, kLivingRoom, 0, {1, 0, 0, 0}},
                                       {"Bed", 130, 0, 900, kBedroom, 0, {5, 0, 0, 0}},
                                       {"Bath", 131, 0, 900, 4, 0, {6, 0, 0, 0}}});
    // Written after the browser's reading: four objects now, so index 1 is the Vase, not the Lamp.
    WriteFile(downloads.living.string(), changed);
    SelectRowNamed(browser, "Lamp");
    messages.answers = {MessageAnswer::Ok};
    MenuAction(browser, "Give a New GUID...")->trigger();
    // Nothing is written and no backup made; the Lamp's row keeps its conflict, since no row was
    // updated.
    EXPECT_EQ(ReadFile(downloads.living.string()), changed);
    EXPECT_FALSE(std::filesystem::exists(downloads.living.string() + ".bak"));
    ASSERT_EQ(messages.shown.size(), 2u); // the question, then why nothing was written
    EXPECT_EQ(Sharers(browser)["Lamp  129"], "1");
}

TEST(CatalogModelTest, AGuidSharedAcrossBatchesIsCountedOnBothSides) {
    // Builds one archive's rows with only the path, object index and GUID text set.
    const auto archive = [](const char* path, std::vector<std::string> guids) {
        ArchiveRows rows;
        for (std::size_t i = 0; i < guids.size(); ++i) {
            CatalogRow row;
            row.archive = path;
            row.objectIndex = static_cast<int>(i);
            row.guid = guids[i];
            rows.objects.push_back(row);
        }
        return rows;
    };
    // Nothing is sorted here, so objectAt follows the order in which rows were appended.
    CatalogModel model;
    std::vector<ArchiveRows> first;
    first.push_back(archive("a.iff", {"01", "02", "02"}));
    model.append(std::move(first));
    std::vector<ArchiveRows> second;
    second.push_back(archive("b.iff", {"01", "03"}));
    second.push_back(archive("c.iff", {"02"}));
    model.append(std::move(second));

    const auto sharers = [&model] {
        std::vector<int> counts;
        for (int row = 0; row < model.objectCount(); ++row)
            counts.push_back(model.objectAt(row)->sharers);
        return counts;
    };
    // Traced: 01 is held by a.iff and b.iff, 1 other each; 02 by two in a.iff and one in c.iff, 2
    // others each; 03 only by b.iff, 0.
    EXPECT_EQ(sharers(), (std::vector<int>{1, 2, 2, 1, 0, 2}));

    // A third batch reaches holders from both earlier ones.
    std::vector<ArchiveRows> third;
    third.push_back(archive("d.iff", {"03", "02"}));
    model.append(std::move(third));
    // d.iff adds a fourth holder of 02, so those four read 3, and a second holder of 03, so
    // b.iff's 03 and d.iff's 03 read 1.
    EXPECT_EQ(sharers(), (std::vector<int>{1, 3, 3, 1, 1, 3, 1, 3}));

    // Rows that leave (F5 found b.iff gone) move the others; the counts are made anew, and rows
    // read afterwards still find every holder.
    model.replaceArchives({{"b.iff", ArchiveRows{}}});
    // Without b.iff, a.iff's 01 and d.iff's 03 are alone and read 0; the four holders of 02 still
    // read 3.
    EXPECT_EQ(sharers(), (std::vector<int>{0, 3, 3, 3, 0, 3}));
    std::vector<ArchiveRows> fourth;
    fourth.push_back(archive("e.iff", {"01", "03"}));
    model.append(std::move(fourth));
    // e.iff's 01 and 03 pair with a.iff's 01 and d.iff's 03, so those four read 1.
    EXPECT_EQ(sharers(), (std::vector<int>{1, 3, 3, 3, 1, 3, 1, 1}));
}

TEST(CatalogModelTest, RowsReadLaterJoinTheSortOrderAndTheSelectionFollowsItsRow) {
    // Builds a one-archive batch with names and prices set; the price is narrowed to std::int16_t,
    // which these prices fit.
    const auto archive = [](const char* path, std::vector<std::pair<std::string, int>> objects) {
        ArchiveRows rows;
        for (const auto& [name, price] : objects) {
            CatalogRow row;
            row.archive = path;
            row.objectName = name;
            row.price = static_cast<std::int16_t>(price);
            rows.objects.push_back(row);
        }
        std::vector<ArchiveRows> batch;
        batch.push_back(std::move(rows));
        return batch;
    };
    const auto names = [](const CatalogModel& model) {
        std::vector<std::string> shown;
        for (int row = 0; row < model.objectCount(); ++row)
            shown.push_back(model.objectAt(row)->objectName);
        return shown;
    };
    CatalogModel model;
    model.append(archive("a.iff", {{"delta", 5}, {"Bravo", 1000}}));
    // Sorted by name ignoring case: Bravo, then delta, so row 1 is delta.
    model.sort(CatalogModel::Name);
    const QPersistentModelIndex selected = model.index(1, CatalogModel::Name); // delta
    // The new rows join the name order at once, with no further sort call, and the persistent
    // index follows delta to row 3.
    model.append(archive("b.iff", {{"charlie", 80}, {"Alpha", 450}, {"echo", 90}}));
    EXPECT_EQ(names(model),
              (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta", "echo"}));
    EXPECT_EQ(selected.row(), 3);

    // By price, highest first: Bravo 1000, Alpha 450, echo 90, charlie 80, delta 5, so delta moves
    // to row 4.
    model.sort(CatalogModel::Price, Qt::DescendingOrder);
    EXPECT_EQ(names(model),
              (std::vector<std::string>{"Bravo", "Alpha", "echo", "charlie", "delta"}));
    EXPECT_EQ(selected.row(), 4);
}

// View > Drawn Objects: the sample's objects drawn from their sprites, made beside the window and
// shown once ready; an object without sprites keeps its catalog thumbnail; the choice is kept for
// the next browser.
TEST_F(DownloadsBrowserTest, DrawnObjectsReplaceTheThumbnailsAndTheChoiceIsKept) {
    const std::filesystem::path sample = downloads.folder / "sample.iff";
    // The sample's objects have sprites to draw, unlike the ones TestArchive writes.
    std::filesystem::copy_file(TESSILOR_SAMPLE, sample);
    DownloadsBrowser* browser = &Browse();
    // Selects the row by name and returns its Thumbnail cell's decoration, a QPixmap when there is
    // a picture.
    const auto decoration = [&](const std::string& name) {
        SelectRowNamed(*browser, name);
        const QModelIndex row = browser->table->selectionModel()->selectedRows().value(0);
        return row.siblingAtColumn(CatalogModel::Thumbnail).data(Qt::DecorationRole);
    };
    // The catalog thumbnails before the switch, kept for comparing afterwards.
    const QImage armchairThumbnail = decoration("Comfy Armchair").value<QPixmap>().toImage();
    const QImage chairThumbnail = decoration("Chair").value<QPixmap>().toImage();
    ASSERT_FALSE(armchairThumbnail.isNull());

    ASSERT_NE(browser->drawnObjects, nullptr);
    EXPECT_EQ(browser->drawnObjects->text(), QStringLiteral("&Drawn Objects"));
    // Off by default.
    EXPECT_FALSE(browser->drawnObjects->isChecked());
    browser->drawnObjects->trigger();
    // Asked for now, drawn off the window's thread: nothing is shown until then.
    EXPECT_FALSE(decoration("Comfy Armchair").isValid());
    // Asking for the Chair's decoration asks for its drawing as well, so the wait below covers it
    // too.
    decoration("Chair");
    const auto drawnAll = [&] { return browser->model().drawingsPending() == 0; };
    // Waits up to ten seconds for no drawing to be pending, then processEvents delivers the
    // finished pictures to the model.
    ASSERT_TRUE(QTest::qWaitFor(drawnAll, 10000));
    QApplication::processEvents();

    const CatalogRow* armchair = nullptr;
    for (int row = 0; row < browser->model().objectCount(); ++row)
        if (const CatalogRow* object = browser->model().objectAt(row);
            object->objectName == "Comfy Armchair")
            armchair = object;
    ASSERT_NE(armchair, nullptr);
    // The same drawing at 32 by 32 is what the row must show after a format conversion; it must
    // also differ from the thumbnail.
    const QImage expected = DrawObjectPicture(armchair->archive, armchair->objectOffset, {32, 32});
    ASSERT_FALSE(expected.isNull());
    const QImage shown = decoration("Comfy Armchair").value<QPixmap>().toImage();
    EXPECT_EQ(shown.convertToFormat(expected.format()), expected);
    EXPECT_NE(shown.convertToFormat(armchairThumbnail.format()), armchairThumbnail);
    // Chair's archive has no sprites: its thumbnail stays.
    EXPECT_EQ(decoration("Chair").value<QPixmap>().toImage(), chairThumbnail);

    browser->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    browser = &Browse();
    // A new browser starts with the choice kept and the model already drawing.
    EXPECT_TRUE(browser->drawnObjects->isChecked());
    EXPECT_TRUE(browser->model().drawnObjects());
    // Switching off brings the catalog thumbnail back at once.
    browser->drawnObjects->trigger();
    EXPECT_EQ(decoration("Comfy Armchair").value<QPixmap>().toImage(), armchairThumbnail);
}
