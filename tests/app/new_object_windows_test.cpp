// Starting a new object in the windows, as a user does: a copy with new GUIDs from the File
// menu, the "New GUID" button of the Object Attributes dialog, and the ThumbNail Editor's import
// and save.

#include "objects/ScoreFrm.h"
#include "tests/app/app_fixture.h"
#include "viewers/BMPFrm.h"
#include "viewers/bitmap_codec.h"
#include "viewers/thumbnail_bodies.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <set>

using namespace tessilor;
using namespace tessilor::testing;
namespace fs = std::filesystem;

namespace {

// Byte offset of the first object's GUID in a TestArchive; the last term, 28, is the same offset
// inside the object data at which ObjectWithGuid writes its GUID.
constexpr std::size_t kFirstGuid = 64 + 76 + 28; // the first object's GUID in a TestArchive

// Reads the 32-bit word at `at` most significant byte first, the order ObjectWithGuid writes it
// in, so a planted 0x4F1A0080 reads back as the same number.
Guid GuidIn(const Bytes& archive, std::size_t at) {
    return ByteCursor(archive).u32be(at).value();
}

// Builds a one-object archive listed as "Other" whose object data holds `guid` at byte 28, high
// byte first: 0x4F1A0080 becomes 4F 1A 00 80.
Bytes ObjectWithGuid(Guid guid) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Other",
                           ObjectData().bytes(28, {static_cast<std::uint8_t>(guid >> 24),
                                                   static_cast<std::uint8_t>(guid >> 16),
                                                   static_cast<std::uint8_t>(guid >> 8),
                                                   static_cast<std::uint8_t>(guid)}));
    return builder.build();
}

// Yields the given values in order and 0x77777777 on every call after they run out; the queue sits
// behind a shared_ptr, so every copy of the returned callable draws from one sequence.
RandomSource Scripted(std::vector<Guid> values) {
    auto left = std::make_shared<std::deque<Guid>>(values.begin(), values.end());
    return [left]() -> std::uint32_t {
        const Guid next = left->empty() ? 0x77777777 : left->front();
        if (!left->empty())
            left->pop_front();
        return next;
    };
}

class NewObjectTest : public AppTest {};

} // namespace

TEST_F(NewObjectTest, SaveACopyWithNewGuidsOpensTheCopyAndSaysHowManyObjectsGotOne) {
    // Two objects, so the copy's message must count two new GUIDs.
    const std::string original =
        Open(TestArchive({{"Chair", 128, 7}, {"Lamp", 129, 8}}, {7, 8}), "Chair.iff");
    // Kept to prove at the end that saving a copy leaves the original's bytes untouched.
    const Bytes before = ReadFile(original);
    const fs::path copy = fs::path(original).parent_path() / "My Chair.iff";
    // The name typed without its suffix gets it.
    fileDialogs.answers = {
        QString::fromStdString((fs::path(original).parent_path() / "My Chair").string())};
    // Cleared so that the only message counted is the one the save shows.
    messages.shown.clear();

    // Goes through the File menu item, not the method, as a user would.
    main().controls().SavCopyMnu->trigger();

    ASSERT_EQ(fileDialogs.shown.size(), 1u);
    EXPECT_EQ(fileDialogs.shown[0].mode, FileDialogMode::Save);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "The copy " + QString::fromStdString(copy.string()) +
                                          " was saved and is now open. 2 objects got a new GUID.");
    // The copy replaces the original as the open document.
    EXPECT_EQ(main().document().shownPath(), QString::fromStdString(copy.string()));
    EXPECT_EQ(main().controls().List1->count(), 2);
    EXPECT_EQ(ReadFile(original), before);
    const Bytes written = ReadFile(copy);
    // The chair's GUID in a TestArchive is 0, so a non-zero value shows the copy got a new one.
    EXPECT_NE(GuidIn(written, kFirstGuid), 0u);
}

