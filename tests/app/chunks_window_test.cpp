// An archive without a resource map, opened and given a map from the main window, and the Chunks
// window: what it lists, what it shows of a chunk's bytes, and its export and import.

#include "app/chunks_window.h"

#include "tests/app/app_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

class ChunksWindowTest : public AppTest {
  protected:
    ChunksWindow& OpenChunks() {
        for (QAction* item : main().controls().mnuFile->actions())
            if (item->text() == "Chunks...")
                item->trigger();
        ChunksWindow* window = main().windows().chunks;
        EXPECT_NE(window, nullptr);
        return *window;
    }
    static QAction* Item(QMenu* menu, const QString& text) {
        for (QAction* item : menu->actions())
            if (item->text().remove(QLatin1Char('&')) == text)
                return item;
        ADD_FAILURE() << "no item " << text.toStdString();
        return nullptr;
    }
};

Bytes Chairs() {
    return TestArchive({{"Chair", 128, 7, 450}, {"Lamp", 129, 8, 80}}, {7},
                       {{7, "Comfy Chair", "Sit down."}});
}

TEST_F(ChunksWindowTest, AnArchiveWithoutAMapIsShownReadOnlyAndTakesAMap) {
    const Bytes withoutMap = WithoutMap(Chairs());
    const std::string path = Open(withoutMap, "nomap.iff");

    EXPECT_TRUE(messages.shown.empty()); // the notice replaces the message box
    ASSERT_EQ(main().controls().List1->count(), 2);
    EXPECT_EQ(main().controls().List1->item(1)->text(), "Lamp  129");
    EXPECT_EQ(main().controls().txtPrice->text(), "450");
    EXPECT_FALSE(main().controls().mapNotice->isHidden());
    ASSERT_TRUE(main().controls().AddMapMnu->isEnabled());

    messages.answers = {MessageAnswer::Cancel};
    main().controls().AddMapMnu->trigger();
    EXPECT_EQ(ReadFile(path), withoutMap);

    messages.answers = {MessageAnswer::Ok};
    main().controls().AddMapMnu->trigger();
    ChunkCatalog catalog;
    ASSERT_EQ(ScanArchive(path, catalog).value(), ScanOutcome::Scanned);
    EXPECT_EQ(catalog.objd.count, 2);
    EXPECT_EQ(ReadFile(path + ".bak"), withoutMap);
    EXPECT_TRUE(main().controls().mapNotice->isHidden());
    EXPECT_FALSE(main().controls().AddMapMnu->isEnabled());
    EXPECT_EQ(main().controls().List1->count(), 2);
}

TEST_F(ChunksWindowTest, AnArchiveWhoseChunksDoNotTileStaysUnreadable) {
    Bytes cut = WithoutMap(Chairs());
    cut.resize(cut.size() - 3);
    Open(cut, "cut.iff");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "No Resource Map!");
    // Where the walk stopped: the last chunk runs past the end of the file.
    EXPECT_TRUE(messages.shown[0].text.contains("do not run back to back to its end: the chunk at "
                                                "offset "))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(main().controls().List1->count(), 0);
    EXPECT_TRUE(main().controls().mapNotice->isHidden());
}

TEST_F(ChunksWindowTest, ListsEveryChunkAndShowsTheSelectedOnesBytes) {
    const std::string path = Open(Chairs());
    ChunksWindow& chunks = OpenChunks();
    // Two objects, a bitmap, a catalog description and the map.
    ASSERT_EQ(chunks.table->model()->rowCount(), 5);
    std::vector<std::string> types;
    for (int row = 0; row < 5; ++row)
        types.push_back(chunks.table->model()
                            ->index(row, ChunkListModel::Type)
                            .data()
                            .toString()
                            .toStdString());
    EXPECT_EQ(types, (std::vector<std::string>{"OBJD", "OBJD", "BMP_", "CTSS", "rsmp"}));
    EXPECT_TRUE(chunks.layoutNote->text().contains("5 chunks run back to back"));

    chunks.table->selectRow(1);
    // The second object's header: its offset, then "OBJD" in hex and as text.
    const QString first = chunks.bytesView->toPlainText().section('\n', 0, 0);
    EXPECT_TRUE(first.startsWith(QStringLiteral("%1  4F 42 4A 44")
                                     .arg(chunks.model().chunkAt(1)->offset, 8, 16, QChar('0'))
                                     .toUpper()))
        << first.toStdString();
    EXPECT_TRUE(first.contains(" OBJD")) << first.toStdString(); // and as text
}

