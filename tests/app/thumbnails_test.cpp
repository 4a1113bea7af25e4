// The thumbnail extraction and the ThumbNail Editor: pictures in BMP_ table order, decoded from
// memory with no file made, a bound on a picture's size, and a thumbnail saved under exactly
// the name chosen.

#include "tests/app/app_fixture.h"

#include "app/thumbnail_extraction.h"
#ifndef _WIN32
#include "tests/support/file_size_limit.h"
#endif
#include "viewers/BMPFrm.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#ifndef _WIN32
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <cstdlib>

namespace tessilor::testing {
namespace {

class ThumbnailTest : public AppTest {};

// Collects the bare names of the folder's direct entries in directory_iterator order, which is
// unspecified; callers compare the result only with an empty list or a one-name list, so the order
// never matters. A missing folder makes directory_iterator throw instead of returning an empty
// list.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Scans into a fresh catalog and reports a non-fatal failure unless the scan both succeeded and
// ended as Scanned. The && keeps value() from being read on a failed result. The catalog is
// returned either way, so the test goes on and fails at its own checks.
ChunkCatalog Scanned(const std::string& path) {
    ChunkCatalog catalog;
    const Result<ScanOutcome> outcome = ScanArchive(path, catalog);
    EXPECT_TRUE(outcome.ok() && outcome.value() == ScanOutcome::Scanned);
    return catalog;
}

#ifndef _WIN32
// Watches folders for files made or moved into them (Linux inotify); every event is queued by
// the system call that causes it, so nothing is missed however briefly a file lives.
class FolderWatch {
  public:
    // IN_NONBLOCK lets Made's read return at once on an empty queue instead of waiting. Each
    // folder is watched for files created, moved in, or closed after writing. A failed watch is
    // reported with the folder's path.
    explicit FolderWatch(const std::vector<std::filesystem::path>& folders)
        : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // If the descriptor is negative, every inotify_add_watch below fails too, so each folder
        // is also reported.
        EXPECT_GE(descriptor_, 0);
        for (const auto& folder : folders)
            EXPECT_GE(inotify_add_watch(descriptor_, folder.c_str(),
                                        IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE),
                      0)
                << folder;
    }
    // The object owns the descriptor alone; the deleted copy operations keep it from being closed
    // twice.
    ~FolderWatch() { close(descriptor_); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The names of the files made or written since the watch began.
    std::vector<std::string> Made() {
        // Reads until the queue is drained. On the non-blocking descriptor an empty queue makes
        // read return -1, which ends the loop. One file can show up more than once, for example
        // when it is created and then closed after writing.
        std::vector<std::string> names;
        // The alignment makes the reinterpret_cast below land on a properly aligned inotify_event.
        // 4096 bytes hold several events per read.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = read(descriptor_, buffer, sizeof buffer);
            if (length <= 0)
                return names;
            // One read can return several events of different lengths, so the loop walks the
            // buffer event by event.
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event with len 0 carries no name and is recorded as an empty string, so it
                // still makes the list non-empty.
                names.emplace_back(event->len > 0 ? event->name : "");
                // Each event is its fixed header followed by len bytes of padded name. With len
                // 16, the next event starts sizeof(inotify_event) + 16 bytes further on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

  private:
    int descriptor_;
};
#endif

// Points an environment variable elsewhere, and the current folder, until it goes away.
class ScopedPlace {
  public:
    // Whether TMPDIR was set is saved apart from its value, so an unset variable is unset again
    // rather than left empty. current_path throws if the folder does not exist.
    ScopedPlace(const std::filesystem::path& temporaryFolder,
                const std::filesystem::path& currentFolder)
        : oldTemp_(qgetenv("TMPDIR")), hadTemp_(qEnvironmentVariableIsSet("TMPDIR")),
          oldCurrent_(std::filesystem::current_path()) {
        qputenv("TMPDIR", QByteArray::fromStdString(temporaryFolder.string()));
        std::filesystem::current_path(currentFolder);
    }
    // Undoes the changes in the reverse order of the constructor.
    ~ScopedPlace() {
        std::filesystem::current_path(oldCurrent_);
        if (hadTemp_)
            qputenv("TMPDIR", oldTemp_);
        else
            qunsetenv("TMPDIR");
    }
    // Copying is deleted so the old places are restored exactly once.
    ScopedPlace(const ScopedPlace&) = delete;
    ScopedPlace& operator=(const ScopedPlace&) = delete;

  private:
    QByteArray oldTemp_;
    bool hadTemp_;
    std::filesystem::path oldCurrent_;
};

// Picture positions are one-based. Positions 1 to 3 hold the BMP_ pictures in table order, and
// positions 0 and count + 1 give null pixmaps rather than failing.
TEST_F(ThumbnailTest, PicturesComeInTableOrder) {
    const std::string path = KeepFile(TestArchive({}, {7, 8, 9}), "three.iff");
    const ChunkCatalog catalog = Scanned(path);
    const ImageList images = ExtractThumbnails(path, catalog);
    ASSERT_EQ(images.count(), 3);
    // j + 1 because position 1 holds the table's first picture, whose size is
    // TestThumbnailSize(0).
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(images.picture(j + 1).size(), TestThumbnailSize(j));
    EXPECT_TRUE(images.picture(0).isNull());
    EXPECT_TRUE(images.picture(4).isNull());

    // An archive that cannot be opened any more: every entry keeps its position, with no picture.
    const ImageList none = ExtractThumbnails("/nonexistent/three.iff", catalog);
    ASSERT_EQ(none.count(), 3);
    for (int position = 1; position <= 3; ++position)
        EXPECT_TRUE(none.picture(position).isNull());
}

TEST_F(ThumbnailTest, AnOpenMakesNoFileAnywhere) {
#ifdef _WIN32
    GTEST_SKIP() << "the folder watch is Linux's inotify; the open runs the same code on Windows";
#else
    // The places a program writes files: its own folder, the temporary folder, the current
    // folder and the archive's folder; the last three are the test's own, so that nothing else
    // writes there meanwhile.
    const std::filesystem::path temporary = workFolder / "tmp";
    // Both folders are made before the watch starts, so their own creation is not recorded as a
    // file made by the open.
    const std::filesystem::path current = workFolder / "current";
    std::filesystem::create_directories(temporary);
    std::filesystem::create_directories(current);
    const std::string path = KeepFile(TestArchive({{"A", 128, 7}}, {7, 8, 9}), "three.iff");
    const std::filesystem::path archiveFolder = std::filesystem::path(path).parent_path();

    // ScopedPlace is declared before the watch, so the watch is destroyed first and the old TMPDIR
    // and folder come back only after it.
    const ScopedPlace place(temporary, current);
    FolderWatch watch({programFolder, temporary, current, archiveFolder});
    main().OpenArchiveFile(QString::fromStdString(path));
    ASSERT_EQ(main().document().thumbnails().count(), 3);
    EXPECT_EQ(main().controls().Picture1->pixmap().size(), TestThumbnailSize(0));
    // An empty list means no file was created, moved in or written in any of the four folders
    // while the archive was opened and its first picture decoded.
    EXPECT_EQ(watch.Made(), std::vector<std::string>{});
#endif
}

// Gives every pixel the same colour. 40, 120, 200 are hex 28, 78, c8, hence the name "#2878c8"
// checked below.
Rgb Blue(int, int) {
    return {40, 120, 200};
}
// 200, 30, 20 are hex c8, 1e, 14, hence "#c81e14".
Rgb Red(int, int) {
    return {200, 30, 20};
}

TEST_F(ThumbnailTest, ASecondArchiveWhosePicturesDifferOnlyInPixelsShowsItsOwn) {
    // Same sizes, same names, same places in the file: only the colours differ.
    const auto archive = [](Rgb (*pixel)(int, int)) {
        ArchiveBuilder builder;
        // The one object gives the main window a row, so Picture1 has a thumbnail to show.
        builder.addListedChunk("OBJD", 128, "A", ObjectData().catalogId(7));
        for (const std::uint16_t id : {std::uint16_t{7}, std::uint16_t{8}})
            builder.addListedChunk("BMP_", id, "thumb", BitmapFile(20, 10, pixel), "thumb");
        return builder.build();
    };
    Open(archive(Blue), "first.iff");
    // ASSERT stops here if the first archive did not decode blue, since the red check that follows
    // would prove nothing.
    ASSERT_EQ(main().document().thumbnails().picture(1).toImage().pixelColor(0, 0).name(),
              "#2878c8");
    Open(archive(Red), "second.iff");
    ASSERT_EQ(main().document().thumbnails().count(), 2);
    // Pixel (5, 5) lies inside every 20 x 10 picture, so both positions are checked away from the
    // corner.
    for (int position = 1; position <= 2; ++position)
        EXPECT_EQ(
            main().document().thumbnails().picture(position).toImage().pixelColor(5, 5).name(),
            "#c81e14")
            << position;
    EXPECT_EQ(main().controls().Picture1->pixmap().toImage().pixelColor(0, 0).name(), "#c81e14");
}

TEST_F(ThumbnailTest, APictureLargerThanTheBoundIsNotDecoded) {
    // Run-length-encoded bitmaps of about 1 KB whose data is only the end mark: the size in
    // the header decides, before anything is decoded.
    struct Case {
        const char* name;
        int width;
        int height;
        bool shown;
    };
    // 1025 x 1 is only 1025 pixels yet refused, while 1024 x 1024 is shown, so the bound is on
    // each side, not on the area. 5792 x 5792 x 4 bytes is 134,189,056 bytes decoded.
    const Case cases[] = {
        {"at the bound", 1024, 1024, true},
        {"rows top down", 16, -16, true},
        {"one column past the bound", 1025, 1, false},
        {"one row past the bound", 1, 1025, false},
        {"5792 x 5792, 134 MB decoded", 5792, 5792, false},
    };
    ArchiveBuilder builder;
    // The solid pictures before and after the cases show that a refused picture neither shifts nor
    // spoils its neighbours.
    builder.addListedChunk("BMP_", 1, "before", SolidBitmap(20, 10), "before");
    // The cases get ids 2 to 6, between the ids 1 and 99 of the solid pictures.
    for (std::uint16_t i = 0; i < std::size(cases); ++i)
        builder.addListedChunk("BMP_", static_cast<std::uint16_t>(2 + i), cases[i].name,
                               RunLengthBitmap(cases[i].width, cases[i].height), cases[i].name);
    builder.addListedChunk("BMP_", 99, "after", SolidBitmap(22, 12), "after");
    Open(builder.build());

    const ImageList& images = main().document().thumbnails();
    // A refused picture still counts: 5 cases + 2 solid pictures = 7.
    ASSERT_EQ(images.count(), static_cast<int>(std::size(cases)) + 2);
    EXPECT_EQ(images.picture(1).size(), QSize(20, 10));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // i + 2 because position 1 holds the "before" picture.
        const QPixmap picture = images.picture(static_cast<int>(i) + 2);
        EXPECT_EQ(picture.isNull(), !c.shown) << c.name;
        if (c.shown) {
            // A negative height means rows stored top down; the picture is still 16 rows tall, so
            // abs gives 16 x 16.
            EXPECT_EQ(picture.size(), QSize(c.width, std::abs(c.height))) << c.name;
        }
    }
    EXPECT_EQ(images.picture(images.count()).size(), QSize(22, 12)); // positions stay aligned
}

TEST_F(ThumbnailTest, ABodyThatIsNoPictureKeepsItsPosition) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Broken", ObjectData().catalogId(2));
    builder.addListedChunk("OBJD", 129, "Fine", ObjectData().catalogId(3));
    builder.addListedChunk("BMP_", 1, "first", SolidBitmap(20, 10), "first");
    // Five ASCII bytes that cannot decode as a bitmap; the entry still takes position 2, so
    // "third" stays at position 3.
    builder.addListedChunk("BMP_", 2, "not a bitmap", Bytes{'h', 'e', 'l', 'l', 'o'},
                           "not a bitmap");
    builder.addListedChunk("BMP_", 3, "third", SolidBitmap(22, 12), "third");
    Open(builder.build());

