#pragma once
// The Strings Editor: picks a STR# table and one of its strings and shows it; "Extract as text"
// writes the table's text export where the user says. When the archive can be rewritten and
// the table is in the layout Tessilor edits, the selected string's text is editable: the changes
// are kept per string while the window is open, OK writes them all after a question, Cancel
// drops them. Otherwise the texts are read-only and the window says why.
//
// It keeps the archive it was loaded with: a later open in the main window changes nothing here.

#include "iff/ParseIFF.h"
#include "viewers/text_editing.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tessilor {

class ArchiveDocument;

class STRfrm : public QDialog {
    Q_OBJECT

  public:
    // The string tables of the document's archive, over `owner` (the main window).
    STRfrm(QWidget* owner, std::shared_ptr<ArchiveDocument> document);

    // The archive the window shows and writes.
    const std::shared_ptr<ArchiveDocument>& document() const { return document_; }

    QLabel* Label2 = nullptr;     // "Select STR#:"
    QComboBox* Combo1 = nullptr;  // one entry per STR# table
    QListWidget* List1 = nullptr; // "String# n" per string of the chosen table
    QLabel* Label1 = nullptr;     // "Select Language (If availible):"
    QComboBox* Combo2 = nullptr;  // shows "01 - US/English"; nothing reads it
    QLabel* Label4 = nullptr;     // "String Contents:"
    QPlainTextEdit* Text1 = nullptr;
    QPushButton* Command3 = nullptr; // "Extract as text"
    QPushButton* Command2 = nullptr; // "OK"
    QPushButton* Command1 = nullptr; // "Cancel": the default and cancel button
    // "Reload": after another program changed the archive, drops what was typed and reads it anew.
    QPushButton* reloadButton = nullptr;
    QLabel* reason = nullptr; // why the strings cannot be edited, when they cannot

    // OK: writes every changed string after the question, table by table, and closes; stays
    // open with the strings not written when a write fails or the user says no.
    void Save();
    // The number of strings changed and not yet written.
    std::size_t pendingEdits() const { return edits_.texts.size(); }

  public slots:
    // Asks where the table's text export goes, proposing #ID#NAME.cst in the archive's folder,
    // and writes it there.
    void extractAsText();
    // Cancel, Enter, Escape and the frame: closes, after a question when strings were changed.
    void reject() override;

  private:
    void showTable(int index);
    void showString(int position);
    void shareRefreshedId(int index);
    // After a write to the archive: the document's catalog again, the same table and string.
    void reload();
    // Typed texts and another program's change: the note, and the offer to drop them.
    void offerReload();
    void checkEditable(int index);
    void keepTypedText();
    QString rowLabel(int row) const;

    std::shared_ptr<ArchiveDocument> document_;
    ChunkCatalog catalog_;             // the reads refresh its STR# IDs from the chunk headers
    std::vector<std::string> strings_; // the table read last
    bool editable_ = false;            // the table shown can be edited
    // The typed texts, by table index and string number, as shown (a line break as LF).
    TypedTexts edits_;
};

} // namespace tessilor
