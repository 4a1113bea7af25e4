// The Description, Strings and Menu Options Editors as editors, driven as a user drives them:
// the texts typed, the question answered, the archive rewritten and backed up, and every window
// showing the file.

#include "objects/ScoreFrm.h"
#include "viewers/BHAVfrm.h"
#include "viewers/MenuEditor.h"
#include "viewers/STRfrm.h"
#include "viewers/catalog_descriptions.h"
#include "viewers/ctssFrm.h"
#include "viewers/pie_menu_strings.h"
#include "viewers/string_tables.h"

#include "tests/app/app_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

Bytes Strings() {
    return StringTableData({{1, "Sit", ""}, {2, "Sitzen", ""}, {1, "Rest", ""}}, {3});
}
Bytes Menu() {
    return PieMenuData({{1, "Sit", "plain"}, {1, "Move/Push", "shove"}, {1, "Move/Pull", ""}});
}

// Two objects; the second has the catalog description, and a string table and a pie menu follow.
Bytes Archive(const Bytes& description = StringTableData({{1, "Chair", "old"},
                                                          {1, "A chair.", ""}}),
              const Bytes& strings = Strings(), const Bytes& menu = Menu()) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 1, "Lamp", ObjectData().catalogId(50));
    builder.addListedChunk("OBJD", 2, "Chair", ObjectData().catalogId(100));
    builder.addListedChunk("CTSS", 100, "", description);
    builder.addListedChunk("STR#", 128, "Menu", strings, "Menu");
    builder.addListedChunk("TTAs", 300, "menu", menu);
    builder.addListedChunk("TTAs", 301, "other", PieMenuData({{1, "Eat", "food"}}));
    return builder.build();
}

std::vector<std::string> TreeTexts(const QTreeWidget& tree) {
    std::vector<std::string> texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* node = tree.topLevelItem(i);
        texts.push_back(node->text(0).toStdString());
        for (int j = 0; j < node->childCount(); ++j)
            texts.push_back("  " + node->child(j)->text(0).toStdString());
    }
    return texts;
}

class TextEditorsTest : public AppTest {
  protected:
    ctssFrm* OpenDescription(const Bytes& archive = Archive()) {
        path = Open(archive);
        main().SelectRow(1);
        main().editDescription();
        return main().windows().descriptionEditor;
    }
    std::string path;
};

} // namespace

TEST_F(TextEditorsTest, TheDescriptionEditorSavesAfterTheQuestionAndEveryWindowShowsTheFile) {
    ctssFrm* editor = OpenDescription();
    ASSERT_NE(editor, nullptr);
    main().editStrings(); // open beside it: it must follow the rewrite
    const Bytes original = ReadFile(path);
    EXPECT_FALSE(editor->catalogName->isReadOnly());
    EXPECT_TRUE(editor->Command3->isEnabled());
    EXPECT_EQ(editor->catalogName->text(), "Chair");

    editor->catalogName->setText(QStringLiteral("Throne \u20AC"));
    editor->desc->setPlainText(QStringLiteral("A seat.\nRegal."));
    messages.answers = {MessageAnswer::Cancel};
    EXPECT_FALSE(editor->Save());
    EXPECT_EQ(ReadFile(path), original);

    messages.shown.clear();
    messages.answers = {MessageAnswer::Ok};
    editor->Command3->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "WARNING!");
    EXPECT_EQ(ReadFile(path + ".bak"), original);

    ChunkCatalog catalog;
    ASSERT_TRUE(ScanArchive(path, catalog).ok());
    auto read = ReadCatalogDescription(path, catalog, 0);
    EXPECT_EQ(read->catalogName, "Throne \x80");
    EXPECT_EQ(read->developerNotes, "old");
    EXPECT_EQ(read->description, "A seat.\r\nRegal.");
    // The main window keeps the object selected and shows its new texts.
    EXPECT_EQ(main().controls().List1->currentRow(), 1);
    EXPECT_TRUE(main().controls().Frame1->title().contains(QStringLiteral("Throne \u20AC")));
    EXPECT_EQ(main().controls().OBJDesc->text(), QStringLiteral("A seat.\r\nRegal."));
    EXPECT_EQ(editor->catalogName->text(), QStringLiteral("Throne \u20AC"));
    // The Strings Editor reads its table at the moved offset.
    ASSERT_TRUE(main().windows().stringsEditor);
    main().windows().stringsEditor->List1->setCurrentRow(1);
    EXPECT_EQ(main().windows().stringsEditor->Text1->toPlainText(), "Rest");
}

