// The thumbnail extraction and the ThumbNail Editor: pictures in BMP_ table order, no temporary
// file left behind, and a thumbnail saved under exactly the name chosen.

#include "tests/app/app_fixture.h"

#include "app/thumbnail_extraction.h"
#include "viewers/BMPFrm.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

namespace tessilor::testing {
namespace {

class ThumbnailTest : public AppTest {};

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

ChunkCatalog Scanned(const std::string& path) {
    ChunkCatalog catalog;
    const Result<ScanOutcome> outcome = ScanArchive(path, catalog);
    EXPECT_TRUE(outcome.ok() && outcome.value() == ScanOutcome::Scanned);
    return catalog;
}

TEST_F(ThumbnailTest, PicturesComeInTableOrderAndNoTemporaryFileStays) {
    const std::string path = KeepFile(TestArchive({}, {7, 8, 9}), "three.iff");
    const ChunkCatalog catalog = Scanned(path);
    struct Case {
        const char* name;
        std::filesystem::path folder;
    };
    // A folder that cannot be written: the extraction uses a private temporary folder instead.
    const Case cases[] = {{"program folder", programFolder},
                          {"unwritable folder", workFolder / "no such folder"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageList images =
            ExtractThumbnails(path, catalog, QString::fromStdString(c.folder.string()));
        ASSERT_EQ(images.count(), 3);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(images.picture(j + 1).size(), TestThumbnailSize(j));
        EXPECT_TRUE(images.picture(0).isNull());
        EXPECT_TRUE(images.picture(4).isNull());
    }
    EXPECT_TRUE(FilesIn(programFolder).empty());
    EXPECT_FALSE(std::filesystem::exists(workFolder / "no such folder"));
}

TEST_F(ThumbnailTest, OpeningLeavesNoTemporaryFileInTheProgramFolder) {
    Open(TestArchive({{"A", 128, 7}}, {7, 8}));
    EXPECT_EQ(main().ImageList1.count(), 2);
    EXPECT_TRUE(FilesIn(programFolder).empty());
}

TEST_F(ThumbnailTest, ABodyThatIsNoPictureKeepsItsPosition) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Broken", ObjectData().catalogId(2));
    builder.addListedChunk("OBJD", 129, "Fine", ObjectData().catalogId(3));
    builder.addListedChunk("BMP_", 1, "first", SolidBitmap(20, 10), "first");
    builder.addListedChunk("BMP_", 2, "not a bitmap", Bytes{'h', 'e', 'l', 'l', 'o'},
                           "not a bitmap");
    builder.addListedChunk("BMP_", 3, "third", SolidBitmap(22, 12), "third");
    Open(builder.build());

    ASSERT_EQ(main().ImageList1.count(), 3);
    EXPECT_TRUE(main().ImageList1.picture(2).isNull());
    EXPECT_EQ(main().ImageList1.picture(3).size(), QSize(22, 12));
    // bmpIndex 1: 1 + 3 is past the list, so position 2, which holds no picture: the sign.
    EXPECT_EQ(main().Picture1->pixmap().size(), QSize(30, 30));
    main().SelectRow(1); // bmpIndex 2: position 3
    EXPECT_EQ(main().Picture1->pixmap().size(), QSize(22, 12));
    EXPECT_TRUE(FilesIn(programFolder).empty());
}

TEST_F(ThumbnailTest, ASecondArchiveWithFewerThumbnailsLeavesOnlyItsOwn) {
    Open(TestArchive({}, {1, 2, 3}));
    Open(TestArchive({}, {4}), "second.iff");
    ASSERT_EQ(main().ImageList1.count(), 1);
    EXPECT_EQ(main().ImageList1.picture(1).size(), TestThumbnailSize(0));
}

// --- ThumbNail Editor ---------------------------------------------------------------------

BMPFrm& OpenEditor(FrmMain& window) {
    window.bmpedit->trigger();
    EXPECT_TRUE(window.bmpFrm);
    return *window.bmpFrm;
}

TEST_F(ThumbnailTest, EditorListsEveryThumbnailWithItsName) {
    Open(TestArchive({}, {7, 8, 9}));
    BMPFrm& editor = OpenEditor(main());
    EXPECT_EQ(editor.windowTitle(), "ThumbNail Editor");
    ASSERT_EQ(editor.ListView1->count(), 3);
    EXPECT_EQ(editor.ListView1->viewMode(), QListView::IconMode);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(editor.ListView1->item(i)->text().toStdString(), "thumb " + std::to_string(i));
        EXPECT_FALSE(editor.ListView1->item(i)->icon().isNull());
    }
    EXPECT_EQ(editor.Command3->text(), "Extract Thumbnail");
    EXPECT_EQ(editor.Command2->text(), "Cancel");
    EXPECT_EQ(editor.Command1->text(), "OK");
}

TEST_F(ThumbnailTest, ExtractSavesTheSelectedPictureUnderExactlyTheChosenName) {
    Open(TestArchive({}, {7, 8, 9}));
    BMPFrm& editor = OpenEditor(main());
    editor.ListView1->item(1)->setSelected(true);

    const std::filesystem::path target = workFolder / "saved thumb"; // no extension added
    WriteFile(target, Bytes{'o', 'l', 'd'});                         // replaced, no question
    fileDialogs.answers = {QString::fromStdString(target.string())};
    Click(editor.Command3, Qt::LeftButton);

    ASSERT_EQ(fileDialogs.shown.size(), 1u);
    EXPECT_EQ(fileDialogs.shown[0].mode, FileDialogMode::Save);
    EXPECT_EQ(fileDialogs.shown[0].filter, "Windows Bitmap (*.Bmp)| *.bmp");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(std::filesystem::exists(workFolder / "saved thumb.bmp"));
    QImageReader reader(QString::fromStdString(target.string()));
    EXPECT_EQ(reader.format(), "bmp");
    const QImage saved = reader.read();
    EXPECT_EQ(saved.size(), TestThumbnailSize(1));
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(40, 120, 200));
    EXPECT_EQ(main().CommonDialog1.fileTitle, "saved thumb");
}