    ASSERT_EQ(main().document().thumbnails().count(), 3);
    EXPECT_TRUE(main().document().thumbnails().picture(2).isNull());
    EXPECT_EQ(main().document().thumbnails().picture(3).size(), QSize(22, 12));
    // bmpIndex 1: 1 + 3 is past the list, so position 2, which holds no picture: the sign.
    EXPECT_EQ(main().controls().Picture1->pixmap().size(), QSize(30, 30));
    // Row 1 is the second object, "Fine".
    main().SelectRow(1); // bmpIndex 2: position 3
    EXPECT_EQ(main().controls().Picture1->pixmap().size(), QSize(22, 12));
}

// Only the second archive's picture remains: the list is replaced, not merged or kept at three.
TEST_F(ThumbnailTest, ASecondArchiveWithFewerThumbnailsLeavesOnlyItsOwn) {
    Open(TestArchive({}, {1, 2, 3}));
    Open(TestArchive({}, {4}), "second.iff");
    ASSERT_EQ(main().document().thumbnails().count(), 1);
    // The one picture of the second archive has the size of a first picture, whatever its id.
    EXPECT_EQ(main().document().thumbnails().picture(1).size(), TestThumbnailSize(0));
}

// --- ThumbNail Editor ---------------------------------------------------------------------

BMPFrm& OpenEditor(FrmMain& window) {
    // Triggering the menu action is expected to open the editor and record it in windows().bmpFrm,
    // which the next lines read.
    window.controls().bmpedit->trigger();
    EXPECT_TRUE(window.windows().bmpFrm);
    return *window.windows().bmpFrm;
}

TEST_F(ThumbnailTest, EditorListsEveryThumbnailWithItsName) {
    Open(TestArchive({}, {7, 8, 9}));
    BMPFrm& editor = OpenEditor(main());
    EXPECT_EQ(editor.windowTitle(), "ThumbNail Editor");
    ASSERT_EQ(editor.ListView1->count(), 3);
    EXPECT_EQ(editor.ListView1->viewMode(), QListView::IconMode);
    for (int i = 0; i < 3; ++i) {
        // The names follow table position, "thumb 0" to "thumb 2", not the chunk ids 7 to 9.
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
    // Row 1 is the second picture, so the saved file must have TestThumbnailSize(1).
    editor.ListView1->item(1)->setSelected(true);

    const std::filesystem::path target = workFolder / "saved thumb"; // no extension added
    WriteFile(target, Bytes{'o', 'l', 'd'});                         // replaced, no question
    // Queues the path the next file dialog returns; with no answer queued, a dialog counts as
    // cancelled.
    fileDialogs.answers = {QString::fromStdString(target.string())};
    Click(editor.Command3, Qt::LeftButton);

    ASSERT_EQ(fileDialogs.shown.size(), 1u);
    EXPECT_EQ(fileDialogs.shown[0].mode, FileDialogMode::Save);
    EXPECT_EQ(fileDialogs.shown[0].filter, "Windows Bitmap (*.Bmp)| *.bmp");
    EXPECT_TRUE(messages.shown.empty());
    // The extension is not added, so no second file with ".bmp" may appear.
    EXPECT_FALSE(std::filesystem::exists(workFolder / "saved thumb.bmp"));
    // The name has no extension, so QImageReader must recognise the format from the file's bytes.
    QImageReader reader(QString::fromStdString(target.string()));
    EXPECT_EQ(reader.format(), "bmp");
    const QImage saved = reader.read();
    EXPECT_EQ(saved.size(), TestThumbnailSize(1));
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(40, 120, 200));
    // fileTitle keeps the chosen name without its folder.
    EXPECT_EQ(editor.fileDialog().fileTitle, "saved thumb");
}

TEST_F(ThumbnailTest, ExtractDoesNothingWhenCancelledAndAsksForASelection) {
    Open(TestArchive({}, {7}));
    BMPFrm& editor = OpenEditor(main());
    editor.ListView1->item(0)->setSelected(true);
    // No answer is queued, so the dialog returns nothing.
    Click(editor.Command3, Qt::LeftButton); // the dialog is cancelled
    EXPECT_EQ(fileDialogs.shown.size(), 1u);
    EXPECT_TRUE(messages.shown.empty());
    // The cancelled dialog leaves workFolder empty: no file is written.
    EXPECT_TRUE(FilesIn(workFolder).empty());

    editor.ListView1->clearSelection();
    const std::filesystem::path target = workFolder / "none.bmp";
    fileDialogs.answers = {QString::fromStdString(target.string())};
    // With no selection a message comes instead, and no file is written even though an answer is
    // queued.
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
    // The message must name the full path that failed, not only the file name.
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromStdString(target.string())));
}