TEST_F(TextEditorsTest, ATableTessilorDoesNotEditIsShownReadOnlyWithTheReason) {
    Bytes body = StringTableData({{1, "Chair", ""}, {1, "A chair.", ""}});
    body[0] = 0x01;
    ctssFrm* editor = OpenDescription(Archive(body));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->catalogName->isReadOnly());
    EXPECT_TRUE(editor->desc->isReadOnly());
    EXPECT_FALSE(editor->Command3->isEnabled());
    EXPECT_TRUE(editor->reason->text().contains("layout is not one Tessilor edits"));
    EXPECT_EQ(editor->desc->toPlainText(), "A chair.");
}

// Strings typed into two strings are kept while the user moves between them; Cancel drops them;
// OK asks, backs up once, writes both into the US English entries (the German one stays) and
// closes. A text the table cannot keep stops the save before the question.
TEST_F(TextEditorsTest, TheStringsEditorKeepsEachTypedStringAndOkWritesThemAll) {
    path = Open(Archive());
    const Bytes original = ReadFile(path);
    const auto openStrings = [&] {
        main().editStrings();
        STRfrm* editor = main().windows().stringsEditor;
        EXPECT_NE(editor, nullptr);
        EXPECT_FALSE(editor->Text1->isReadOnly());
        EXPECT_TRUE(editor->reason->text().isEmpty());
        return editor;
    };
    const auto type = [](STRfrm* editor, int row, const QString& text) {
        editor->List1->setCurrentRow(row);
        editor->Text1->setPlainText(text);
    };

    STRfrm* editor = openStrings();
    type(editor, 0, QStringLiteral("Sit down"));
    type(editor, 1, QStringLiteral("Rest \u00A3")); // a pound sign ends a list for the reader
    EXPECT_EQ(editor->pendingEdits(), 2u);
    editor->List1->setCurrentRow(0);
    EXPECT_EQ(editor->Text1->toPlainText(), "Sit down");
    EXPECT_EQ(editor->List1->item(0)->text(), "String# 1 *");
    editor->Command2->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains("end of a list"))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_TRUE(main().windows().stringsEditor);

    type(editor, 1, QStringLiteral("Lie\ndown"));
    messages.answers = {MessageAnswer::Cancel};
    editor->Command2->click();
    EXPECT_EQ(ReadFile(path), original);
    ASSERT_TRUE(main().windows().stringsEditor);
    editor->Command1->click(); // Cancel drops both
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(main().windows().stringsEditor);
    EXPECT_EQ(ReadFile(path), original);

    editor = openStrings();
    EXPECT_EQ(editor->Text1->toPlainText(), "Sit");
    type(editor, 0, QStringLiteral("Sit down"));
    type(editor, 1, QStringLiteral("Lie\ndown"));
    messages.shown.clear();
    messages.answers = {MessageAnswer::Ok};
    editor->Command2->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "WARNING!");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(main().windows().stringsEditor);
    EXPECT_EQ(ReadFile(path + ".bak"), original);

    ChunkCatalog catalog;
    ASSERT_TRUE(ScanArchive(path, catalog).ok());
    const auto read = ReadStringTable(path, catalog, 0);
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read->strings.size(), 2u);
    EXPECT_EQ(ShownString(read->strings[0]), "Sit down");
    EXPECT_EQ(ShownString(read->strings[1]), "Lie\r\ndown");
    const Bytes now = ReadFile(path);
    EXPECT_NE(std::search(now.begin(), now.end(), std::begin("Sitzen"), std::end("Sitzen")),
              now.end());
    // The main window's catalog follows: the menu after the table is read at its new place.
    EXPECT_EQ(main().document().catalog().strs.entries.at(0).offset,
              catalog.strs.entries.at(0).offset);
    EXPECT_EQ(main().document().catalog().ttas.entries.at(0).offset,
              catalog.ttas.entries.at(0).offset);
}

