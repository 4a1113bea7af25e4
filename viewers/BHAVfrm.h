#pragma once
// The BHAV Editor: picks a BHAV chunk and shows its two header words and every instruction as raw
// bytes, three cells of four bytes per row. It interprets nothing and writes nothing back.
//
// It keeps the archive it was loaded with: a later open in the main window changes nothing here,
// and a rewrite of that archive only moves where its chunks are read.

#include "iff/ParseIFF.h"

#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tessilor {

class FrmMain;

class BHAVfrm : public QDialog {
    Q_OBJECT

  public:
    explicit BHAVfrm(FrmMain& main);

    QLabel* Label1 = nullptr;        // "Choose a BHAV Module:"
    QComboBox* Combo1 = nullptr;     // one entry per BHAV chunk
    QLineEdit* Text1 = nullptr;      // header bytes 6 and 7; editable, never read back
    QLineEdit* Text2 = nullptr;      // header bytes 8 and 9
    QTableWidget* Grid = nullptr;    // one row per instruction, three columns
    QPushButton* Command2 = nullptr; // "OK"
    QPushButton* Command1 = nullptr; // "Cancel": the default button

    // After a rewrite of the archive: the main window's catalog, whose chunks may have moved.
    // What is shown stays: a rewrite changes no chunk this window reads.
    void Reload();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void showBehaviour(int index);

    FrmMain& main_;
    const std::string archive_;
    ChunkCatalog catalog_;
};

} // namespace tessilor
