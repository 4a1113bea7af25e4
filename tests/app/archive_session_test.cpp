// The archive session as the windows see it: a change that another program makes to the open
// archive reaches the main window, a file that no longer reads as an archive changes nothing, and
// the program's own rewrite is not taken for another program's change.

#include "app/archive_session.h"
#include "viewers/STRfrm.h"
#include "viewers/ctssFrm.h"

#include "tests/app/app_fixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// Adds nothing to AppTest; it only gives these tests their own suite name.
class ArchiveSessionTest : public AppTest {};

// Two objects, Chair at 450 and Lamp at the given price. The tests select row 1, so the price
// shown is the one they vary.
Bytes Priced(std::int16_t secondPrice) {
    return TestArchive({{"Chair", 128, 0, 450}, {"Lamp", 129, 0, secondPrice}});
}

// Another program's writes: in place, as a patch does, or a new file renamed over the old one.
void PatchInPlace(const std::string& path, const Bytes& bytes) {
    // Opening with both in and out does not truncate the file, so the new bytes overwrite it from
    // the start and the same file stays at the path.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}
void ReplaceByRename(const std::string& path, const Bytes& bytes) {
    // The new content is written beside the archive and renamed over it, so the path then names a
    // different file from the one that was opened.
    const std::string fresh = path + ".other-program";
    WriteFile(fresh, bytes);
    std::filesystem::rename(fresh, path);
}

} // namespace

TEST_F(ArchiveSessionTest, AChangeByAnotherProgramIsShownWithTheSameObjectSelected) {
    struct Case {
        const char* name;
        void (*write)(const std::string&, const Bytes&);
    };
    // Each case opens its own file, named after the case, so each watch starts on a fresh archive.
    for (const Case& c :
         {Case{"patched in place", PatchInPlace}, Case{"replaced by a rename", ReplaceByRename}}) {
        const std::string path = Open(Priced(20), std::string(c.name) + ".iff");
        main().SelectRow(1);
        ASSERT_EQ(main().controls().txtPrice->text(), "20") << c.name;
        // The spy is made after the open and the selection, so it counts only what the write
        // causes.
        QSignalSpy changed(&main().session(), &ArchiveSession::changedOnDisk);

        // No CheckForOutsideChange follows. The wait passes only if the session notices the write
        // by itself within ten seconds.
        c.write(path, Priced(777));
        // The system reports the change; nothing else makes the window read the file.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return main().controls().txtPrice->text() == "777"; }, 10000))
            << c.name;
        EXPECT_EQ(main().selectedObject(), 1) << c.name;
        EXPECT_EQ(main().controls().List1->currentRow(), 1) << c.name;
        // The test requires only at least one signal, so how many reports a single write produces
        // is left open.
        EXPECT_GE(changed.count(), 1) << c.name;
        EXPECT_TRUE(messages.shown.empty()) << c.name;
    }
}