// A text typed in the Menu Options Editor moves its node in the tree when it is finished; the
// note is kept beside it; OK writes both into the chunk, which the reader then gives back.
TEST_F(TextEditorsTest, TheMenuOptionsEditorEditsAWholeTextAndItsNote) {
    path = Open(Archive());
    const Bytes original = ReadFile(path);
    main().editMenus();
    MenuEditor* editor = main().windows().menuEditor;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(TreeTexts(*editor->tv1),
              (std::vector<std::string>{"Sit", "Move", "  Push", "  Pull"}));
    // A group node has no text of its own.
    editor->tv1->setCurrentItem(editor->tv1->topLevelItem(1));
    EXPECT_TRUE(editor->menuText->isReadOnly());
    EXPECT_TRUE(editor->Text2->isReadOnly());

    editor->tv1->setCurrentItem(editor->tv1->topLevelItem(1)->child(0));
    EXPECT_FALSE(editor->menuText->isReadOnly());
    EXPECT_EQ(editor->menuText->text(), "Move/Push");
    EXPECT_EQ(editor->Text2->toPlainText(), "shove");
    editor->menuText->setFocus();
    editor->menuText->selectAll();
    QTest::keyClicks(editor->menuText, QStringLiteral("Push"));
    QTest::keyClick(editor->menuText, Qt::Key_Return); // finishes the text; the window stays
    ASSERT_TRUE(main().windows().menuEditor);
    EXPECT_EQ(TreeTexts(*editor->tv1), (std::vector<std::string>{"Sit", "Push", "Move", "  Pull"}));
    EXPECT_EQ(editor->tv1->currentItem()->text(0), "Push");
    editor->Text2->setPlainText(QStringLiteral("Push it \u20AC"));
    EXPECT_EQ(editor->pendingEdits(), 2u);
    EXPECT_EQ(ReadFile(path), original);

    // Another menu shows no text until a node is chosen; the typed ones are kept.
    editor->Combo1->setCurrentIndex(1);
    EXPECT_TRUE(editor->menuText->text().isEmpty());
    EXPECT_TRUE(editor->menuText->isReadOnly());
    EXPECT_TRUE(editor->Text2->isReadOnly());
    editor->Combo1->setCurrentIndex(0);
    EXPECT_EQ(editor->pendingEdits(), 2u);

    messages.answers = {MessageAnswer::Ok};
    editor->Command3->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(main().windows().menuEditor);
    ChunkCatalog catalog;
    ASSERT_TRUE(ScanArchive(path, catalog).ok());
    const auto read = ReadPieMenuStrings(path, catalog, 0);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->entries, (std::vector<PieMenuEntry>{
                                 {"Sit", "plain"}, {"Push", "Push it \x80"}, {"Move/Pull", ""}}));
    EXPECT_EQ(ReadFile(path + ".bak"), original);
}

// Every editor shows a table it cannot edit read-only, with the reason in the window.
TEST_F(TextEditorsTest, StringsAndMenusTessilorDoesNotEditAreReadOnlyWithTheReason) {
    Bytes strings = Strings();
    strings[1] = 0x00; // not the format code Tessilor edits
    Bytes menu = Menu();
    menu[0] = 0x00;
    path = Open(Archive(StringTableData({{1, "Chair", ""}, {1, "A chair.", ""}}), strings, menu));
    main().editStrings();
    STRfrm* strs = main().windows().stringsEditor;
    ASSERT_NE(strs, nullptr);
    EXPECT_TRUE(strs->Text1->isReadOnly());
    EXPECT_TRUE(strs->reason->text().contains("layout is not one Tessilor edits"));
    EXPECT_EQ(strs->Text1->toPlainText(), "Sit");
    main().editMenus();
    MenuEditor* menus = main().windows().menuEditor;
    ASSERT_NE(menus, nullptr);
    menus->tv1->setCurrentItem(menus->tv1->topLevelItem(0));
    EXPECT_TRUE(menus->menuText->isReadOnly());
    EXPECT_TRUE(menus->Text2->isReadOnly());
    EXPECT_TRUE(menus->reason->text().contains("layout is not one Tessilor edits"));
    EXPECT_EQ(menus->menuText->text(), "Sit");
}

