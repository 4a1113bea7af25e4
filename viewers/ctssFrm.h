#pragma once
// The Description Editor: the catalog name, developer notes and description of one CTSS chunk.
// A viewer: every control is read-only and nothing is written to the archive.
//
// It keeps the archive it was loaded with: a later open in the main window, or a later selection
// there, changes nothing here.

#include "iff/ParseIFF.h"

#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tessilor {

class FrmMain;

class ctssFrm : public QDialog {
    Q_OBJECT

  public:
    explicit ctssFrm(FrmMain& main);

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

    // The CTSS position shown: the selected Combo1 entry, or -1 for an object without one.
    int currentIndex() const { return current_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void fillCombo();
    void showSelected(int index);

    FrmMain& main_;
    const std::string archive_;
    const ChunkCatalog catalog_;
    int current_ = -1;
};

} // namespace tessilor
