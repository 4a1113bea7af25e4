// The Object Attributes dialog driven as a user drives it, on archives from the builder: what it
// loads, what each save writes and reports, and what it refuses to write.

#include "iff/archive_lock.h"
#include "objects/ScoreFrm.h"

#include "tests/app/app_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include <unistd.h>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

constexpr std::size_t kChairData = 64 + 76;           // data offset 0 of the first object
constexpr std::size_t kLampData = 64 + 76 + 220 + 76; // and of the second

ObjectData Chair(std::size_t length = 220) {
    ObjectData chair(220);
    chair.price(1500).word(68, 1000).word(70, 100).word(72, 10).word(74, 2).word(76, 500);
    chair.room(3).type(8).skills(3);
    for (std::size_t i = 0; i < 7; ++i)
        chair.word(164 + 2 * i, static_cast<std::int16_t>(i + 1));
    chair.bytes(28, {0x0A, 0xB0, 0x12, 0x34});
    chair.bytes(140, {0x34, 0x56, 0x78, 0x9A}).bytes(182, {0xBC, 0xDE, 0xF0, 0x01});
    // Cut short: the fields past the end are simply not there.
    ObjectData cut(length);
    for (std::size_t i = 0; i < length; ++i)
        cut.bytes(i, {chair.data()[i]});
    return cut;
}

// "Chair" (object 0) and "Lamp" (object 1); the chair's record may be cut short or stored under
// another chunk type.
Bytes TwoObjects(std::size_t chairLength = 220, std::string_view chairType = "OBJD") {
    ArchiveBuilder builder;
    const std::uint32_t chair = builder.addChunk(chairType, 1, "Chair", Chair(chairLength));
    builder.listEntry("OBJD", {chair, 1, "", true});
    builder.addListedChunk("OBJD", 2, "Lamp", ObjectData().price(80).room(16).type(128));
    return builder.build();
}

// Replaces a box's text by typing, as a user does.
void Type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

class ObjectAttributesTest : public AppTest {
  protected:
    // A fresh main window on the archive, then "Edit Attributes" on its selected row.
    ScoreFrm* OpenDialog(const Bytes& archive = TwoObjects(), int row = 0) {
        RestartMainWindow();
        path = Open(archive);
        if (row != 0)
            main().SelectRow(row);
        messages.shown.clear();
        messages.answers.clear();
        main().editAttributes();
        form = main().findChild<ScoreFrm*>();
        return form;
    }
    bool DialogClosed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return form.isNull();
    }
    Bytes OnDisk() const { return ReadFile(path); }

    std::string path;
    QPointer<ScoreFrm> form;
};

