// The archive session as the windows see it: a change that another program makes to the open
// archive reaches the main window, a file that no longer reads as an archive changes nothing, and
// the program's own rewrite is not taken for another program's change.

#include "app/archive_document.h"
#include "app/chunks_window.h"
#include "iff/archive_rewrite.h"
#include "objects/ScoreFrm.h"
#include "viewers/BMPFrm.h"
#include "viewers/STRfrm.h"
#include "viewers/ctssFrm.h"

#include "tests/app/app_fixture.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

class ArchiveDocumentTest : public AppTest {};

Bytes Priced(std::int16_t secondPrice) {
    return TestArchive({{"Chair", 128, 0, 450}, {"Lamp", 129, 0, secondPrice}});
}

// Another program's writes: in place, as a patch does, or a new file renamed over the old one.
void PatchInPlace(const std::string& path, const Bytes& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}
void ReplaceByRename(const std::string& path, const Bytes& bytes) {
    const std::string fresh = path + ".other-program";
    WriteFile(fresh, bytes);
    std::filesystem::rename(fresh, path);
}

} // namespace

TEST_F(ArchiveDocumentTest, AChangeByAnotherProgramIsShownWithTheSameObjectSelected) {
    struct Case {
        const char* name;
        void (*write)(const std::string&, const Bytes&);
    };
    for (const Case& c :
         {Case{"patched in place", PatchInPlace}, Case{"replaced by a rename", ReplaceByRename}}) {
        const std::string path = Open(Priced(20), std::string(c.name) + ".iff");
        main().SelectRow(1);
        ASSERT_EQ(main().controls().txtPrice->text(), "20") << c.name;
        QSignalSpy changed(&main().document(), &ArchiveDocument::changedOnDisk);

        c.write(path, Priced(777));
        // The system reports the change; nothing else makes the window read the file.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return main().controls().txtPrice->text() == "777"; }, 10000))
            << c.name;
        EXPECT_EQ(main().selectedObject(), 1) << c.name;
        EXPECT_EQ(main().controls().List1->currentRow(), 1) << c.name;
        EXPECT_GE(changed.count(), 1) << c.name;
        EXPECT_TRUE(messages.shown.empty()) << c.name;
    }
}

TEST_F(ArchiveDocumentTest, AFileThatNoLongerReadsAsAnArchiveLeavesTheWindowsAsTheyWere) {
    const std::string path = Open(Priced(20));
    main().SelectRow(1);
    QSignalSpy changed(&main().document(), &ArchiveDocument::changedOnDisk);

    WriteFile(path, Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'});
    main().document().CheckForOutsideChange();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(main().controls().List1->count(), 2);
    EXPECT_EQ(main().controls().txtPrice->text(), "20");
    EXPECT_EQ(main().document().catalog().objd.count, 2);
    EXPECT_TRUE(messages.shown.empty());

    // Once it reads as an archive again, it is shown.
    WriteFile(path, Priced(31));
    main().document().CheckForOutsideChange();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(main().controls().txtPrice->text(), "31");
}

TEST_F(ArchiveDocumentTest, TheProgramsOwnRewriteIsNotTakenForAnotherProgramsChange) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 1, "Chair", ObjectData().catalogId(100).price(5));
    builder.addListedChunk("CTSS", 100, "", StringTableData({{1, "Chair", ""}, {1, "Old.", ""}}));
    Open(builder.build());
    QSignalSpy rewritten(&main().document(), &ArchiveDocument::rewritten);
    QSignalSpy changed(&main().document(), &ArchiveDocument::changedOnDisk);

    main().setAllEditors(true);
    main().editDescription();
    ctssFrm* editor = main().windows().descriptionEditor;
    ASSERT_NE(editor, nullptr);
    editor->desc->setPlainText(QStringLiteral("A new and longer description."));
    messages.answers = {MessageAnswer::Ok};
    ASSERT_TRUE(editor->Save());

    EXPECT_EQ(rewritten.count(), 1);
    EXPECT_TRUE(main().document().backedUp());
    main().document().CheckForOutsideChange();
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ArchiveDocumentTest, RevertToBackupAsksThenSwapsTheArchiveAndItsBackup) {
    const std::string path = Open(Priced(20), "chair.iff");
    EXPECT_EQ(main().windowTitle(), "chair.iff - Tessilor");
    QAction* revert = main().controls().RevertMnu;
    EXPECT_FALSE(revert->isEnabled()); // no backup yet

    WriteFile(path + ".bak", Priced(5));
    main().controls().mnuFile->aboutToShow();
    ASSERT_TRUE(revert->isEnabled());

    // Cancel leaves both files.
    messages.answers = {MessageAnswer::Cancel};
    revert->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].okText, "Revert");
    EXPECT_EQ(messages.shown[0].defaultAnswer, MessageAnswer::Cancel); // Enter keeps the archive
    EXPECT_EQ(ReadFile(path), Priced(20));

    messages.answers = {MessageAnswer::Ok};
    main().SelectRow(1);
    revert->trigger();
    EXPECT_EQ(ReadFile(path), Priced(5));
    EXPECT_EQ(ReadFile(path + ".bak"), Priced(20));
    EXPECT_EQ(main().controls().txtPrice->text(), "5");
    EXPECT_EQ(main().selectedObject(), 1);

    // Once more undoes it.
    messages.answers = {MessageAnswer::Ok};
    revert->trigger();
    EXPECT_EQ(ReadFile(path), Priced(20));
    EXPECT_EQ(main().controls().txtPrice->text(), "20");
    EXPECT_EQ(messages.shown.size(), 3u); // only the questions
}