TEST_F(ThumbnailTest, ExtractDoesNothingWhenCancelledAndAsksForASelection) {
    Open(TestArchive({}, {7}));
    BMPFrm& editor = OpenEditor(main());
    editor.ListView1->item(0)->setSelected(true);
    Click(editor.Command3, Qt::LeftButton); // the dialog is cancelled
    EXPECT_EQ(fileDialogs.shown.size(), 1u);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(FilesIn(workFolder).empty());

    editor.ListView1->clearSelection();
    const std::filesystem::path target = workFolder / "none.bmp";
    fileDialogs.answers = {QString::fromStdString(target.string())};
    Click(editor.Command3, Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ThumbnailTest, ExtractThatCannotWriteNamesTheFile) {
    Open(TestArchive({}, {7}));
    BMPFrm& editor = OpenEditor(main());
    editor.ListView1->item(0)->setSelected(true);
    const std::filesystem::path target = workFolder / "missing folder" / "thumb.bmp";
    fileDialogs.answers = {QString::fromStdString(target.string())};
    Click(editor.Command3, Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromStdString(target.string())));
}

TEST_F(ThumbnailTest, ImportAnswersNotImplemented) {
    Open(TestArchive({}, {7}));
    BMPFrm& editor = OpenEditor(main());
    Press(editor.ListView1->viewport(), Qt::RightButton);
    ASSERT_TRUE(editor.ListMen->isVisible());
    editor.ListMen->hide();
    editor.mnuImport->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Not implemented yet, sorry");
    EXPECT_EQ(messages.shown[0].title, "No support");
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::Ok);
}

TEST_F(ThumbnailTest, OkAndCancelCloseTheEditor) {
    Open(TestArchive({}, {7}));
    for (const char* button : {"OK", "Cancel"}) {
        SCOPED_TRACE(button);
        BMPFrm& editor = OpenEditor(main());
        Click(std::string(button) == "OK" ? editor.Command1 : editor.Command2, Qt::LeftButton);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(main().bmpFrm);
    }
}

} // namespace
} // namespace tessilor::testing