// OK in the Description Editor does not drop typed texts: it asks and writes them before it
// closes, and stays open when the user says no; Cancel drops them.
TEST_F(TextEditorsTest, TheDescriptionEditorsOkWritesTypedTextsAndCancelDropsThem) {
    ctssFrm* editor = OpenDescription();
    ASSERT_NE(editor, nullptr);
    const Bytes original = ReadFile(path);
    editor->catalogName->setText(QStringLiteral("Stool"));
    messages.answers = {MessageAnswer::Cancel};
    editor->Command1->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "WARNING!");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(main().windows().descriptionEditor);
    EXPECT_EQ(ReadFile(path), original);
    editor->Command2->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(main().windows().descriptionEditor);
    EXPECT_EQ(ReadFile(path), original);

    main().editDescription();
    editor = main().windows().descriptionEditor;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->catalogName->text(), "Chair");
    editor->catalogName->setText(QStringLiteral("Stool"));
    messages.answers = {MessageAnswer::Ok};
    editor->Command1->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(main().windows().descriptionEditor);
    ChunkCatalog catalog;
    ASSERT_TRUE(ScanArchive(path, catalog).ok());
    EXPECT_EQ(ReadCatalogDescription(path, catalog, 0)->catalogName, "Stool");
}

// A rewrite moves the chunks after the edited one: a behaviour window opened before it reads the
// next behaviour it is asked for at its new place.
TEST_F(TextEditorsTest, WindowsOpenDuringARewriteReadTheirChunksWhereTheyAreNow) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 1, "Lamp", ObjectData().catalogId(50));
    builder.addListedChunk("OBJD", 2, "Chair", ObjectData().catalogId(100));
    builder.addListedChunk("CTSS", 100, "",
                           StringTableData({{1, "Chair", ""}, {1, "A chair.", ""}}));
    builder.addListedChunk("BHAV", 4096, "init", BehaviourData(0, 0x0001, 0x0002, {}), "init");
    builder.addListedChunk("BHAV", 4097, "main", BehaviourData(0, 0x0A0B, 0x0C0D, {}), "main");
    path = Open(builder.build());
    main().SelectRow(0);
    main().editBhav();
    ASSERT_TRUE(main().windows().bhavEditor);
    main().SelectRow(1);
    main().editDescription();
    ctssFrm* editor = main().windows().descriptionEditor;
    ASSERT_NE(editor, nullptr);
    editor->desc->setPlainText(QStringLiteral("A much longer description of the chair."));
    messages.answers = {MessageAnswer::Ok};
    ASSERT_TRUE(editor->Save());

    BHAVfrm& behaviours = *main().windows().bhavEditor;
    behaviours.Combo1->setCurrentIndex(1);
    EXPECT_EQ(behaviours.Text1->text(), "0A0B");
    EXPECT_EQ(behaviours.Text2->text(), "0C0D");
}

// The Object Attributes dialog, open while the texts are rewritten, still saves the price the
// user typed afterwards: the rewrite is this program's own, not a change by another.
TEST_F(TextEditorsTest, AnAttributesDialogOpenDuringARewriteStillSaves) {
    path = Open(Archive());
    main().SelectRow(1);
    main().editAttributes();
    ScoreFrm* attributes = main().windows().scoreFrm;
    ASSERT_NE(attributes, nullptr);
    main().editDescription();
    ctssFrm* editor = main().windows().descriptionEditor;
    ASSERT_NE(editor, nullptr);
    editor->desc->setPlainText(QStringLiteral("A much longer description of the chair."));
    messages.answers = {MessageAnswer::Ok};
    ASSERT_TRUE(editor->Save());

    messages.shown.clear();
    messages.answers = {MessageAnswer::Ok};
    attributes->txtprice->setText(QStringLiteral("777"));
    attributes->cmdOK->click();
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, "Monetary Value Updated!");
    ChunkCatalog catalog;
    ASSERT_TRUE(ScanArchive(path, catalog).ok());
    const Bytes now = ReadFile(path);
    const std::size_t price = catalog.objd.entry(1)->offset + kChunkHeaderSize + 36;
    EXPECT_EQ(now[price] | now[price + 1] << 8, 777);
}

