#pragma once
// The Strings Editor: picks a STR# table and one of its strings and shows it; "Extract as text"
// writes the table's text export into the program's folder. Nothing here changes the archive.
//
// It keeps the archive it was loaded with: a later open in the main window changes nothing here.

#include "iff/ParseIFF.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tessilor {

class FrmMain;

class STRfrm : public QDialog {
    Q_OBJECT

  public:
    explicit STRfrm(FrmMain& main);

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

    // After a write to the archive: the main window's catalog again, the same table and string.
    void Reload();

  public slots:
    void extractAsText();

  private:
    void showTable(int index);
    void showString(int position);
    void shareRefreshedId(int index);

    FrmMain& main_;
    const std::string archive_;
    ChunkCatalog catalog_; // the reads refresh its STR# IDs from the chunk headers
    std::vector<std::string> strings_; // the table read last
};

} // namespace tessilor
