#pragma once
// The Menu Options Editor: picks a TTAs chunk of the open archive by its chunk ID and shows its
// texts as a tree, "group/command" as the command under a group node, with the developer note
// of the clicked text. When the archive can be rewritten and the chunk is in the layout Tessilor
// edits, the clicked text (whole, "/" included) and its note are editable: the tree follows each
// finished text, OK writes every change after a question, Cancel drops them. Otherwise OK and
// Cancel both just close it, and the window says why it only reads.
//
// The window stays with the archive that was open when it was opened: a later open of another
// archive neither refreshes it nor makes it read the other file.

#include "viewers/pie_menu_strings.h"
#include "viewers/text_editing.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessilor {

class ArchiveDocument;

class MenuEditor : public QDialog {
    Q_OBJECT

  public:
    // The pie-menu texts of the document's archive, over `owner` (the main window).
    MenuEditor(QWidget* owner, std::shared_ptr<ArchiveDocument> document);

    // The archive the window shows and writes.
    const std::shared_ptr<ArchiveDocument>& document() const { return document_; }

    QLabel* Label5 = nullptr;    // "ID Number"
    QComboBox* Combo1 = nullptr; // the TTAs chunk IDs, in table order
    QLabel* Label4 = nullptr;    // "Language"
    QComboBox* Combo2 = nullptr; // "01 - US/English", locked
    QLabel* Label1 = nullptr;    // "Menu Commands:"
    QTreeWidget* tv1 = nullptr;
    QLabel* Label3 = nullptr; // "Developer Notes:"
    QPlainTextEdit* Text2 = nullptr;
    QPushButton* Command3 = nullptr; // "OK"
    QPushButton* Command2 = nullptr; // "Cancel", the default button
    QLabel* textLabel = nullptr;     // "Menu Text:"
    QLineEdit* menuText = nullptr;   // the whole text of the clicked node's entry
    // "Reload": after another program changed the archive, drops what was typed and reads it anew.
    QPushButton* reloadButton = nullptr;
    QLabel* reason = nullptr; // why the texts cannot be edited, when they cannot

    // The item data of a tree node: the entry whose note it shows, -1 for a group node.
    static constexpr int kEntryIndexRole = Qt::UserRole;

    // Rebuilds tv1 from the TTAs chunk at a table index (the position of its ID in Combo1).
    void BuildMenuTree(int tableIndex);
    // Shows the note of a node's entry in Text2; a group node empties it.
    void ShowNote(const QTreeWidgetItem* node);
    // OK: writes every changed text and note after the question, chunk by chunk, and closes;
    // stays open with what was not written when a write fails or the user says no.
    void Save();
    std::size_t pendingEdits() const { return texts_.texts.size() + notes_.texts.size(); }

  public slots:
    // Cancel, Enter, Escape and the frame: closes, after a question when texts were changed.
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void load();
    void checkEditable(int tableIndex);
    void fillTree(int selectEntry);
    void keepTypedText();
    void keepTypedNote();
    int shownEntry() const; // the entry of the current node, -1 for none or a group
    // After a write to the archive: the document's catalog again, the same chunk's tree.
    void reload();
    // Typed texts and another program's change: the note, and the offer to drop them.
    void offerReload();

    std::shared_ptr<ArchiveDocument> document_;
    ChunkCatalog catalog_;
    std::vector<PieMenuEntry> entries_; // of the chunk the tree shows, as read
    bool editable_ = false;
    // Typed texts and notes by chunk (table index) and entry, not yet written.
    TypedTexts texts_, notes_;
};

} // namespace tessilor
