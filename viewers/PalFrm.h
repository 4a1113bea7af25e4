#pragma once
// Edit Palettes: the PALT palettes of the open archive, the selected one painted as a 16 by 16
// grid of its colours (running down the columns), a cell chosen with the mouse or the arrow keys
// and marked by an inverted frame, and a colour panel that shows the display's system palette
// entry with the cell's index. It only reads; "Modify Color", the second swatch and the object
// list have no action.
//
// The window stays with the archive that was open when it was opened: a later open of another
// archive neither refreshes it nor makes it read the other file; a rewrite of its archive only
// moves where its palettes are read.

#include "viewers/palettes.h"

#include <QFrame>
#include <QImage>
#include <QWidget>

#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollBar;

namespace tessilor {

class ArchiveDocument;

// A drawing area whose drawings stay across repaints: a picture of its inner size, inside a
// sunken border. Positions are counted from the inner top left corner.
class PaletteArea : public QFrame {
    Q_OBJECT

  public:
    explicit PaletteArea(int innerSide, QWidget* parent = nullptr);

    const QImage& picture() const { return picture_; }
    int innerWidth() const { return picture_.width(); }

    void Clear(const QColor& color);
    void FillRect(const QRect& area, const QColor& color);
    // Inverts every pixel of the outline of `frame` drawn with a pen 2 pixels wide inside it;
    // inverting the same outline again gives the pixels back. Pixels outside the area are left.
    void InvertFrame(const QRect& frame);

  signals:
    void pressed(QPointF innerPosition);
    void keyPressed(int key);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QImage picture_;
};

class PalFrm : public QWidget {
    Q_OBJECT

  public:
    // The palettes of the document's archive, over `owner` (the main window).
    PalFrm(QWidget* owner, std::shared_ptr<ArchiveDocument> document);

    // The archive the window shows.
    const std::shared_ptr<ArchiveDocument>& document() const { return document_; }

    PaletteArea* PicPalette = nullptr;
    QLabel* Label5 = nullptr; // "red: ... Green: ... Blue: ..."
    QLabel* Label1 = nullptr; // "Red:"
    QScrollBar* RedScrl = nullptr;
    QLabel* Label2 = nullptr; // "Green:"
    QScrollBar* GrnScrl = nullptr;
    QLabel* Label3 = nullptr; // "Blue"
    QScrollBar* BlScroll = nullptr;
    QFrame* B4Pal = nullptr;         // the selected entry's colour
    QPushButton* Command1 = nullptr; // "Modify Color"
    QFrame* AftPal = nullptr;        // shows nothing
    QListWidget* List1 = nullptr;    // "Palette Number: " and the chunk ID
    QLabel* Label4 = nullptr;
    QComboBox* Combo1 = nullptr; // the archive's object rows, as the main window lists them

    // The colours of the palettes read so far, by table index; a palette past their room is read
    // into a spare slot of its own.
    PaletteColors paletteColors;
    qint16 selectedRow = 0;
    qint16 selectedColumn = 0;
    int selectedIndex = -1; // selectedRow * 16 + selectedColumn; -1 while no frame is drawn
    int cellSize = 0;

    // Reads palette `index` of the table into its slot.
    void ReadPalette(int index);
    // Paints the grid of the palette selected in List1, then the selection frame again.
    void DrawPaletteGrid();
    // Moves the selection frame to a cell and refreshes the colour panel.
    void SelectPaletteCell(int row, int column);
    // Fills the colour panel from the system palette entry at selectedIndex; a black entry
    // leaves the panel as it is.
    void ShowSystemPaletteEntry();

  private:
    void load();
    void paletteClicked(int row);
    void areaPressed(QPointF position);
    void areaKeyPressed(int key);
    const std::array<PaletteColor, 256>* colorsOf(int index) const;
    QRect frameOf(int row, int column) const;
    // After a rewrite of the archive: the document's catalog, whose chunks may have moved.
    void reload();

    std::shared_ptr<ArchiveDocument> document_;
    int spareIndex_ = -1; // the palette held in spareColors_
    std::array<PaletteColor, 256> spareColors_{};
};

} // namespace tessilor