TEST_F(ObjectAttributesTest, LoadsEveryGroupOfTheSelectedObject) {
    ASSERT_NE(OpenDialog(), nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->windowTitle(), "Object Attributes");
    EXPECT_EQ(form->Label27->text(), "Current Object: Chair");

    EXPECT_EQ(form->txtprice->text(), "1500");
    EXPECT_EQ(form->saleprice->text(), "1000");
    EXPECT_EQ(form->InitDep->text(), "100");
    EXPECT_EQ(form->DailyDep->text(), "10");
    EXPECT_EQ(form->Deplimit->text(), "500");
    EXPECT_EQ(form->selfdep->checkState(), Qt::PartiallyChecked); // a stored 2 shows greyed
    const QLineEdit* scores[] = {form->hungscore, form->comscore, form->hygscore, form->bladscore,
                                 form->enerscore, form->funscore, form->roomscore};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(scores[i]->text(), QString::number(i + 1));

    // Skills 3: Cooking and Mechanical.
    for (const int bit : {1, 2, 4, 8, 16, 32, 64})
        EXPECT_EQ(form->Check1At(bit)->isChecked(), bit <= 2) << bit;

    // Room 3 has two bits: a row of its own, named as the main window names it.
    ASSERT_EQ(form->Combo1->count(), 10);
    EXPECT_EQ(form->Combo1->itemText(0), "Not in buy mode");
    EXPECT_EQ(form->Combo1->currentText(), "Kitchen, Bedroom");
    EXPECT_EQ(form->Combo1->currentData().toInt(), 3);
    ASSERT_EQ(form->Combo2->count(), 9);
    EXPECT_EQ(form->Combo2->currentText(), "Electonics");
    EXPECT_EQ(form->Combo2->itemText(2), "Surface");

    const char* guids[] = {"0AB0", "1234", "3456", "789A", "BCDE", "F001"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(form->txtguid[i]->text(), guids[i]);
        EXPECT_TRUE(form->txtguid[i]->isReadOnly());
    }
    EXPECT_EQ(form->guidWorkshop().activeGuidBox, -1);
    EXPECT_EQ(form->guidWorkshop().keypadPosition, 0);

    EXPECT_TRUE(form->cmdCancel->isDefault());
    EXPECT_FALSE(form->scoreschanged || form->buymodechanged || form->valuechanged ||
                 form->SkillChanged || form->GUIDchanged);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ObjectAttributesTest, EachGroupSavesItsWordsAndSaysSo) {
    struct Case {
        const char* name;
        std::function<void(ScoreFrm&)> act;
        const char* message;
        std::vector<std::pair<std::size_t, Bytes>> patches; // data offset, bytes now stored
        const char* mainPrice;
        const char* mainType;
    };
    const Case cases[] = {
        {"scores",
         [](ScoreFrm& f) { Type(f.hungscore, "-5"); },
         "Scores Updated!",
         {{164, {0xFB, 0xFF}}},
         "1500",
         "Electronics"},
        // The user picks "Surface" with the keyboard; the room keeps its two bits.
        {"buy mode",
         [](ScoreFrm& f) {
             f.Combo2->setFocus();
             QTest::keyClick(f.Combo2, Qt::Key_Up);
             QTest::keyClick(f.Combo2, Qt::Key_Up);
         },
         "Buy Mode Updated!",
         {{80, {0x02, 0x00}}},
         "1500",
         "Surfaces"},
        {"value",
         [](ScoreFrm& f) { Type(f.txtprice, "2.5"); },
         "Monetary Value Updated!",
         {{36, {0x02, 0x00}}},
         "2",
         "Electronics"},
        // Skills 3 shows Cooking and Mechanical; ticking Logic keeps them.
        {"skills",
         [](ScoreFrm& f) { f.Check1At(4)->click(); },
         "Skills were Updated!",
         {{178, {0x07, 0x00}}},
         "1500",
         "Electronics"},
        {"guids",
         [](ScoreFrm& f) {
             QTest::mouseClick(f.txtguid[2], Qt::LeftButton);
             for (const int key : {1, 2, 10, 15, 3}) // a fifth key changes nothing
                 f.Command1[static_cast<std::size_t>(key)]->click();
             EXPECT_EQ(f.txtguid[2]->text(), "12AF");
         },
         "GUIDS were Updated!",
         {{140, {0x12, 0xAF}}},
         "1500",
         "Electronics"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(OpenDialog(), nullptr);
        Bytes expected = OnDisk();
        for (const auto& [offset, bytes] : c.patches)
            std::copy(bytes.begin(), bytes.end(),
                      expected.begin() + static_cast<long>(kChairData + offset));

        c.act(*form);
        form->cmdOK->click();

        ASSERT_EQ(messages.shown.size(), 2u);
        EXPECT_EQ(messages.shown[0].title, "WARNING!");
        EXPECT_EQ(messages.shown[0].text,
                  "You are about to save changes to this object.\nDo you wish to continue?");
        EXPECT_EQ(messages.shown[0].buttons, MessageButtons::OkCancel);
        EXPECT_EQ(messages.shown[1].text, c.message);
        EXPECT_EQ(messages.shown[1].title, "Success!");
        EXPECT_EQ(OnDisk(), expected);
        EXPECT_EQ(main().controls().txtPrice->text(), c.mainPrice);
        EXPECT_EQ(main().controls().Text2->text(), c.mainType);
        EXPECT_TRUE(DialogClosed());
    }
}

TEST_F(ObjectAttributesTest, TwoGroupsAreWrittenAndReportedTogether) {
    ASSERT_NE(OpenDialog(), nullptr);
    Type(form->funscore, "60");
    Type(form->txtprice, "250");
    form->cmdOK->click();
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, "All Changes were Updated!");
    const Bytes after = OnDisk();
    EXPECT_EQ(after[kChairData + 174], 60);
    EXPECT_EQ(after[kChairData + 36], 250);
    EXPECT_EQ(main().controls().txtPrice->text(), "250");
    EXPECT_TRUE(DialogClosed());
}