TEST_F(ChunksWindowTest, ExportThenImportOfAChunkGivesTheSameFile) {
    const std::string path = Open(Chairs());
    const Bytes original = ReadFile(path);
    ChunksWindow& chunks = OpenChunks();
    chunks.table->selectRow(3); // the catalog description
    const std::string exported = (workFolder / "ctss.bin").string();

    fileDialogs.answers = {QString::fromStdString(exported)};
    Item(chunks.chunkMenu, "Export Chunk...")->trigger();
    EXPECT_EQ(ReadFile(exported), StringTableData({{1, "Comfy Chair", ""}, {1, "Sit down.", ""}}));
    // The dialog proposes the chunk's name beside the archive; a name chosen without a suffix
    // gets the chosen type's.
    EXPECT_TRUE(fileDialogs.shown.back().initialFolder.endsWith(
        QStringLiteral("CTSS-%1.bin").arg(chunks.model().chunkAt(3)->id)));
    fileDialogs.answers = {QString::fromStdString((workFolder / "named").string())};
    Item(chunks.chunkMenu, "Export Chunk...")->trigger();
    EXPECT_EQ(ReadFile((workFolder / "named.bin").string()), ReadFile(exported));

    // Cancel at the question writes nothing; OK writes the same bytes back.
    fileDialogs.answers = {QString::fromStdString(exported)};
    messages.answers = {MessageAnswer::Cancel};
    Item(chunks.chunkMenu, "Import Chunk Data...")->trigger();
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().defaultAnswer, MessageAnswer::Cancel); // Enter writes nothing

    fileDialogs.answers = {QString::fromStdString(exported)};
    messages.answers = {MessageAnswer::Ok};
    Item(chunks.chunkMenu, "Import Chunk Data...")->trigger();
    EXPECT_EQ(ReadFile(path), original);

    // Longer data moves the chunks after it; the main window reads the new description.
    WriteFile(exported, StringTableData({{1, "Comfy Chair", ""}, {1, "Sit down, a while.", ""}}));
    fileDialogs.answers = {QString::fromStdString(exported)};
    messages.answers = {MessageAnswer::Ok};
    Item(chunks.chunkMenu, "Import Chunk Data...")->trigger();
    EXPECT_EQ(ReadFile(path + ".bak"), original);
    main().SelectRow(0);
    EXPECT_EQ(main().controls().OBJDesc->text(), "Sit down, a while.");
    EXPECT_EQ(chunks.table->model()->rowCount(), 5);
}

// On the screen, the selected chunk's bytes fill the pane from the first showing, not one line of
// them; the window comes back where and as large as it was closed, never larger than the screen.
TEST_F(ChunksWindowTest, TheBytesFillThePaneAndTheWindowKeepsItsPlaceOnTheScreen) {
    Open(Chairs());
    ChunksWindow& chunks = OpenChunks();
    chunks.table->selectRow(2); // the thumbnail: many lines of bytes
    chunks.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chunks));
    QApplication::processEvents();
    const int lines =
        static_cast<int>(chunks.bytesView->toPlainText().count(QLatin1Char('\n'))) + 1;
    const int room =
        chunks.bytesView->viewport()->height() / chunks.bytesView->fontMetrics().lineSpacing();
    EXPECT_GT(lines, 1);
    EXPECT_GE(lines, room);

    const QRect screen = chunks.screen()->availableGeometry();
    chunks.setGeometry(QRect(screen.topLeft() + QPoint(10, 40), QSize(400, 300)));
    const QRect kept = chunks.geometry();
    chunks.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ChunksWindow& again = OpenChunks();
    EXPECT_EQ(again.geometry(), kept);

    again.setGeometry(QRect(screen.topLeft() + QPoint(300, 300), screen.size() * 2));
    again.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ChunksWindow& large = OpenChunks();
    EXPECT_TRUE(screen.contains(large.geometry()))
        << large.geometry().x() << "," << large.geometry().y() << " " << large.width() << "x"
        << large.height();
}

} // namespace