// Each box of the Description Editor writes the entry its text was read from: a catalog name in
// another language is written there, not into the first US English entry; a description that no
// entry holds is read-only; a table whose reader strays from its entries is read-only, all of it.
TEST_F(TextEditorsTest, EachEditorWritesTheEntryItShowsOrShowsTheTableReadOnly) {
    ctssFrm* editor = OpenDescription(
        Archive(StringTableData({{2, "Stuhl", ""}, {1, "Chair", ""}, {1, "A chair.", ""}})));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->catalogName->text(), "Stuhl");
    EXPECT_EQ(editor->desc->toPlainText(), "Chair");
    EXPECT_FALSE(editor->catalogName->isReadOnly());
    editor->catalogName->setText(QStringLiteral("Sessel"));
    messages.answers = {MessageAnswer::Ok};
    ASSERT_TRUE(editor->Save());
    ChunkCatalog catalog;
    ASSERT_TRUE(ScanArchive(path, catalog).ok());
    auto read = ReadCatalogDescription(path, catalog, 0);
    EXPECT_EQ(read->catalogName, "Sessel");
    EXPECT_EQ(read->description, "Chair");
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    editor = OpenDescription(Archive(StringTableData({{1, "Chair", ""}, {2, "Chaise", ""}})));
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->catalogName->isReadOnly());
    EXPECT_TRUE(editor->desc->isReadOnly());
    EXPECT_TRUE(editor->reason->text().contains("description is read-only"));
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    path = Open(Archive(StringTableData({{1, "Chair", ""}, {1, "A chair.", ""}}),
                        StringTableData({{1, "Sit", "a\001b"}, {1, "Rest", ""}}, {3})));
    main().editStrings();
    STRfrm* strings = main().windows().stringsEditor;
    ASSERT_NE(strings, nullptr);
    EXPECT_TRUE(strings->Text1->isReadOnly());
    EXPECT_TRUE(strings->reason->text().contains("the reader shows string 1"))
        << strings->reason->text().toStdString();
}

// A text longer than the readers keep is refused, naming the field and the bound, before the
// question; nothing is written.
TEST_F(TextEditorsTest, ATextLongerThanTheReadersKeepIsRefusedBeforeTheQuestion) {
    const QString tooLong(static_cast<int>(ArchiveFile::kTextLimit) + 1, QLatin1Char('a'));
    ctssFrm* description = OpenDescription();
    ASSERT_NE(description, nullptr);
    const Bytes original = ReadFile(path);
    description->desc->setPlainText(tooLong);
    EXPECT_FALSE(description->Save());
    main().editStrings();
    STRfrm* strings = main().windows().stringsEditor;
    ASSERT_NE(strings, nullptr);
    strings->Text1->setPlainText(tooLong);
    strings->Save();
    main().editMenus();
    MenuEditor* menus = main().windows().menuEditor;
    ASSERT_NE(menus, nullptr);
    menus->tv1->setCurrentItem(menus->tv1->topLevelItem(0));
    menus->Text2->setPlainText(tooLong);
    menus->Save();

    ASSERT_EQ(messages.shown.size(), 3u);
    for (const auto& [message, field] :
         {std::pair{messages.shown[0], "description"}, std::pair{messages.shown[1], "String# 1"},
          std::pair{messages.shown[2], "note of entry 0"}}) {
        EXPECT_TRUE(message.text.contains(QString::fromLatin1(field)))
            << message.text.toStdString();
        EXPECT_TRUE(message.text.contains("65536 bytes, more than the 65535"))
            << message.text.toStdString();
        EXPECT_NE(message.title, "WARNING!");
    }
    EXPECT_EQ(ReadFile(path), original);
}