TEST_F(NewObjectTest, AnExistingFileIsReplacedOnlyAfterTheUserSaysSo) {
    const std::string original = Open(TestArchive({{"Chair", 128, 7}}), "Chair.iff");
    const fs::path copy = fs::path(original).parent_path() / "Taken.iff";
    const Bytes old{'o', 'l', 'd'};
    // A three-byte file stands in the way; after Cancel it must still hold exactly these bytes.
    WriteFile(copy, old);

    // Cancel runs first, so the file is still the old one when Ok is tried; each round gives the
    // dialog the same taken path.
    for (const MessageAnswer answer : {MessageAnswer::Cancel, MessageAnswer::Ok}) {
        fileDialogs.answers = {QString::fromStdString(copy.string())};
        messages.shown.clear();
        messages.answers = {answer};
        main().saveCopyWithNewGuids();
        ASSERT_GE(messages.shown.size(), 1u);
        // The question offers OK and Cancel with Cancel as default, so a stray Enter keeps the
        // file.
        EXPECT_EQ(messages.shown[0].buttons, MessageButtons::OkCancel);
        EXPECT_TRUE(messages.shown[0].text.contains("already exists"));
        EXPECT_EQ(messages.shown[0].defaultAnswer, MessageAnswer::Cancel);
        if (answer == MessageAnswer::Cancel) {
            EXPECT_EQ(ReadFile(copy), old);
            // Cancel also leaves the original as the open document.
            EXPECT_EQ(main().document().shownPath(), QString::fromStdString(original));
        } else {
            // After Ok the copy has replaced the old file; only the size is compared because the
            // GUIDs in it differ from the original's.
            EXPECT_EQ(ReadFile(copy).size(), ReadFile(original).size());
        }
    }
    // The original itself is never offered up.
    const Bytes before = ReadFile(original);
    // The dialog answers with the open file's own path.
    fileDialogs.answers = {QString::fromStdString(original)};
    // The Ok round opened the copy, so the original is opened again before its own path is
    // offered.
    main().OpenArchiveFile(QString::fromStdString(original));
    messages.shown.clear();
    main().saveCopyWithNewGuids();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains("cannot take the place"));
    // Refused outright: no question is asked and the original keeps its bytes.
    EXPECT_EQ(ReadFile(original), before);
}

TEST_F(NewObjectTest, NewGuidFillsArtistAndObjectNumberWithAGuidNoObjectOfTheFolderHolds) {
    // The sibling Other.iff is written into this archive's folder so the GUID search covers it.
    const std::string path = Open(TestArchive({{"Chair", 128, 7}, {"Lamp", 129, 8}}));
    const Guid planted = 0x4F1A0080;
    WriteFile(fs::path(path).parent_path() / "Other.iff", ObjectWithGuid(planted));
    const Bytes before = ReadFile(path);
    main().editAttributes();
    // A QPointer, so the check and later uses see null if the form goes away.
    QPointer<ScoreFrm> form = main().findChild<ScoreFrm*>();
    ASSERT_NE(form, nullptr);
    // Passed over: 0, the GUID the other archive holds, the one the chair holds (0).
    form->guidSource = Scripted({0, planted, 0x12AB34CD});

    // The scripted source gives 0, then the GUID Other.iff holds, both refused, then 0x12AB34CD,
    // which no object holds.
    form->cmdNewGuid->click();
    // The GUID is shown as two four-digit hex halves: 0x12AB34CD gives "12AB" and "34CD".
    EXPECT_EQ(form->txtguid[0]->text(), "12AB");
    EXPECT_EQ(form->txtguid[1]->text(), "34CD");
    EXPECT_EQ(form->txtguid[2]->text(), "0000"); // "Cloned from:" stays
    EXPECT_TRUE(form->GUIDchanged);
    EXPECT_EQ(ReadFile(path), before); // nothing written before OK

    messages.shown.clear();
    // The OK button asks before writing; Ok is queued to accept.
    messages.answers = {MessageAnswer::Ok};
    form->cmdOK->click();
    // Only after OK is the new GUID in the archive, at the first object's GUID offset.
    EXPECT_EQ(GuidIn(ReadFile(path), kFirstGuid), 0x12AB34CDu);
}