TEST_F(ArchiveDocumentTest, AWriteSaysInTheStatusLineWhatWasWrittenAndWhereTheBackupIs) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 1, "Chair", ObjectData().catalogId(100).price(5));
    builder.addListedChunk("CTSS", 100, "", StringTableData({{1, "Chair", ""}, {1, "Old.", ""}}));
    const std::string path = Open(builder.build(), "seat.iff");
    main().editDescription();
    ctssFrm* editor = main().windows().descriptionEditor;
    ASSERT_NE(editor, nullptr);
    editor->desc->setPlainText(QStringLiteral("New."));
    messages.answers = {MessageAnswer::Ok};
    ASSERT_TRUE(editor->Save());

    const QString line = main().statusBar()->currentMessage();
    EXPECT_TRUE(line.startsWith("The texts of Chair written to seat.iff.")) << line.toStdString();
    EXPECT_TRUE(line.contains(QString::fromStdString(path + ".bak"))) << line.toStdString();
    EXPECT_TRUE(main().controls().RevertMnu->isEnabled());
}

// An editor with nothing typed shows another program's change at once; one with typed texts keeps
// them and says that the file changed.
TEST_F(ArchiveDocumentTest, AnOpenEditorFollowsAnOutsideChangeUnlessTextsWereTyped) {
    const auto archive = [](const std::string& first) {
        ArchiveBuilder builder;
        builder.addListedChunk("OBJD", 1, "Chair", ObjectData());
        builder.addListedChunk("STR#", 128, "Menu", StringTableData({{1, first, ""}}, {3}), "Menu");
        return builder.build();
    };
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "nothing typed");
        const std::string path = Open(archive("Sit"), typed ? "typed.iff" : "clean.iff");
        main().editStrings();
        STRfrm* editor = main().windows().stringsEditor;
        ASSERT_NE(editor, nullptr);
        editor->List1->setCurrentRow(0);
        if (typed)
            editor->Text1->setPlainText(QStringLiteral("Lie down"));

        WriteFile(path, archive("Stand"));
        main().document().CheckForOutsideChange();
        EXPECT_EQ(editor->Text1->toPlainText(), typed ? "Lie down" : "Stand");
        EXPECT_EQ(editor->reason->text().contains("changed by another program"), typed);
        EXPECT_EQ(editor->pendingEdits(), typed ? 1u : 0u);
        // Typed texts are kept to copy elsewhere, or dropped by "Reload" for the file's.
        EXPECT_EQ(editor->reloadButton->isHidden(), !typed);
        if (typed) {
            editor->reloadButton->click();
            EXPECT_EQ(editor->Text1->toPlainText(), "Stand");
            EXPECT_EQ(editor->pendingEdits(), 0u);
            EXPECT_TRUE(editor->reloadButton->isHidden());
        }
        messages.answers = {MessageAnswer::Ok};
        editor->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {

// A price typed into the attributes dialog of the selected object and saved with OK.
void SavePrice(FrmMain& main, MessageLog& messages, const char* price) {
    main.editAttributes();
    ScoreFrm* form = main.windows().scoreFrm;
    ASSERT_NE(form, nullptr);
    form->txtprice->setFocus();
    form->txtprice->selectAll();
    QTest::keyClicks(form->txtprice, price);
    messages.answers = {MessageAnswer::Ok};
    form->cmdOK->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Bytes WithDescription(const std::string& text) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 1, "Chair", ObjectData().catalogId(100).price(5));
    builder.addListedChunk("CTSS", 100, "", StringTableData({{1, "Chair", ""}, {1, text, ""}}));
    builder.addListedChunk("STR#", 128, "Menu", StringTableData({{1, "Sit", ""}}, {3}), "Menu");
    return builder.build();
}

} // namespace