// The question says what the ".bak" copy holds: the archive as it is at the first write, and at
// a later write the one from before the first.
TEST_F(TextEditorsTest, TheQuestionSaysWhatTheBackupHolds) {
    ctssFrm* editor = OpenDescription();
    ASSERT_NE(editor, nullptr);
    messages.answers = {MessageAnswer::Ok, MessageAnswer::Ok};
    editor->catalogName->setText(QStringLiteral("Stool"));
    ASSERT_TRUE(editor->Save());
    editor->catalogName->setText(QStringLiteral("Seat"));
    ASSERT_TRUE(editor->Save());
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(
        messages.shown[0].text.contains("a copy of the archive as it is now, before this change"))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(
        messages.shown[1].text.contains("as it was before the first change since it was opened"))
        << messages.shown[1].text.toStdString();
}

namespace {

// The four windows that edit typed work: how each is opened on the second object of Archive(),
// given typed work, left by its Cancel button or from the keyboard, and what it asks.
struct Editor {
    const char* name;
    std::function<QWidget*(FrmMain&)> open;
    std::function<void(QWidget*)> type;
    std::function<QAbstractButton*(QWidget*)> cancel;
    std::function<QWidget*(QWidget*)> keyTarget; // where Enter and Escape are pressed
    bool enterCancels;
    const char* question;
};
const std::vector<Editor>& EditingWindows() {
    static const std::vector<Editor> editors = {
        {"Object Attributes",
         [](FrmMain& m) -> QWidget* {
             m.SelectRow(1);
             m.editAttributes();
             return m.windows().scoreFrm;
         },
         [](QWidget* w) {
             auto* f = static_cast<ScoreFrm*>(w);
             f->txtprice->setFocus();
             f->txtprice->selectAll();
             QTest::keyClicks(f->txtprice, QStringLiteral("9"));
         },
         [](QWidget* w) { return static_cast<ScoreFrm*>(w)->cmdCancel; },
         [](QWidget* w) -> QWidget* { return static_cast<ScoreFrm*>(w)->txtprice; }, true,
         "Discard your changes to the attributes of Chair?"},
        {"Description Editor",
         [](FrmMain& m) -> QWidget* {
             m.SelectRow(1);
             m.editDescription();
             return m.windows().descriptionEditor;
         },
         [](QWidget* w) {
             static_cast<ctssFrm*>(w)->catalogName->setText(QStringLiteral("Stool"));
         },
         [](QWidget* w) { return static_cast<ctssFrm*>(w)->Command2; },
         [](QWidget* w) -> QWidget* { return static_cast<ctssFrm*>(w)->Combo1; }, false,
         "Discard your changes to the description of Chair?"},
        {"Strings Editor",
         [](FrmMain& m) -> QWidget* {
             m.editStrings();
             return m.windows().stringsEditor;
         },
         [](QWidget* w) {
             auto* e = static_cast<STRfrm*>(w);
             e->List1->setCurrentRow(0);
             e->Text1->setPlainText(QStringLiteral("Sit down"));
         },
         [](QWidget* w) { return static_cast<STRfrm*>(w)->Command1; },
         [](QWidget* w) -> QWidget* { return static_cast<STRfrm*>(w)->List1; }, true,
         "Discard your changes to the strings?"},
        {"Menu Options Editor",
         [](FrmMain& m) -> QWidget* {
             m.editMenus();
             return m.windows().menuEditor;
         },
         [](QWidget* w) {
             auto* e = static_cast<MenuEditor*>(w);
             e->tv1->setCurrentItem(e->tv1->topLevelItem(0));
             e->Text2->setPlainText(QStringLiteral("a new note"));
         },
         [](QWidget* w) { return static_cast<MenuEditor*>(w)->Command2; },
         [](QWidget* w) -> QWidget* { return static_cast<MenuEditor*>(w)->tv1; }, true,
         "Discard your changes to the menu texts?"},
    };
    return editors;
}

} // namespace

