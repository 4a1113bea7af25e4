// The resource windows reached from the EDIT pop-up with --all-editors: the Description Editor,
// the Strings Editor with its text export, the BHAV Editor and the DrawGroups Editor, each shown
// on archives from the builder and driven as a person drives it.

#include "tests/app/app_fixture.h"

#include "viewers/BHAVfrm.h"
#include "viewers/DGRPfrm.h"
#include "viewers/STRfrm.h"
#include "viewers/catalog_descriptions.h"
#include "viewers/ctssFrm.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gmock/gmock.h>

#include <functional>

namespace tessilor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ResourceWindowsTest : public AppTest {
  protected:
    ResourceWindowsTest() { main().setAllEditors(true); }
};

// Windows closed with WA_DeleteOnClose go when the deferred deletions run.
void Settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::vector<std::string> ComboTexts(const QComboBox* combo) {
    std::vector<std::string> texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.push_back(combo->itemText(i).toStdString());
    return texts;
}

std::vector<std::string> ListTexts(const QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i)
        texts.push_back(list->item(i)->text().toStdString());
    return texts;
}

// Every cell of the grid, row by row.
std::vector<std::vector<std::string>> GridTexts(const QTableWidget* grid) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        std::vector<std::string> row;
        for (int k = 0; k < grid->columnCount(); ++k) {
            const QTableWidgetItem* cell = grid->item(r, k);
            row.push_back(cell != nullptr ? cell->text().toStdString() : "<none>");
        }
        rows.push_back(row);
    }
    return rows;
}

std::string Text(const QPlainTextEdit* box) {
    return box->toPlainText().toStdString();
}

// Four objects: Chair shares nothing, Sofa and Sofa red share CTSS 12, Crate has no CTSS chunk.
// Three CTSS chunks, two string tables, two BHAV and two DGRP chunks.
Bytes ResourceArchive() {
    ArchiveBuilder builder;
    // Listed under the chunk's label, which the windows show as the chunk's name; CTSS map
    // entries have a fixed size and hold no name.
    const auto add = [&builder](std::string_view type, std::uint16_t id, std::string_view name,
                                const Bytes& data) {
        builder.addListedChunk(type, id, name, data, type == "CTSS" ? "" : name);
    };
    add("OBJD", 128, "Chair", ObjectData().catalogId(11));
    add("OBJD", 129, "Sofa", ObjectData().catalogId(12));
    add("OBJD", 130, "Sofa red", ObjectData().catalogId(12));
    add("OBJD", 131, "Crate", ObjectData().catalogId(99));
    add("CTSS", 11, "Chair catalog",
        StringTableData({{1, "Chair", "old model"}, {1, "A fine chair.", ""}}));
    add("CTSS", 12, "Sofa catalog",
        StringTableData({{1, "Sofa", ""}, {1, "Seats two.\r\nSoft.", ""}}));
    add("CTSS", 13, "Lamp catalog", StringTableData({{1, "Lamp", "bright"}, {1, "Light.", ""}}));
    add("STR#", 128, "Menu", StringTableData({{1, "Hi", ""}, {1, "Yo", ""}}, {0xA3}));
    add("STR#", 300, "Caf\xE9",
        StringTableData({{1, "One", ""}, {1, "", "x"}, {1, "Three", ""}}, {3}));
    add("BHAV", 4096, "init",
        BehaviourData(2, 0x0500, 0x1234,
                      {{0x02, 0x00, 0xFD, 0xFE, 0x00, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x00},
                       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC}}));
    add("BHAV", 4097, "main", BehaviourData(0, 0x0001, 0xFF02, {}));
    add("DGRP", 100, "armchair draw",
        DrawGroupData(2, {{1, -1, -32768, 32767, 0, 0, 0, 0}, {5, 6, 7, 8, 9, 10, 11, 12}}));
    add("DGRP", 101, "lamp draw", DrawGroupData(1, {{3, 0, 12, -12, 0, 0, 1, 2}}));
    return builder.build();
}

// --- Reaching the windows --------------------------------------------------------------------

