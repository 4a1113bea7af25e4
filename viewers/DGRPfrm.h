#pragma once
// The DrawGroups Editor: picks a DGRP chunk and shows its rows of eight signed 16-bit numbers in
// a grid. It interprets nothing and writes nothing back.
//
// It keeps the archive it was loaded with: a later open in the main window changes nothing here,
// and a rewrite of that archive only moves where its chunks are read.

#include "iff/ParseIFF.h"

#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tessilor {

class FrmMain;

class DGRPfrm : public QDialog {
    Q_OBJECT

  public:
    explicit DGRPfrm(FrmMain& main);

    QLabel* Label1 = nullptr;        // "Choose a DrawGroup:"
    QComboBox* Combo1 = nullptr;     // one entry per DGRP chunk
    QTableWidget* Grid = nullptr;    // one row per row read, eight columns
    QPushButton* Command2 = nullptr; // "OK"
    QPushButton* Command1 = nullptr; // "Cancel": the default button

    // After a rewrite of the archive: the main window's catalog, whose chunks may have moved.
    // What is shown stays: a rewrite changes no chunk this window reads.
    void Reload();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void showDrawGroup(int index);

    FrmMain& main_;
    const std::string archive_;
    ChunkCatalog catalog_;
};

} // namespace tessilor