// Typed work is never dropped without a word: Cancel, Enter where it presses Cancel, Escape and the
// frame's close ask first when something was typed, and close at once when nothing was. Keeping
// on editing leaves the window open with what was typed; either way the archive is untouched.
TEST_F(TextEditorsTest, LeavingAnEditingWindowWithTypedWorkAsksFirst) {
    enum class Leave { Cancel, Enter, Escape, Close };
    enum class Typed { Nothing, KeepEditing, Discard };
    int opened = 0;
    for (const Editor& editor : EditingWindows()) {
        for (const Leave leave : {Leave::Cancel, Leave::Enter, Leave::Escape, Leave::Close}) {
            if (leave == Leave::Enter && !editor.enterCancels)
                continue;
            for (const Typed typed : {Typed::Nothing, Typed::KeepEditing, Typed::Discard}) {
                SCOPED_TRACE(::testing::Message()
                             << editor.name << ", way " << int(leave) << ", typed " << int(typed));
                path = Open(Archive(), "leave" + std::to_string(opened++) + ".iff");
                const Bytes before = ReadFile(path);
                QPointer<QWidget> window = editor.open(main());
                ASSERT_TRUE(window);
                if (typed != Typed::Nothing)
                    editor.type(window);
                messages.shown.clear();
                messages.answers = {typed == Typed::KeepEditing ? MessageAnswer::Cancel
                                                                : MessageAnswer::Ok};
                switch (leave) {
                case Leave::Cancel:
                    editor.cancel(window)->click();
                    break;
                case Leave::Enter:
                    QTest::keyClick(editor.keyTarget(window), Qt::Key_Return);
                    break;
                case Leave::Escape:
                    QTest::keyClick(editor.keyTarget(window), Qt::Key_Escape);
                    break;
                case Leave::Close:
                    window->close();
                    break;
                }
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

                if (typed == Typed::Nothing) {
                    EXPECT_TRUE(messages.shown.empty());
                } else {
                    ASSERT_EQ(messages.shown.size(), 1u);
                    EXPECT_EQ(messages.shown[0].text.toStdString(), editor.question);
                    EXPECT_EQ(messages.shown[0].okText, "Discard");
                    EXPECT_EQ(messages.shown[0].cancelText, "Keep Editing");
                    // Enter keeps editing.
                    EXPECT_EQ(messages.shown[0].defaultAnswer, MessageAnswer::Cancel);
                }
                EXPECT_EQ(window == nullptr || !window->isVisible(), typed != Typed::KeepEditing);
                EXPECT_EQ(ReadFile(path), before);
                if (window) {
                    messages.answers = {MessageAnswer::Ok};
                    window->close();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
            }
        }
    }
}

namespace {

// Takes the application's Quit event, which the program sends when it ends, and notes it: the
// test process runs on.
class QuitCatcher : public QObject {
  public:
    QuitCatcher() { QCoreApplication::instance()->installEventFilter(this); }
    bool quitAsked = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit)
            return false;
        quitAsked = true;
        return true;
    }
};

// Runs `quit` inside the program's event loop, as a key press or a click on the frame would, and
// says whether the program asked to end; a timer queued behind `quit` then ends the loop.
bool ProgramEnds(const std::function<void()>& quit) {
    QuitCatcher catcher;
    QTimer act;
    QTimer done;
    act.setSingleShot(true);
    done.setSingleShot(true);
    QObject::connect(&act, &QTimer::timeout, [&] {
        quit();
        done.start(0);
    });
    QObject::connect(&done, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    act.start(0);
    QApplication::exec();
    return catcher.quitAsked;
}

} // namespace

// Quitting, by Exit (Ctrl+Q) or by closing the main window, asks each window with typed work in
// turn; "Keep Editing" keeps that window, the main window and the program; Discard lets the
// program end.
TEST_F(TextEditorsTest, QuittingAsksEveryEditingWindowAndKeepEditingKeepsTheProgram) {
    enum class Quit { Exit, CloseMainWindow };
    int opened = 0;
    for (const Editor& editor : EditingWindows()) {
        for (const Quit quit : {Quit::Exit, Quit::CloseMainWindow}) {
            for (const bool keep : {true, false}) {
                SCOPED_TRACE(::testing::Message() << editor.name << ", way " << int(quit)
                                                  << (keep ? ", Keep Editing" : ", Discard"));
                RestartMainWindow();
                path = Open(Archive(), "quit" + std::to_string(opened++) + ".iff");
                const Bytes before = ReadFile(path);
                QPointer<QWidget> window = editor.open(main());
                ASSERT_TRUE(window);
                editor.type(window);
                messages.shown.clear();
                messages.answers = {keep ? MessageAnswer::Cancel : MessageAnswer::Ok};

                const bool ended = ProgramEnds([&] {
                    if (quit == Quit::Exit)
                        main().controls().mnuexit->trigger();
                    else
                        main().close();
                });
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

                EXPECT_EQ(messages.shown.size(), 1u); // asked once
                if (!messages.shown.empty()) {
                    EXPECT_EQ(messages.shown[0].text.toStdString(), editor.question);
                }
                EXPECT_EQ(ended, !keep);
                EXPECT_EQ(main().isVisible(), keep);
                EXPECT_EQ(window && window->isVisible(), keep);
                EXPECT_EQ(ReadFile(path), before);
                if (keep) {
                    // What was typed is still there: leaving the window asks again.
                    messages.shown.clear();
                    messages.answers = {MessageAnswer::Ok};
                    window->close();
                    EXPECT_EQ(messages.shown.size(), 1u);
                }
            }
        }
    }
}