TEST_F(NewObjectTest, TheThumbNailEditorOpensOnTheObjectsThumbnailAndSavesItsBytesAsStored) {
    // A 4-bit thumbnail: encoded again it would come out at another depth.
    Picture picture{9, 5, {}};
    // 9 x 5 gives the 45 pixels; channels vary with i % 3 and i % 5 so the picture is not one flat
    // colour.
    for (int i = 0; i < 45; ++i)
        picture.pixels.push_back({static_cast<std::uint8_t>(i % 3 * 100), 50,
                                  static_cast<std::uint8_t>(i % 5 * 60), 255});
    // These exact bytes are what the extracted file must equal.
    const Bytes fourBit = EncodeBitmap(picture, 4);
    ArchiveBuilder builder;
    // Each object's catalog ID matches the ID of its BMP_ chunk: the lamp, 129, has 8, the 4-bit
    // body.
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData().catalogId(7));
    builder.addListedChunk("OBJD", 129, "Lamp", ObjectData().catalogId(8));
    builder.addListedChunk("BMP_", 7, "chair", SolidBitmap(20, 10), "chair");
    builder.addListedChunk("BMP_", 8, "lamp", fourBit, "lamp");
    Open(builder.build());
    // Row 1 is the lamp, so the editor must open on its thumbnail, not the first one.
    main().SelectRow(1);

    main().editThumbnails();
    ASSERT_NE(main().windows().bmpFrm, nullptr);
    EXPECT_EQ(main().windows().bmpFrm->ListView1->currentRow(), 1); // the lamp's own thumbnail
    const fs::path saved = workFolder / "lamp.bmp";
    fileDialogs.answers = {QString::fromStdString(saved.string())};
    // Extraction writes the stored body as it is; re-encoding would change the 4-bit depth.
    main().windows().bmpFrm->extractThumbnail();
    EXPECT_EQ(ReadFile(saved), fourBit);
}

TEST_F(NewObjectTest, ImportingAPngMakesItTheThumbnailAtTheOldSizeAndDepthShownAtOnce) {
    // 30 x 20 gives 600 pixels; one pixel at index 5 is made different.
    Picture old{30, 20, std::vector<Rgba>(600, Rgba{0, 128, 255, 255})};
    old.pixels[5] = {9, 9, 9, 255};
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData().catalogId(7));
    // Stored at 8 bits: the import must keep this size and depth.
    builder.addListedChunk("BMP_", 7, "chair", EncodeBitmap(old, 8), "chair");
    // Five bytes that are no bitmap, used at the end to show a refused import.
    builder.addListedChunk("BMP_", 8, "broken", Bytes{'h', 'e', 'l', 'l', 'o'}, "broken");
    const std::string path = Open(builder.build());
    const Bytes before = ReadFile(path);
    // 60 x 30 is 2:1 while the old thumbnail is 3:2, so the picture fits with bands.
    QImage png(60, 30, QImage::Format_ARGB32);
    png.fill(QColor(255, 0, 0));
    const QString pngPath = QString::fromStdString((workFolder / "new.png").string());
    ASSERT_TRUE(png.save(pngPath, "PNG"));

    main().editThumbnails();
    BMPFrm& editor = *main().windows().bmpFrm;
    ASSERT_EQ(editor.ListView1->currentRow(), 0);
    fileDialogs.answers = {pngPath};
    messages.shown.clear();
    // Asked first; Cancel writes nothing.
    messages.answers = {MessageAnswer::Cancel};
    // The file dialog is answered first, then the replace question, which gets Cancel.
    editor.importThumbnail();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].okText, "Replace Thumbnail");
    EXPECT_EQ(messages.shown[0].defaultAnswer, MessageAnswer::Cancel);
    EXPECT_TRUE(messages.shown[0].text.contains("\"chair\""));
    EXPECT_EQ(ReadFile(path), before);
    // The dialog started beside the archive.
    EXPECT_EQ(QDir::toNativeSeparators(fileDialogs.shown.back().initialFolder).toStdString(),
              std::filesystem::path(path).parent_path().string());
    // No answer is queued this round; the check is only that the question is the one message, with
    // no error after it.
    fileDialogs.answers = {pngPath};
    messages.shown.clear();
    editor.importThumbnail();
    ASSERT_EQ(messages.shown.size(), 1u); // only the question
    messages.shown.clear();

    // Qt reads it back at the old size and depth: red inside, the corner colour at the sides.
    ChunkCatalog catalog;
    // The archive is scanned afresh from disk, so the read-back sees what was written, not what
    // the window holds.
    ASSERT_TRUE(ScanArchive(path, catalog).ok());
    const Result<ThumbnailBody> body = ReadThumbnailBody(path, catalog, 0);
    ASSERT_TRUE(body.ok());
    const QImage back = QImage::fromData(QByteArray(reinterpret_cast<const char*>(body->data()),
                                                    static_cast<qsizetype>(body->size())),
                                         "BMP");
    // The new body keeps the old 30 x 20 size and 8-bit depth, not the PNG's 60 x 30.
    EXPECT_EQ(back.size(), QSize(30, 20));
    EXPECT_EQ(back.depth(), 8);
    EXPECT_EQ(back.pixelColor(15, 10), QColor(255, 0, 0));
    // 60 x 30 fits as 30 x 15: bands of the corner colour above and below.
    EXPECT_EQ(back.pixelColor(15, 0), QColor(0, 128, 255));
    EXPECT_EQ(back.pixelColor(15, 19), QColor(0, 128, 255));
    // The main window and the list show it at once; the archive was backed up first.
    EXPECT_EQ(main().document().thumbnails().picture(1).toImage().pixelColor(15, 10),
              QColor(255, 0, 0));
    // The list keeps both entries and its selection after the import.
    EXPECT_EQ(editor.ListView1->count(), 2);
    EXPECT_EQ(editor.ListView1->currentRow(), 0);
    // The .bak holds the archive as it was before this import.
    EXPECT_EQ(ReadFile(path + ".bak"), before);

    // A body that is no bitmap is not replaced, and the user is told why.
    const Bytes written = ReadFile(path);
    // Row 1 is the "broken" body of five bytes.
    editor.ListView1->setCurrentRow(1);
    fileDialogs.answers = {pngPath};
    editor.importThumbnail();
    // Messages were last cleared before the Ok round, so the two here are this round's question
    // and its refusal.
    ASSERT_EQ(messages.shown.size(), 2u); // the question, then why
    EXPECT_TRUE(messages.shown[1].text.contains("\"broken\""));
    EXPECT_TRUE(messages.shown[1].text.contains("not a bitmap Tessilor can read"));
    EXPECT_EQ(ReadFile(path), written);
}

