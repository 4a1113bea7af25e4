// The Description Editor as an editor, driven as a user drives it: the texts typed, the
// question answered, the archive rewritten and backed up, and every window showing the file.

#include "viewers/STRfrm.h"
#include "viewers/catalog_descriptions.h"
#include "viewers/ctssFrm.h"

#include "tests/app/app_fixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tessilor;
using namespace tessilor::testing;

namespace {

// Two objects; the second has the catalog description, and a string table follows it.
Bytes Archive(const Bytes& description = StringTableData({{1, "Chair", "old"}, {1, "A chair.", ""}})) {
    ArchiveBuilder builder;
    builder.addListedChunk("OBJD", 1, "Lamp", ObjectData().catalogId(50));
    builder.addListedChunk("OBJD", 2, "Chair", ObjectData().catalogId(100));
    builder.addListedChunk("CTSS", 100, "", description);
    builder.addListedChunk("STR#", 128, "Menu", StringTableData({{1, "Sit", ""}, {1, "Rest", ""}}, {3}), "Menu");
    return builder.build();
}

class TextEditorsTest : public AppTest {
  protected:
    ctssFrm* OpenDescription(const Bytes& archive = Archive()) {
        path = Open(archive);
        main().SelectRow(1);
        main().editDescription();
        return main().descriptionEditor;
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
    EXPECT_EQ(main().List1->currentRow(), 1);
    EXPECT_TRUE(main().Frame1->title().contains(QStringLiteral("Throne \u20AC")));
    EXPECT_EQ(main().OBJDesc->text(), QStringLiteral("A seat.\r\nRegal."));
    EXPECT_EQ(editor->catalogName->text(), QStringLiteral("Throne \u20AC"));
    // The Strings Editor reads its table at the moved offset.
    ASSERT_TRUE(main().stringsEditor);
    main().stringsEditor->List1->setCurrentRow(1);
    EXPECT_EQ(main().stringsEditor->Text1->toPlainText(), "Rest");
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