// With two windows of typed work, the first is asked first; the first "Keep Editing" ends the
// questions, and a window dropped before it stays closed.
TEST_F(TextEditorsTest, QuittingStopsAtTheFirstKeepEditing) {
    struct Case {
        const char* name;
        std::deque<MessageAnswer> answers;
        std::size_t questions;
        bool attributesOpen, stringsOpen;
    };
    const Case cases[] = {
        {"the first kept", {MessageAnswer::Cancel}, 1, true, true},
        {"the second kept", {MessageAnswer::Ok, MessageAnswer::Cancel}, 2, false, true},
        {"both dropped", {MessageAnswer::Ok, MessageAnswer::Ok}, 2, false, false},
    };
    const Editor& attributes = EditingWindows()[0];
    const Editor& strings = EditingWindows()[2];
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartMainWindow();
        path = Open(Archive(), "both" + std::to_string(opened++) + ".iff");
        QPointer<QWidget> first = attributes.open(main());
        QPointer<QWidget> second = strings.open(main());
        ASSERT_TRUE(first && second);
        attributes.type(first);
        strings.type(second);
        messages.shown.clear();
        messages.answers = c.answers;

        const bool ended = ProgramEnds([&] { main().controls().mnuexit->trigger(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(messages.shown.size(), c.questions);
        const char* asked[] = {attributes.question, strings.question}; // in this order
        for (std::size_t i = 0; i < std::min<std::size_t>(messages.shown.size(), 2); ++i)
            EXPECT_EQ(messages.shown[i].text.toStdString(), asked[i]);
        EXPECT_EQ(ended, !c.attributesOpen && !c.stringsOpen);
        EXPECT_EQ(main().isVisible(), c.attributesOpen || c.stringsOpen);
        EXPECT_EQ(first && first->isVisible(), c.attributesOpen);
        EXPECT_EQ(second && second->isVisible(), c.stringsOpen);
    }
}

// The real question box: its default button is "Keep Editing", so Enter keeps the typed work.
TEST_F(TextEditorsTest, EnterOnTheDiscardQuestionKeepsEditing) {
    const ScopedMessageResponder realBoxes{MessageResponder()};
    int opened = 0;
    for (const Editor& editor : EditingWindows()) {
        SCOPED_TRACE(editor.name);
        path = Open(Archive(), "enter" + std::to_string(opened++) + ".iff");
        QPointer<QWidget> window = editor.open(main());
        ASSERT_TRUE(window);
        editor.type(window);

        // The box runs its own event loop: Enter is pressed from there, once it is shown.
        QString question;
        QString defaultButton;
        QTimer enter;
        QObject::connect(&enter, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            enter.stop();
            question = box->text();
            if (box->defaultButton() != nullptr)
                defaultButton = box->defaultButton()->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        enter.start(0);
        window->close();
        enter.stop();

        EXPECT_EQ(question.toStdString(), editor.question);
        EXPECT_EQ(defaultButton, "Keep Editing");
        EXPECT_TRUE(window && window->isVisible());
        // Gone without a question once the typed work is dropped.
        if (window) {
            const ScopedMessageResponder discard(
                [](const MessageRequest&) { return MessageAnswer::Ok; });
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}