TEST_F(ThumbnailTest, ExtractOnAFullDiskSaysSoAndKeepsAnOlderFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit on a file's size that a test can set";
#else
    Open(TestArchive({}, {7, 8}));
    BMPFrm& editor = OpenEditor(main());
    // A 24-bit row of 21 pixels takes 63 bytes, padded to 64. 11 rows make 704 bytes, plus the
    // 54-byte headers, for 758 bytes.
    editor.ListView1->item(1)->setSelected(true); // 21 x 11 pixels: a file of 758 bytes
    struct Case {
        const char* name;
        bool olderFile;
    };
    for (const Case c : {Case{"an older file of that name", true}, Case{"a new name", false}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so the listing below reflects that case alone.
        std::filesystem::remove_all(workFolder);
        std::filesystem::create_directories(workFolder);
        const std::filesystem::path target = workFolder / "thumb.bmp";
        if (c.olderFile)
            WriteFile(target, Bytes{'o', 'l', 'd'});
        // Cleared so the count below covers this case's click only.
        messages.shown.clear();
        fileDialogs.answers = {QString::fromStdString(target.string())};
        {
            // The limit, well below the 758-byte file, holds only inside this block, so the reads
            // and checks below run without it.
            const FileSizeLimit fullDisk(100);
            Click(editor.Command3, Qt::LeftButton);
        }
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].text.contains(QString::fromStdString(target.string())))
            << messages.shown[0].text.toStdString();
        // Nothing but the older file, as it was: no partial file, no temporary one.
        EXPECT_EQ(FilesIn(workFolder),
                  c.olderFile ? std::vector<std::string>{"thumb.bmp"} : std::vector<std::string>{});
        if (c.olderFile) {
            EXPECT_EQ(ReadFile(target), (Bytes{'o', 'l', 'd'}));
        }
    }