// Another program gives the open archive a map (tessilor-cli add-map): the document reads it again
// and the archive may be written from then on.
TEST_F(ArchiveDocumentTest, AMapAddedByAnotherProgramMakesTheArchiveWritable) {
    const std::string path = Open(WithoutMap(Priced(20)), "nomap.iff");
    ASSERT_TRUE(main().controls().AddMapMnu->isEnabled());
    ASSERT_FALSE(main().document().writable());

    ASSERT_TRUE(AddResourceMap(path, false).ok());
    main().document().CheckForOutsideChange();
    EXPECT_TRUE(main().document().writable());
    EXPECT_FALSE(main().controls().AddMapMnu->isEnabled());
    EXPECT_TRUE(main().controls().mapNotice->isHidden());

    main().SelectRow(1);
    messages.shown.clear();
    SavePrice(main(), messages, "90");
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().text, "Monetary Value Updated!");
    EXPECT_EQ(main().controls().txtPrice->text(), "90");
}

// A thumbnail or a chunk's data imported into an archive without a map is refused for that reason,
// not as an archive changed since it was read; nothing is written.
TEST_F(ArchiveDocumentTest, AnImportIntoAnArchiveWithoutAMapSaysItHasNoMap) {
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString picturePath = QString::fromStdString((workFolder / "red.png").string());
    ASSERT_TRUE(picture.save(picturePath, "PNG"));
    const QString dataPath = QString::fromStdString((workFolder / "data.bin").string());
    WriteFile(dataPath.toStdString(), Bytes(40, 1));

    // Each gives what the window said: in a message box when it was asked to import, else in
    // the window itself.
    struct Case {
        const char* name;
        QString chosen;
        std::function<QString(FrmMain&, MessageLog&)> import;
    };
    const Case cases[] = {
        {"thumbnail", picturePath,
         [](FrmMain& window, MessageLog& log) {
             window.editThumbnails();
             BMPFrm* editor = window.windows().bmpFrm;
             EXPECT_FALSE(editor->mnuImport->isEnabled());
             EXPECT_TRUE(editor->readOnlyNote->text().contains("no resource map"));
             editor->ListView1->setCurrentRow(0);
             editor->importThumbnail();
             return log.shown.empty() ? QString() : log.shown.back().text;
         }},
        {"chunk data", dataPath,
         [](FrmMain& window, MessageLog& log) {
             window.openChunksWindow();
             ChunksWindow* chunks = window.windows().chunks;
             chunks->table->selectRow(0);
             for (QAction* item : chunks->chunkMenu->actions())
                 if (item->text().remove(QLatin1Char('&')) == "Import Chunk Data...")
                     item->trigger();
             return log.shown.empty() ? chunks->layoutNote->text() : log.shown.back().text;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes archive = WithoutMap(TestArchive({{"Chair", 128, 7, 450}}, {7}));
        const std::string path = Open(archive, std::string(c.name) + ".iff");
        fileDialogs.answers = {c.chosen};
        messages.shown.clear();
        messages.answers = {MessageAnswer::Ok, MessageAnswer::Ok};
        const QString said = c.import(main(), messages);
        EXPECT_EQ(ReadFile(path), archive);
        EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
        EXPECT_TRUE(said.contains("no resource map")) << said.toStdString();
        EXPECT_FALSE(said.contains("has changed since it was read")) << said.toStdString();
    }
}

// A window shows the archive it was opened on: after another archive was opened, its EDIT item
// opens a window of that archive, and the first window stays on its own.
TEST_F(ArchiveDocumentTest, AnEditItemOpensAWindowOfTheArchiveOpenNow) {
    struct Case {
        const char* name;
        void (FrmMain::*open)();
        std::function<QWidget*(FrmMain&)> window;
        std::function<const std::shared_ptr<ArchiveDocument>*(QWidget*)> document;
    };
    const Case cases[] = {
        {"Edit Strings", &FrmMain::editStrings,
         [](FrmMain& w) -> QWidget* { return w.windows().stringsEditor; },
         [](QWidget* w) { return &static_cast<STRfrm*>(w)->document(); }},
        {"Edit Description", &FrmMain::editDescription,
         [](FrmMain& w) -> QWidget* { return w.windows().descriptionEditor; },
         [](QWidget* w) { return &static_cast<ctssFrm*>(w)->document(); }},
        {"Edit Thumbnails", &FrmMain::editThumbnails,
         [](FrmMain& w) -> QWidget* { return w.windows().bmpFrm; },
         [](QWidget* w) { return &static_cast<BMPFrm*>(w)->document(); }},
    };
    main().setAllEditors(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = Open(WithDescription("First."), "first.iff");
        (main().*c.open)();
        QWidget* firstWindow = c.window(main());
        ASSERT_NE(firstWindow, nullptr);
        const std::string second = Open(WithDescription("Second."), "second.iff");
        (main().*c.open)();
        QWidget* secondWindow = c.window(main());
        ASSERT_NE(secondWindow, nullptr);
        EXPECT_NE(secondWindow, firstWindow);
        EXPECT_EQ((*c.document(secondWindow))->path(), second);
        EXPECT_EQ((*c.document(firstWindow))->path(), first);
        firstWindow->close();
        secondWindow->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A window of an archive the main window no longer shows still writes it through its document,
// which backs it up once in the run: FILE.bak keeps the archive as it was before the first write.
TEST_F(ArchiveDocumentTest, AWindowOfAnArchiveNoLongerShownBacksItUpOnce) {
    const std::string path = Open(WithDescription("Old."), "seat.iff");
    const Bytes original = ReadFile(path);
    main().editDescription();
    ctssFrm* editor = main().windows().descriptionEditor;
    ASSERT_NE(editor, nullptr);
    editor->desc->setPlainText(QStringLiteral("Newer."));
    messages.answers = {MessageAnswer::Ok};
    ASSERT_TRUE(editor->Save());
    ASSERT_EQ(ReadFile(path + ".bak"), original);

    Open(Priced(20), "other.iff");
    editor->desc->setPlainText(QStringLiteral("Newest of all."));
    messages.answers = {MessageAnswer::Ok};
    ASSERT_TRUE(editor->Save());
    EXPECT_EQ(ReadFile(path + ".bak"), original);
    EXPECT_NE(ReadFile(path), original);
}

// An archive that may not be written opens its attributes dialog read-only, with the reason in the
// dialog and in the main window's status line, before anything was typed.
TEST_F(ArchiveDocumentTest, AnArchiveThatMayNotBeWrittenIsReadOnlyFromTheStart) {
    struct Case {
        const char* name;
        Bytes archive;
        std::function<void(const std::string&)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"no map", WithoutMap(Priced(20)), nullptr, "no resource map"},
        {"read-only file", Priced(20),
         [](const std::string& file) {
             std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read);
         },
         "the file is read-only"},
        {"other hard links", Priced(20),
         [](const std::string& file) { std::filesystem::create_hard_link(file, file + ".link"); },
         "other hard links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = KeepFile(c.archive, std::string(c.name) + ".iff");
        if (c.spoil)
            c.spoil(path);
        main().OpenArchiveAt(path);
        EXPECT_TRUE(main().controls().mapNotice->text().contains(c.reason, Qt::CaseInsensitive));
        EXPECT_FALSE(main().controls().mapNotice->isHidden());
        main().editAttributes();
        ScoreFrm* form = main().windows().scoreFrm;
        ASSERT_NE(form, nullptr);
        EXPECT_FALSE(form->cmdOK->isEnabled());
        EXPECT_TRUE(form->cmdCancel->isEnabled());
        EXPECT_TRUE(form->txtprice->isReadOnly());
        EXPECT_TRUE(form->readOnlyNote->text().contains(c.reason))
            << form->readOnlyNote->text().toStdString();
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