// The pop-up with "Import New Thumbnail" opens from the keyboard, and a picture file dropped on a
// thumbnail is offered as its new picture, after the same question.
TEST_F(NewObjectTest, ImportIsReachableByKeyboardAndByDroppingAPicture) {
    // One object with the thumbnail IDs 7 and 8, so the list has two rows.
    const std::string path = Open(TestArchive({{"Chair", 128, 7}}, {7, 8}));
    main().editThumbnails();
    BMPFrm& editor = *main().windows().bmpFrm;
    // Shown, so the pop-up's visibility and the item rectangles are real.
    editor.show();
    editor.ListView1->setCurrentRow(1);

    // Both the Menu key and Shift+F10 must open the list's pop-up.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        QTest::keyClick(editor.ListView1, key, modifiers);
        EXPECT_TRUE(editor.ListMen->isVisible());
        // Hidden again so the next key starts with the pop-up closed.
        editor.ListMen->hide();
    }

    QImage png(20, 10, QImage::Format_ARGB32);
    png.fill(QColor(0, 200, 0));
    const QString pngPath = QString::fromStdString((workFolder / "drop.png").string());
    ASSERT_TRUE(png.save(pngPath, "PNG"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(pngPath)});
    // Lays the items out now, so visualItemRect gives the place where row 0 is drawn.
    editor.ListView1->doItemsLayout();
    const QPoint onFirst = editor.ListView1->visualItemRect(editor.ListView1->item(0)).center();
    // The view accepts the drag of a local picture file; both events go to the viewport, where
    // item views take drops.
    QDragEnterEvent enter(onFirst, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.ListView1->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(onFirst, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    const Bytes before = ReadFile(path);
    // The drop asks the same replace question; Ok is queued to accept.
    messages.answers = {MessageAnswer::Ok};
    QCoreApplication::sendEvent(editor.ListView1->viewport(), &drop);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].okText, "Replace Thumbnail");
    EXPECT_NE(ReadFile(path), before);
    // Dropping on row 0 selects it, even though row 1 was current.
    EXPECT_EQ(editor.ListView1->currentRow(), 0);
    // The green 20 x 10 picture is in the document at once.
    EXPECT_EQ(main().document().thumbnails().picture(1).toImage().pixelColor(10, 5),
              QColor(0, 200, 0));
}
