#pragma once
// The Description Editor: the catalog name, developer notes and description of one CTSS chunk.
// When the archive can be rewritten and the chunk is in the layout Tessilor edits, the three
// texts are editable and "Save" writes them, after a question (OK too, before it closes; Cancel
// drops them); otherwise they are read-only and the window says why.
//
// It keeps the archive it was loaded with: a later open in the main window, or a later selection
// there, changes nothing here.

#include "iff/ParseIFF.h"

#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tessilor {

class ArchiveDocument;

class ctssFrm : public QDialog {
    Q_OBJECT

  public:
    // The catalog descriptions of the document's archive, over `owner` (the main window), showing
    // CTSS entry `selected` (the selected object's; -1 for none).
    ctssFrm(QWidget* owner, std::shared_ptr<ArchiveDocument> document, int selected);

    // The archive the window shows and writes.
    const std::shared_ptr<ArchiveDocument>& document() const { return document_; }

    QLabel* Label6 = nullptr;    // "Select CTSS:"
    QComboBox* Combo1 = nullptr; // catalog names by CTSS position
    QLabel* Label1 = nullptr;    // "Select Language:"
    QComboBox* Combo2 = nullptr; // "01 - US/English"
    QLabel* Label4 = nullptr;    // "Developer Notes:"
    QPlainTextEdit* notes = nullptr;
    QLabel* Label5 = nullptr; // "Description:"
    QPlainTextEdit* desc = nullptr;
    QPushButton* Command1 = nullptr; // "OK"
    QPushButton* Command2 = nullptr; // "Cancel"
    QLabel* Label7 = nullptr;        // "Catalog Name:"
    QLineEdit* catalogName = nullptr;
    // "Reload": after another program changed the archive, drops what was typed and reads it anew.
    QPushButton* reloadButton = nullptr;
    QLabel* reason = nullptr;        // why the texts cannot be edited, when they cannot
    QPushButton* Command3 = nullptr; // "Save"

    // Writes the changed texts after the question; false when nothing was written.
    bool Save();
    // Whether texts were typed that are not in the file yet.
    bool HasTypedTexts() const;

    // The CTSS position shown: the selected Combo1 entry, or -1 for an object without one.
    int currentIndex() const { return current_; }

  public slots:
    // Cancel, Escape and the frame: closes, after a question when texts were typed.
    void reject() override;

  private:
    void fillCombo();
    void showSelected(int index);
    void setEditable(bool editable, const QString& why);
    // After a write to the archive: the document's catalog again, the same chunk shown.
    void reload();
    // Typed texts and another program's change: the note, and the offer to drop them.
    void offerReload();

    std::shared_ptr<ArchiveDocument> document_;
    ChunkCatalog catalog_;
    int current_ = -1;
    QString shownName_, shownNotes_, shownDescription_; // as read, to tell what changed
};

} // namespace tessilor