TEST_F(ResourceWindowsTest, AllEditorsOffersTheResourceWindowsAndTheDefaultEditionHidesThem) {
    Open(TestArchive({{"A", 128, 7}}, {7}));
    struct Case {
        const char* name;
        bool allEditors;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {"default edition", false, {"Edit Attributes", "Edit Thumbnails"}},
        {"--all-editors",
         true,
         {"Edit Palettes", "Edit Attributes", "Edit Description", "Edit OBJF", "Edit Sprites",
          "Edit DrawGroups", "Edit Strings", "Edit BHAV", "Edit BCON", "Edit Thumbnails",
          "Menu Dialog Editor"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main().setAllEditors(c.allEditors);
        Release(main().controls().List1->viewport(), Qt::RightButton);
        EXPECT_EQ(TakeOfferedEditItems(), c.offered);
    }
}

TEST_F(ResourceWindowsTest, EmptyTablesOpenNothingButTheStringsEditor) {
    Open(TestArchive({{"A", 128, 7}}));
    main().UpdateEditItems();
    main().controls().CtssEdit->trigger();
    main().controls().dgrpedit->trigger();
    main().controls().bhavedit->trigger();
    EXPECT_FALSE(main().windows().descriptionEditor);
    EXPECT_FALSE(main().windows().drawGroupsEditor);
    EXPECT_FALSE(main().windows().bhavEditor);

    // Without a STR# chunk the Strings Editor opens with nothing to choose or extract.
    main().controls().stredit->trigger();
    ASSERT_TRUE(main().windows().stringsEditor);
    const STRfrm& strings = *main().windows().stringsEditor;
    EXPECT_TRUE(strings.isVisible());
    EXPECT_EQ(strings.Combo1->count(), 0);
    EXPECT_EQ(strings.List1->count(), 0);
    EXPECT_TRUE(strings.Text1->toPlainText().isEmpty());
    EXPECT_FALSE(strings.Command3->isEnabled());
    EXPECT_TRUE(messages.shown.empty());
}

// Each window: its EDIT item, its pointer in the main window, its OK and Cancel buttons.
struct WindowCase {
    const char* name;
    std::function<QAction*(FrmMain&)> item;
    std::function<QWidget*(FrmMain&)> window;
    std::function<QPushButton*(QWidget*)> ok;
    std::function<QPushButton*(QWidget*)> cancel;
};

std::vector<WindowCase> WindowCases() {
    return {
        {"Description Editor", [](FrmMain& m) { return m.controls().CtssEdit; },
         [](FrmMain& m) -> QWidget* { return m.windows().descriptionEditor; },
         [](QWidget* w) { return static_cast<ctssFrm*>(w)->Command1; },
         [](QWidget* w) { return static_cast<ctssFrm*>(w)->Command2; }},
        {"Strings Editor", [](FrmMain& m) { return m.controls().stredit; },
         [](FrmMain& m) -> QWidget* { return m.windows().stringsEditor; },
         [](QWidget* w) { return static_cast<STRfrm*>(w)->Command2; },
         [](QWidget* w) { return static_cast<STRfrm*>(w)->Command1; }},
        {"BHAV Editor", [](FrmMain& m) { return m.controls().bhavedit; },
         [](FrmMain& m) -> QWidget* { return m.windows().bhavEditor; },
         [](QWidget* w) { return static_cast<BHAVfrm*>(w)->Command2; },
         [](QWidget* w) { return static_cast<BHAVfrm*>(w)->Command1; }},
        {"DrawGroups Editor", [](FrmMain& m) { return m.controls().dgrpedit; },
         [](FrmMain& m) -> QWidget* { return m.windows().drawGroupsEditor; },
         [](QWidget* w) { return static_cast<DGRPfrm*>(w)->Command2; },
         [](QWidget* w) { return static_cast<DGRPfrm*>(w)->Command1; }},
    };
}

TEST_F(ResourceWindowsTest, EachWindowOpensOnceComesToTheFrontAndUnloadsOnOkCancelAndClose) {
    Open(ResourceArchive());
    main().UpdateEditItems();
    for (const WindowCase& c : WindowCases()) {
        SCOPED_TRACE(c.name);
        QAction* item = c.item(main());
        item->trigger();
        QWidget* first = c.window(main());
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_FALSE(first->isModal());
        EXPECT_EQ(first->windowTitle().toStdString(), c.name);
        item->trigger(); // only brought to the front
        EXPECT_EQ(c.window(main()), first);

        const std::function<void(QWidget*)> closings[] = {
            [&](QWidget* w) { c.ok(w)->click(); },
            [&](QWidget* w) { c.cancel(w)->click(); },
            [](QWidget* w) { w->close(); },
        };
        for (const auto& closeIt : closings) {
            closeIt(c.window(main()));
            Settle();
            EXPECT_EQ(c.window(main()), nullptr);
            item->trigger(); // loaded afresh
            ASSERT_NE(c.window(main()), nullptr);
        }
        c.window(main())->close();
        Settle();
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ResourceWindowsTest, EnterPressesCancelAndEscapeClosesEveryWindow) {
    Open(ResourceArchive());
    main().UpdateEditItems();
    main().controls().stredit->trigger();
    main().controls().bhavedit->trigger();
    main().controls().dgrpedit->trigger();
    main().controls().CtssEdit->trigger();

    // The description editor has no default button: Enter closes nothing there.
    QTest::keyClick(main().windows().descriptionEditor->Combo1, Qt::Key_Return);
    Settle();
    EXPECT_TRUE(main().windows().descriptionEditor);

    QTest::keyClick(main().windows().descriptionEditor->Combo1, Qt::Key_Escape);
    QTest::keyClick(main().windows().stringsEditor->List1, Qt::Key_Escape);
    QTest::keyClick(main().windows().bhavEditor->Text1, Qt::Key_Escape);
    QTest::keyClick(main().windows().drawGroupsEditor->Grid, Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(main().windows().descriptionEditor);
    EXPECT_FALSE(main().windows().stringsEditor);
    EXPECT_FALSE(main().windows().bhavEditor);
    EXPECT_FALSE(main().windows().drawGroupsEditor);

    main().controls().stredit->trigger();
    main().controls().bhavedit->trigger();
    main().controls().dgrpedit->trigger();
    QTest::keyClick(main().windows().bhavEditor->Text1, Qt::Key_Return);
    QTest::keyClick(main().windows().drawGroupsEditor->Grid, Qt::Key_Return);
    QTest::keyClick(main().windows().stringsEditor->List1, Qt::Key_Return);
    Settle();
    EXPECT_FALSE(main().windows().bhavEditor);
    EXPECT_FALSE(main().windows().drawGroupsEditor);
    EXPECT_FALSE(main().windows().stringsEditor);
    EXPECT_TRUE(messages.shown.empty()); // nothing was typed: no question
}

TEST_F(ResourceWindowsTest, WindowsKeepTheArchiveTheyLoadedWhenAnotherIsOpened) {
    Open(ResourceArchive());
    main().UpdateEditItems();
    main().SelectRow(0);
    main().controls().CtssEdit->trigger();
    main().controls().stredit->trigger();
    main().controls().bhavedit->trigger();
    main().controls().dgrpedit->trigger();

    Open(TestArchive({{"Other", 128, 1}}), "other.iff");
    main().SelectRow(0);

    ctssFrm& description = *main().windows().descriptionEditor;
    description.Combo1->setCurrentIndex(2);
    EXPECT_EQ(Text(description.desc), "Light.");
    STRfrm& strings = *main().windows().stringsEditor;
    strings.Combo1->setCurrentIndex(1);
    EXPECT_THAT(ListTexts(strings.List1), ElementsAre("String# 1", "String# 2", "String# 3"));
    BHAVfrm& bhav = *main().windows().bhavEditor;
    bhav.Combo1->setCurrentIndex(1);
    EXPECT_EQ(bhav.Text2->text().toStdString(), "FF02");
    DGRPfrm& drawGroups = *main().windows().drawGroupsEditor;
    drawGroups.Combo1->setCurrentIndex(1);
    EXPECT_EQ(drawGroups.Grid->rowCount(), 1);
    EXPECT_TRUE(messages.shown.empty());
}

// --- Description Editor ----------------------------------------------------------------------

TEST_F(ResourceWindowsTest, DescriptionEditorNamesEachObjectsTableAtItsPosition) {
    Open(ResourceArchive());
    main().SelectRow(2); // Sofa red, CTSS position 1
    main().editDescription();
    ASSERT_TRUE(main().windows().descriptionEditor);
    ctssFrm& window = *main().windows().descriptionEditor;

    // Rows with CTSS positions 0, 1 and 1 put their names in front of the three blanks.
    EXPECT_THAT(ComboTexts(window.Combo1), ElementsAre("Chair", "Sofa", "Sofa", " ", " ", " "));
    EXPECT_THAT(ComboTexts(window.Combo2), ElementsAre("01 - US/English"));
    EXPECT_EQ(window.Combo2->currentIndex(), 0);
    EXPECT_EQ(window.Combo1->currentIndex(), 1);
    EXPECT_EQ(Text(window.desc), "Seats two.\nSoft.");
    EXPECT_EQ(Text(window.notes), "");
    // The table is one Tessilor edits: its texts are editable (a table it does not edit stays
    // read-only, as text_editors_test.cpp shows).
    EXPECT_FALSE(window.desc->isReadOnly());
    EXPECT_FALSE(window.notes->isReadOnly());

    struct Step {
        int position;
        std::string desc;
        std::string notes;
    };
    const Step steps[] = {
        {0, "A fine chair.", "old model"},
        {2, "Light.", "bright"},
        // Past the table: the entries behind the names show nothing.
        {4, "", ""},
        {1, "Seats two.\nSoft.", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.position);
        window.Combo1->setCurrentIndex(step.position);
        EXPECT_EQ(Text(window.desc), step.desc);
        EXPECT_EQ(Text(window.notes), step.notes);
        EXPECT_EQ(window.currentIndex(), step.position);
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ResourceWindowsTest, DescriptionEditorForAnObjectWithoutTableSelectsNothing) {
    Open(ResourceArchive());
    main().SelectRow(3); // Crate: no CTSS chunk
    main().editDescription();
    ASSERT_TRUE(main().windows().descriptionEditor);
    const ctssFrm& window = *main().windows().descriptionEditor;
    EXPECT_EQ(window.Combo1->currentIndex(), -1);
    EXPECT_EQ(window.Combo1->count(), 6);
    QString expected = QString::fromStdString(NoDescription().description);
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(window.desc->toPlainText(), expected);
    EXPECT_EQ(Text(window.notes), "");
    // A later selection in the main window does not reach the open editor.
    main().SelectRow(0);
    main().editDescription();
    EXPECT_EQ(window.Combo1->currentIndex(), -1);
}

// --- Strings Editor --------------------------------------------------------------------------

TEST_F(ResourceWindowsTest, StringsEditorListsTablesAndStrings) {
    Open(ResourceArchive());
    main().editStrings();
    ASSERT_TRUE(main().windows().stringsEditor);
    STRfrm& window = *main().windows().stringsEditor;

    EXPECT_THAT(ComboTexts(window.Combo1), ElementsAre("#128 - Menu", "#300 - Caf\u00e9"));
    EXPECT_EQ(window.Combo2->currentText().toStdString(), "01 - US/English");
    EXPECT_EQ(window.Combo2->count(), 0);
    EXPECT_EQ(window.Combo1->currentIndex(), 0);
    EXPECT_THAT(ListTexts(window.List1), ElementsAre("String# 1", "String# 2"));
    EXPECT_EQ(window.List1->currentRow(), 0);
    EXPECT_EQ(Text(window.Text1), "Hi");
    window.List1->setCurrentRow(1);
    EXPECT_EQ(Text(window.Text1), "Yo");

    // The second table: an entry with an empty value shows empty; the one behind it follows.
    window.Combo1->setCurrentIndex(1);
    EXPECT_THAT(ListTexts(window.List1), ElementsAre("String# 1", "String# 2", "String# 3"));
    const std::string shown[] = {"One", "", "Three"};
    for (int row = 2; row >= 0; --row) {
        window.List1->setCurrentRow(row);
        EXPECT_EQ(Text(window.Text1), shown[row]);
    }
    // Back to the shorter table: none of the longer one's strings stay.
    window.Combo1->setCurrentIndex(0);
    EXPECT_THAT(ListTexts(window.List1), ElementsAre("String# 1", "String# 2"));
    EXPECT_EQ(Text(window.Text1), "Hi");
    EXPECT_TRUE(messages.shown.empty());
}

// An installed program's folder is the system's: run as root, an export written beside the
// program lands among the system's programs. The user says where, starting beside the archive.
TEST_F(ResourceWindowsTest, ExtractAsTextAsksWhereAndNeverWritesIntoTheProgramsFolder) {
    Open(ResourceArchive());
    main().editStrings();
    ASSERT_TRUE(main().windows().stringsEditor);
    STRfrm& window = *main().windows().stringsEditor;
    const std::filesystem::path archiveFolder =
        std::filesystem::path(main().document().path()).parent_path();
    const auto madeNowhere = [&](const std::string& name) {
        return !std::filesystem::exists(programFolder / name) &&
               !std::filesystem::exists(archiveFolder / name) &&
               !std::filesystem::exists(std::filesystem::current_path() / name);
    };

    // Cancelled: the save dialog proposed the export's name in the archive's folder; nothing
    // is written and nothing said.
    window.Command3->click();
    ASSERT_EQ(fileDialogs.shown.size(), 1u);
    EXPECT_EQ(fileDialogs.shown[0].mode, FileDialogMode::Save);
    EXPECT_EQ(fileDialogs.shown[0].initialFolder.toStdString(),
              (archiveFolder / "#128#Menu.cst").string());
    EXPECT_TRUE(madeNowhere("#128#Menu.cst"));
    EXPECT_TRUE(messages.shown.empty());

    // An existing file is replaced only when the user says so; Enter would keep it. The export's
    // bytes are the table's, and nothing of a longer old file stays.
    const std::filesystem::path chosen = workFolder / "my strings.cst";
    WriteFile(chosen, Bytes(40, 'z'));
    for (const MessageAnswer answer : {MessageAnswer::Cancel, MessageAnswer::Ok}) {
        messages.shown.clear();
        fileDialogs.answers = {QString::fromStdString(chosen.string())};
        messages.answers = {answer};
        window.Command3->click();
        ASSERT_GE(messages.shown.size(), 1u);
        EXPECT_THAT(messages.shown[0].text.toStdString(),
                    HasSubstr(chosen.string() + " already exists."));
        EXPECT_EQ(messages.shown[0].defaultAnswer, MessageAnswer::Cancel);
    }
    EXPECT_EQ(ReadFile(chosen), (Bytes{'H', 'i', 13, 13, 13, 'Y', 'o', 13}));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_THAT(messages.shown[1].text.toStdString(), HasSubstr("#128 - Menu"));
    EXPECT_THAT(messages.shown[1].text.toStdString(), HasSubstr(chosen.string()));
    EXPECT_TRUE(madeNowhere("#128#Menu.cst"));

    // A folder that is not there: nothing is written and the message says why.
    window.Combo1->setCurrentIndex(1);
    messages.shown.clear();
    fileDialogs.shown.clear();
    fileDialogs.answers = {QString::fromStdString((workFolder / "gone" / "x.cst").string())};
    window.Command3->click();
    ASSERT_EQ(fileDialogs.shown.size(), 1u);
    // (Built as text: on Windows a path takes a narrow name in the ANSI code page, not UTF-8.)
    EXPECT_EQ(fileDialogs.shown[0].initialFolder, QString::fromStdString(archiveFolder.string()) +
                                                      QDir::separator() +
                                                      QStringLiteral("#300#Caf\u00e9.cst"));
    EXPECT_FALSE(std::filesystem::exists(workFolder / "gone"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_THAT(messages.shown[0].text.toStdString(), HasSubstr("not extracted"));
    EXPECT_THAT(messages.shown[0].text.toStdString(), HasSubstr((workFolder / "gone").string()));
    EXPECT_TRUE(madeNowhere("#300#Caf\u00e9.cst"));
}

TEST_F(ResourceWindowsTest, TheChunkHeadersIdReplacesTheMapsOnceATableIsRead) {
    // The map lists the table as 128; its own header says 200.
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 128, "Chair", ObjectData());
    const std::uint32_t offset =
        builder.addChunk("STR#", 200, "Menu", StringTableData({{1, "Hi", ""}}, {0xA3}));
    builder.listEntry("STR#", {offset, 128, "Menu"});
    Open(builder.build());

    main().editStrings();
    ASSERT_TRUE(main().windows().stringsEditor);
    EXPECT_THAT(ComboTexts(main().windows().stringsEditor->Combo1), ElementsAre("#128 - Menu"));
    // The export's proposed name has the header's ID.
    main().windows().stringsEditor->Command3->click();
    ASSERT_EQ(fileDialogs.shown.size(), 1u);
    EXPECT_TRUE(fileDialogs.shown[0].initialFolder.endsWith(QStringLiteral("#200#Menu.cst")));

    // The next opening lists the ID that the read found.
    main().windows().stringsEditor->close();
    Settle();
    main().editStrings();
    ASSERT_TRUE(main().windows().stringsEditor);
    EXPECT_THAT(ComboTexts(main().windows().stringsEditor->Combo1), ElementsAre("#200 - Menu"));
}

// --- BHAV Editor ------------------------------------------------------------------------------

TEST_F(ResourceWindowsTest, BhavEditorStartsAtTheSelectedObjectsPosition) {
    Open(ResourceArchive());
    struct Case {
        int row;
        int selected;
    };
    // Four objects, two BHAV chunks: rows 2 and 3 name no chunk and start at the first.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        main().SelectRow(c.row);
        main().editBhav();
        ASSERT_TRUE(main().windows().bhavEditor);
        EXPECT_EQ(main().windows().bhavEditor->Combo1->currentIndex(), c.selected);
        main().windows().bhavEditor->close();
        Settle();
    }
}

TEST_F(ResourceWindowsTest, BhavEditorShowsHeaderWordsAndInstructionsAsHex) {
    Open(ResourceArchive());
    main().SelectRow(0);
    main().editBhav();
    ASSERT_TRUE(main().windows().bhavEditor);
    BHAVfrm& window = *main().windows().bhavEditor;

    EXPECT_THAT(ComboTexts(window.Combo1), ElementsAre("init - 4096", "main - 4097"));
    EXPECT_EQ(window.Grid->columnCount(), 3);
    EXPECT_TRUE(window.Grid->horizontalHeader()->isHidden());
    EXPECT_TRUE(window.Grid->verticalHeader()->isHidden());
    EXPECT_EQ(window.Text1->text().toStdString(), "0500");
    EXPECT_EQ(window.Text2->text().toStdString(), "1234");
    EXPECT_EQ(GridTexts(window.Grid),
              (std::vector<std::vector<std::string>>{{"0200 FDFE", "0000 0100", "0A00 0000"},
                                                     {"1122 3344", "5566 7788", "99AA BBCC"}}));

    // No instructions: an empty grid, and still the header words.
    window.Combo1->setCurrentIndex(1);
    EXPECT_EQ(window.Grid->rowCount(), 0);
    EXPECT_EQ(window.Text1->text().toStdString(), "0001");
    EXPECT_EQ(window.Text2->text().toStdString(), "FF02");
    window.Combo1->setCurrentIndex(0);
    EXPECT_EQ(window.Grid->rowCount(), 2);
    EXPECT_TRUE(messages.shown.empty());
}

// --- DrawGroups Editor ------------------------------------------------------------------------

TEST_F(ResourceWindowsTest, DrawGroupsEditorShowsSignedNumbersAndReplacesRows) {
    Open(ResourceArchive());
    main().editDrawGroups();
    ASSERT_TRUE(main().windows().drawGroupsEditor);
    DGRPfrm& window = *main().windows().drawGroupsEditor;

    EXPECT_THAT(ComboTexts(window.Combo1), ElementsAre("armchair draw - 100", "lamp draw - 101"));
    EXPECT_EQ(window.Combo1->currentIndex(), 0);
    EXPECT_EQ(window.Grid->columnCount(), 8);
    EXPECT_TRUE(window.Grid->horizontalHeader()->isHidden());
    EXPECT_TRUE(window.Grid->verticalHeader()->isHidden());
    EXPECT_EQ(GridTexts(window.Grid), (std::vector<std::vector<std::string>>{
                                          {"1", "-1", "-32768", "32767", "0", "0", "0", "0"},
                                          {"5", "6", "7", "8", "9", "10", "11", "12"}}));

    window.Combo1->setCurrentIndex(1);
    EXPECT_EQ(GridTexts(window.Grid),
              (std::vector<std::vector<std::string>>{{"3", "0", "12", "-12", "0", "0", "1", "2"}}));
    EXPECT_TRUE(messages.shown.empty());
}

// --- A vanished archive -----------------------------------------------------------------------

TEST_F(ResourceWindowsTest, AnArchiveThatIsGoneIsNamedAndNothingIsShown) {
    const std::string path = Open(ResourceArchive());
    main().editDrawGroups();
    main().editBhav();
    ASSERT_TRUE(main().windows().drawGroupsEditor);
    ASSERT_TRUE(main().windows().bhavEditor);
    std::filesystem::remove(path);

    main().windows().drawGroupsEditor->Combo1->setCurrentIndex(1);
    EXPECT_EQ(main().windows().drawGroupsEditor->Grid->rowCount(), 0);
    main().windows().bhavEditor->Combo1->setCurrentIndex(1);
    EXPECT_EQ(main().windows().bhavEditor->Grid->rowCount(), 0);
    EXPECT_TRUE(main().windows().bhavEditor->Text1->text().isEmpty());
    ASSERT_EQ(messages.shown.size(), 2u);
    for (const MessageRequest& shown : messages.shown)
        EXPECT_THAT(shown.text.toStdString(), HasSubstr(path));
}

} // namespace
} // namespace tessilor::testing
