#pragma once
// A window that picks one entry of a chunk table in a chooser and shows what it reads there in a
// fixed grid, with OK and Cancel (the default button) that both close it. It interprets nothing
// and writes nothing back.
//
// It keeps the archive it was loaded with: a later open in the main window changes nothing here,
// and a rewrite of that archive only moves where its chunks are read.

#include "iff/ParseIFF.h"
#include "iff/result.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace tessilor {

class ArchiveDocument;

class TableChooserWindow : public QDialog {
    Q_OBJECT

  public:
    QLabel* Label1 = nullptr;        // what to choose
    QComboBox* Combo1 = nullptr;     // one entry per chunk of the table, "name - id"
    QTableWidget* Grid = nullptr;    // one row per row read
    QPushButton* Command2 = nullptr; // "OK"
    QPushButton* Command1 = nullptr; // "Cancel": the default button

  protected:
    struct Looks {
        QString title;
        int width;
        int height;
        QString prompt; // Label1's text
        int columns;    // the grid's
    };

    // Makes the label and the chooser; the window lays them out with its own rows in rows().
    // Over `owner` (the main window), on the document's archive.
    TableChooserWindow(QWidget* owner, std::shared_ptr<ArchiveDocument> document,
                       const Looks& looks);

  public:
    // The archive the window shows.
    const std::shared_ptr<ArchiveDocument>& document() const { return document_; }

  protected:
    // The window's rows from the top: the window puts its own in before Finish adds the rest.
    QVBoxLayout& rows() { return *rows_; }
    // Adds the grid and the buttons below the window's rows, lists the table's entries in the
    // chooser and shows entry `wanted`, or the first when the table has no such entry.
    void Finish(const ChunkTable& table, int wanted);

    // The texts of the grid, one list of cells per row.
    using GridRows = std::vector<QStringList>;
    // Reads entry `index` of the window's table and shows the window's own fields; gives the
    // grid's rows, or why nothing could be read.
    virtual Result<GridRows> ReadEntry(int index) = 0;

    const std::string& archive() const;
    const ChunkCatalog& catalog() const;

    void keyPressEvent(QKeyEvent* event) override;

  private:
    void showEntry(int index);
    // After a rewrite of the archive: the document's catalog, whose chunks may have moved. What is
    // shown stays: a rewrite changes no chunk this window reads.
    void reload();

    std::shared_ptr<ArchiveDocument> document_;
    const int columns_;
    QVBoxLayout* rows_ = nullptr;
};

} // namespace tessilor