TEST_F(ArchiveSessionTest, AFileThatNoLongerReadsAsAnArchiveLeavesTheWindowsAsTheyWere) {
    const std::string path = Open(Priced(20));
    main().SelectRow(1);
    QSignalSpy changed(&main().session(), &ArchiveSession::changedOnDisk);

    // These bytes do not read as an archive. The check that follows must keep the old catalog and
    // emit nothing.
    WriteFile(path, Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'});
    main().session().CheckForOutsideChange();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(main().controls().List1->count(), 2);
    EXPECT_EQ(main().controls().txtPrice->text(), "20");
    // The catalog still has both objects, so the session kept what it had read before.
    EXPECT_EQ(main().session().catalog().objd.count, 2);
    EXPECT_TRUE(messages.shown.empty());

    // Once it reads as an archive again, it is shown.
    WriteFile(path, Priced(31));
    // The same check now emits exactly one changedOnDisk, so the unreadable write did not stop the
    // session from taking later content.
    main().session().CheckForOutsideChange();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(main().controls().txtPrice->text(), "31");
}

TEST_F(ArchiveSessionTest, TheProgramsOwnRewriteIsNotTakenForAnotherProgramsChange) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 1, "Chair", ObjectData().catalogId(100).price(5));
    builder.addListedChunk("CTSS", 100, "", StringTableData({{1, "Chair", ""}, {1, "Old.", ""}}));
    Open(builder.build());
    QSignalSpy rewritten(&main().session(), &ArchiveSession::rewritten);
    QSignalSpy changed(&main().session(), &ArchiveSession::changedOnDisk);

    main().setAllEditors(true);
    main().editDescription();
    ctssFrm* editor = main().windows().descriptionEditor;
    ASSERT_NE(editor, nullptr);
    editor->desc->setPlainText(QStringLiteral("A new and longer description."));
    // The scripted Ok answers any message box that the save shows.
    messages.answers = {MessageAnswer::Ok};
    ASSERT_TRUE(editor->Save());

    // One rewritten signal plus a backup show that the save went through the session.
    EXPECT_EQ(rewritten.count(), 1);
    EXPECT_TRUE(main().session().backedUp());
    // A check right after the program's own write must find no outside change.
    main().session().CheckForOutsideChange();
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ArchiveSessionTest, RevertToBackupAsksThenSwapsTheArchiveAndItsBackup) {
    const std::string path = Open(Priced(20), "chair.iff");
    EXPECT_EQ(main().windowTitle(), "chair.iff - Tessilor");
    QAction* revert = main().controls().RevertMnu;
    EXPECT_FALSE(revert->isEnabled()); // no backup yet

    // The backup is written behind the program's back. The revert item is only updated when the
    // File menu is about to show, so aboutToShow is emitted by hand.
    WriteFile(path + ".bak", Priced(5));
    main().controls().mnuFile->aboutToShow();
    ASSERT_TRUE(revert->isEnabled());

    // Cancel leaves both files.
    messages.answers = {MessageAnswer::Cancel};
    // With Cancel scripted, the single question is answered no and the archive stays as it was
    // opened.
    revert->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].okText, "Revert");
    EXPECT_EQ(messages.shown[0].defaultAnswer, MessageAnswer::Cancel); // Enter keeps the archive
    EXPECT_EQ(ReadFile(path), Priced(20));

    messages.answers = {MessageAnswer::Ok};
    // Lamp is selected before reverting so the test can check that the selection survives the
    // swap.
    main().SelectRow(1);
    // Ok swaps the files: the backup's price 5 becomes the archive's, and the archive with 20
    // becomes the backup.
    revert->trigger();
    EXPECT_EQ(ReadFile(path), Priced(5));
    EXPECT_EQ(ReadFile(path + ".bak"), Priced(20));
    EXPECT_EQ(main().controls().txtPrice->text(), "5");
    EXPECT_EQ(main().selectedObject(), 1);

    // Once more undoes it.
    messages.answers = {MessageAnswer::Ok};
    // A second revert with Ok swaps the two files back.
    revert->trigger();
    EXPECT_EQ(ReadFile(path), Priced(20));
    EXPECT_EQ(main().controls().txtPrice->text(), "20");
    EXPECT_EQ(messages.shown.size(), 3u); // only the questions
}

TEST_F(ArchiveSessionTest, AWriteSaysInTheStatusLineWhatWasWrittenAndWhereTheBackupIs) {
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
    // The status message names the object and the archive's file name, and gives the backup by its
    // full path.
    EXPECT_TRUE(line.startsWith("The texts of Chair written to seat.iff.")) << line.toStdString();
    EXPECT_TRUE(line.contains(QString::fromStdString(path + ".bak"))) << line.toStdString();
    EXPECT_TRUE(main().controls().RevertMnu->isEnabled());
}

// An editor with nothing typed shows another program's change at once; one with typed texts keeps
// them and says that the file changed.
TEST_F(ArchiveSessionTest, AnOpenEditorFollowsAnOutsideChangeUnlessTextsWereTyped) {
    // Builds an archive whose STR# chunk holds one string, so two versions differ only in that
    // text.
    const auto archive = [](const std::string& first) {
        ArchiveBuilder builder;
        builder.addListedChunk("OBJD", 1, "Chair", ObjectData());
        builder.addListedChunk("STR#", 128, "Menu", StringTableData({{1, first, ""}}, {3}), "Menu");
        return builder.build();
    };
    // The same steps run once without typing and once with it, each on its own file.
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
        // The check is called directly instead of waiting for the system to report the write.
        main().session().CheckForOutsideChange();
        EXPECT_EQ(editor->Text1->toPlainText(), typed ? "Lie down" : "Stand");
        EXPECT_EQ(editor->reason->text().contains("changed by another program"), typed);
        // Typing leaves one pending edit; an editor that just followed the file has none.
        EXPECT_EQ(editor->pendingEdits(), typed ? 1u : 0u);
        // Ok is scripted for any box that closing the editor may show.
        messages.answers = {MessageAnswer::Ok};
        editor->close();
        // Posted deferred deletions run at once, so the closed editor is gone before the next case
        // opens its archive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