TEST_F(ObjectAttributesTest, OkWithoutChangesAsksNothingAndWritesNothing) {
    ASSERT_NE(OpenDialog(), nullptr);
    const Bytes before = OnDisk();
    form->cmdOK->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "No Changes were made!");
    EXPECT_EQ(messages.shown[0].title, "Success!");
    EXPECT_EQ(OnDisk(), before);
    EXPECT_TRUE(DialogClosed());
}

TEST_F(ObjectAttributesTest, LeavingWithoutOkWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(ScoreFrm&, MessageLog&)> leave;
        std::size_t messagesShown;
    };
    const Case cases[] = {
        {"WARNING! answered Cancel",
         [](ScoreFrm& f, MessageLog& log) {
             log.answers.push_back(MessageAnswer::Cancel);
             f.cmdOK->click();
         },
         1},
        // The others ask before the typed values go; the log answers "Discard".
        {"Cancel button", [](ScoreFrm& f, MessageLog&) { f.cmdCancel->click(); }, 1},
        {"Enter in a text box",
         [](ScoreFrm& f, MessageLog&) { QTest::keyClick(f.txtprice, Qt::Key_Return); }, 1},
        {"Escape", [](ScoreFrm& f, MessageLog&) { QTest::keyClick(f.txtprice, Qt::Key_Escape); },
         1},
        {"title bar", [](ScoreFrm& f, MessageLog&) { f.close(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(OpenDialog(), nullptr);
        const Bytes before = OnDisk();
        Type(form->txtprice, "9");
        Type(form->hungscore, "9");
        form->Command1[5]->click();
        form->txtprice->setFocus();
        c.leave(*form, messages);
        EXPECT_EQ(messages.shown.size(), c.messagesShown);
        EXPECT_EQ(OnDisk(), before);
        EXPECT_TRUE(DialogClosed());
    }
}

TEST_F(ObjectAttributesTest, ANumberOutOfRangeNamesItsBoxAndWritesNothing) {
    ASSERT_NE(OpenDialog(), nullptr);
    const Bytes before = OnDisk();
    Type(form->hungscore, "12"); // an earlier group in the write order, in range
    Type(form->Deplimit, "32768");
    form->cmdOK->click();
    ASSERT_EQ(messages.shown.size(), 1u); // not even the question
    EXPECT_EQ(messages.shown[0].text,
              "The number in \"Deprec Limit\" lies outside -32768..32767. Nothing was saved.");
    EXPECT_EQ(OnDisk(), before);
    EXPECT_FALSE(DialogClosed());

    // Put right, the same dialog saves both groups.
    Type(form->Deplimit, "32767");
    form->cmdOK->click();
    EXPECT_EQ(messages.shown.back().text, "All Changes were Updated!");
    EXPECT_EQ(OnDisk()[kChairData + 164], 12);
    EXPECT_EQ(OnDisk()[kChairData + 77], 0x7F);
}

TEST_F(ObjectAttributesTest, SavesToTheObjectAndArchiveItWasOpenedFor) {
    ASSERT_NE(OpenDialog(TwoObjects(), 1), nullptr);
    EXPECT_EQ(form->Label27->text(), "Current Object: Lamp");
    // The main window moves on to the chair, then to another archive altogether.
    main().SelectRow(0);
    const std::string other = Open(TwoObjects(), "other.iff");
    const Bytes otherBefore = ReadFile(other);

    Type(form->txtprice, "90");
    form->cmdOK->click();
    EXPECT_EQ(messages.shown.back().text, "Monetary Value Updated!");
    EXPECT_EQ(OnDisk()[kLampData + 36], 90);
    EXPECT_EQ(OnDisk()[kChairData + 36], 1500 & 0xFF);
    EXPECT_EQ(ReadFile(other), otherBefore);
}

// A write that cannot happen is refused before anything is written, even the groups that could
// be, and the dialog says so instead of "Success!".
TEST_F(ObjectAttributesTest, AWriteThatCannotHappenIsNoSuccess) {
    struct Case {
        const char* name;
        Bytes archive;
        std::function<void(const std::string& path)> spoil; // after the dialog loaded
        const char* failed;
        const char* why;
    };
    const Case cases[] = {
        // The price fits in the record; the GUID half at 182 does not.
        {"record too short", TwoObjects(150), nullptr, "Could not save the GUIDS. ", "too short"},
        {"not an object record", TwoObjects(220, "XXXX"), nullptr,
         "Could not save the Monetary Value. ", "does not hold an OBJD chunk"},
        {"removed since", TwoObjects(),
         [](const std::string& file) { std::filesystem::remove(file); },
         "Could not save the Monetary Value. ", "for writing"},
        {"read-only", TwoObjects(),
         [](const std::string& file) {
             std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read);
         },
         "Could not save the Monetary Value. ", "is read-only"}, // for root too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(OpenDialog(c.archive), nullptr);
        if (c.spoil)
            c.spoil(path);
        const bool exists = std::filesystem::exists(path);
        const Bytes before = exists ? OnDisk() : Bytes{};

        Type(form->txtprice, "60");
        QTest::mouseClick(form->txtguid[4], Qt::LeftButton); // at data offset 182
        form->Command1[7]->click();
        form->cmdOK->click();

        ASSERT_EQ(messages.shown.size(), 2u);
        const MessageRequest& report = messages.shown[1];
        EXPECT_EQ(report.title, "Not Saved");
        const std::string text = report.text.toStdString();
        EXPECT_EQ(text.rfind(c.failed, 0), 0u) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
        EXPECT_TRUE(report.text.endsWith("\nNothing was saved.")) << text;
        EXPECT_EQ(std::filesystem::exists(path), exists);
        if (exists) {
            EXPECT_EQ(OnDisk(), before);
        }
        EXPECT_FALSE(DialogClosed());
        std::error_code ignored; // the fixture removes the file when the test ends
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
}

// Another program sets the chair's sale price while the dialog is open; the user then changes
// the price. The sale price the dialog read is never put back: when the archive's time shows
// the change the save is refused, and when it cannot show it only the price is written.
TEST_F(ObjectAttributesTest, ASalePriceChangedByAnotherProgramIsNeverPutBack) {
    namespace fs = std::filesystem;
    for (const bool timeMoves : {true, false}) {
        SCOPED_TRACE(timeMoves ? "the time moves" : "the time is put back");
#ifdef _WIN32
        if (!timeMoves) {
            GTEST_SKIP() << "mingw's std::filesystem sets a file's time to the second on Windows: "
                            "it cannot be put back";
        }
#endif
        ASSERT_NE(OpenDialog(), nullptr);
        Bytes changed = OnDisk();
        changed[kChairData + 68] = 0xEE; // 1000 becomes 1006
        const auto time = fs::last_write_time(path);
        WriteFile(path, changed);
        fs::last_write_time(path, timeMoves ? time + std::chrono::seconds(2) : time);

        Type(form->txtprice, "1600");
        form->cmdOK->click();
        ASSERT_EQ(messages.shown.size(), 2u);
        const Bytes after = OnDisk();
        EXPECT_EQ(after[kChairData + 68], 0xEE);
        if (timeMoves) {
            EXPECT_EQ(messages.shown[1].title, "Not Saved");
            EXPECT_NE(messages.shown[1].text.indexOf("has changed since it was read"), -1)
                << messages.shown[1].text.toStdString();
            EXPECT_TRUE(messages.shown[1].text.endsWith("\nNothing was saved."));
            EXPECT_EQ(after, changed);
            EXPECT_FALSE(DialogClosed());
            form->cmdCancel->click();
        } else {
            EXPECT_EQ(messages.shown[1].text, "Monetary Value Updated!");
            EXPECT_EQ(after[kChairData + 36], 1600 & 0xFF);
            EXPECT_EQ(after[kChairData + 37], 1600 >> 8);
            EXPECT_TRUE(DialogClosed());
        }
    }
}

// After another program's change the typed values stay, to be copied elsewhere, until "Reload"
// drops them for what the archive now holds; the lists are refilled, not doubled.
TEST_F(ObjectAttributesTest, ReloadDropsWhatWasTypedForTheArchivesValues) {
    ASSERT_NE(OpenDialog(), nullptr);
    EXPECT_TRUE(form->reloadButton->isHidden());
    const int roomRows = form->Combo1->count();
    Type(form->txtprice, "1600");
    Bytes changed = OnDisk();
    changed[kChairData + 36] = 0x2C; // 1000 becomes 300
    changed[kChairData + 37] = 0x01;
    WriteFile(path, changed);
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                               std::chrono::seconds(2));
    main().document().CheckForOutsideChange();
    EXPECT_EQ(form->txtprice->text(), "1600");
    ASSERT_FALSE(form->reloadButton->isHidden());

    form->reloadButton->click();
    EXPECT_EQ(form->txtprice->text(), "300");
    EXPECT_TRUE(form->reloadButton->isHidden());
    EXPECT_EQ(form->Combo1->count(), roomRows);
    // Nothing typed is left: leaving asks nothing and writes nothing.
    form->cmdCancel->click();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(DialogClosed());
    EXPECT_EQ(OnDisk(), changed);
}

// A save that waits for another writer's lock waits off the GUI thread: the windows go on (a timer
// runs), a second click on OK meanwhile starts no second save, and the save ends once the lock
// goes.
TEST_F(ObjectAttributesTest, ASaveWaitingForAnotherWriterLeavesTheWindowsRunning) {
    ASSERT_NE(OpenDialog(), nullptr);
    auto opened = ArchiveFile::Open(path);
    ASSERT_TRUE(opened);
    auto held = ArchiveLock::Take(std::move(opened.value()), 0);
    ASSERT_TRUE(held);
    std::optional<ArchiveLock> otherWriter(std::move(held.value()));

    Type(form->txtprice, "250");
    bool ranWhileWaiting = false;
    std::size_t messagesWhileWaiting = 0;
    QTimer::singleShot(300, [&] {
        ranWhileWaiting = true;
        QTest::mouseClick(form->cmdOK, Qt::LeftButton);
        messagesWhileWaiting = messages.shown.size();
        otherWriter.reset();
    });
    form->cmdOK->click();

    EXPECT_TRUE(ranWhileWaiting);
    EXPECT_EQ(messagesWhileWaiting, 1u); // the question before the first save only
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, "Monetary Value Updated!");
    EXPECT_EQ(OnDisk()[kChairData + 36], 250);
    EXPECT_TRUE(DialogClosed());
}

} // namespace