#endif
}

TEST_F(ThumbnailTest, ImportFromThePopUpAsksForAPictureOfEveryFormatQtReads) {
    const std::string path = Open(TestArchive({}, {7}));
    const Bytes before = ReadFile(path);
    BMPFrm& editor = OpenEditor(main());
    // A right click on the viewport must open the pop-up menu; it is hidden again so it does not
    // stay open for the steps that follow.
    Press(editor.ListView1->viewport(), Qt::RightButton);
    ASSERT_TRUE(editor.ListMen->isVisible());
    editor.ListMen->hide();
    // Nothing selected: the user is told to choose the thumbnail first.
    editor.mnuImport->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Select the thumbnail to replace first.");
    EXPECT_TRUE(fileDialogs.shown.empty());
    // Selected: a picture dialog; cancelled, nothing is written.
    editor.ListView1->setCurrentRow(0);
    editor.mnuImport->trigger();
    ASSERT_EQ(fileDialogs.shown.size(), 1u);
    EXPECT_EQ(fileDialogs.shown[0].mode, FileDialogMode::Open);
    EXPECT_TRUE(fileDialogs.shown[0].filter.contains("*.png"));
    EXPECT_TRUE(fileDialogs.shown[0].filter.contains("*.bmp"));
    // The archive's bytes are unchanged because the dialog was cancelled with no answer queued.
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(ThumbnailTest, OkAndCancelCloseTheEditor) {
    Open(TestArchive({}, {7}));
    for (const char* button : {"OK", "Cancel"}) {
        SCOPED_TRACE(button);
        // A new editor is opened for each button, since each click closes the previous one.
        BMPFrm& editor = OpenEditor(main());
        Click(std::string(button) == "OK" ? editor.Command1 : editor.Command2, Qt::LeftButton);
        // Runs the pending deferred deletions; without this the closed editor would still exist
        // when bmpFrm is checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(main().windows().bmpFrm);
    }
}

} // namespace
} // namespace tessilor::testing