// The first save in a run copies the archive to FILE.bak; later saves leave that backup, even after
// the archive was opened again. A backup that cannot be written stops the save.
TEST_F(ObjectAttributesTest, TheFirstSaveOfTheRunBacksTheArchiveUp) {
    ASSERT_NE(OpenDialog(), nullptr);
    const Bytes original = OnDisk();
    const std::string backup = path + ".bak";
    Type(form->txtprice, "250");
    form->cmdOK->click();
    EXPECT_EQ(ReadFile(backup), original);
    const Bytes afterFirst = OnDisk();
    ASSERT_NE(afterFirst, original);

    // Opened again: the backup keeps the archive as it was before the first save.
    main().OpenArchiveFile(QString::fromStdString(path));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed dialog
    main().editAttributes();
    form = main().findChild<ScoreFrm*>();
    Type(form->txtprice, "300");
    form->cmdOK->click();
    EXPECT_EQ(ReadFile(backup), original);
    EXPECT_NE(OnDisk(), afterFirst);

    // Another archive, whose backup's place is taken by a folder: nothing is written.
    const std::string other = Open(TwoObjects(), "other.iff");
    std::filesystem::create_directory(other + ".bak");
    const Bytes before = ReadFile(other);
    messages.shown.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main().editAttributes();
    form = main().findChild<ScoreFrm*>();
    Type(form->txtprice, "350");
    form->cmdOK->click();
    EXPECT_EQ(ReadFile(other), before);
    ASSERT_EQ(messages.shown.size(), 2u); // the warning, then why nothing was saved
    EXPECT_TRUE(messages.shown[1].text.contains("Cannot write the backup"));
}
