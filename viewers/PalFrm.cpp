/*
 * Shows the PALT palettes of the document's archive. The constructor places the controls at fixed
 * spots, fills List1 with one row per palette and Combo1 with the object rows. A row change reads
 * that palette from the archive file, and DrawPaletteGrid paints its 256 colours as 16 by 16 cells
 * into the picture that PaletteArea keeps. A click or arrow key in the area comes back to PalFrm
 * as a signal and picks a cell. SelectPaletteCell then moves the XOR-inverted frame and fills the
 * colour panel from the system palette entry at that index. The frame's place lives in
 * selectedRow, selectedColumn and selectedIndex, which a grid repaint must reset before it draws
 * the frame again.
 */
#include "viewers/PalFrm.h"

#include "app/archive_document.h"
#include "app/archive_text.h"
#include "app/message_box.h"
#include "app/screen_fit.h"
#include "viewers/system_palette.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>

namespace tessilor {

namespace {

// The window's content; every control lies inside it at its given place.
constexpr QSize kClientSize(605, 412);
// The drawing area: about 380 pixels with its border, 374 inside it. The cells are 23 pixels
// then, so the 16 columns leave a strip of 6 pixels at the right and at the bottom.
constexpr int kAreaBorder = 3;
constexpr int kAreaInnerSide = 374;

// Places a label at a fixed rectangle of the window; no layout moves the controls, so these
// rectangles and kClientSize must agree.
QLabel* MakeLabel(const QString& text, QWidget* parent, const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    return label;
}

// One colour channel's bar, ranging 0 to 255, so ShowSystemPaletteEntry can set a channel value
// straight into it.
QScrollBar* MakeColorBar(QWidget* parent, const QRect& place) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setRange(0, 255);
    bar->setGeometry(place);
    return bar;
}

// A boxed frame that fills its background from its palette, so setting the QPalette::Window colour
// on it, as ShowSystemPaletteEntry does for B4Pal, shows a solid colour.
QFrame* MakeSwatch(QWidget* parent, const QRect& place) {
    auto* swatch = new QFrame(parent);
    swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
    swatch->setAutoFillBackground(true);
    swatch->setGeometry(place);
    return swatch;
}

// Turns a Qt key code into the PaletteKey that MovePaletteSelection takes; any key other than the
// four arrows becomes Other.
PaletteKey KeyOf(int key) {
    switch (key) {
    case Qt::Key_Up:
        return PaletteKey::Up;
    case Qt::Key_Down:
        return PaletteKey::Down;
    case Qt::Key_Left:
        return PaletteKey::Left;
    case Qt::Key_Right:
        return PaletteKey::Right;
    default:
        return PaletteKey::Other;
    }
}

} // namespace

// --- The drawing area ------------------------------------------------------------------------

PaletteArea::PaletteArea(int innerSide, QWidget* parent)
    : QFrame(parent), picture_(innerSide, innerSide, QImage::Format_RGB32) {
    // The sunken border is kAreaBorder wide on each side, so the widget is 6 pixels larger than
    // the picture: 380 by 380 around the 374 picture.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kAreaBorder);
    setFixedSize(innerSide + 2 * kAreaBorder, innerSide + 2 * kAreaBorder);
    // StrongFocus lets a click or Tab give the area focus, so the arrow keys reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    picture_.fill(Qt::white);
}

void PaletteArea::Clear(const QColor& color) {
    picture_.fill(color);
    // Only schedules a repaint; paintEvent copies the whole picture, so every drawing made between
    // repaints shows.
    update();
}

void PaletteArea::FillRect(const QRect& area, const QColor& color) {
    QPainter painter(&picture_);
    painter.fillRect(area, color);
    update();
}

void PaletteArea::InvertFrame(const QRect& frame) {
    // Pixel by pixel, each once: the corners of the outline are not inverted twice.
    const QRect inner = frame.adjusted(2, 2, -2, -2);
    // Example: frame (70, 47, 21, 21) gives inner (72, 49, 17, 17), so a ring two pixels wide
    // flips and the 17 by 17 middle keeps its colour. Clipping to the picture keeps scanLine and
    // the x index in range.
    const QRect visible = frame.intersected(picture_.rect());
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
        // XOR with this mask flips red, green and blue and leaves the top byte, so inverting twice
        // restores each pixel exactly; SelectPaletteCell relies on that to erase the old frame.
        for (int x = visible.left(); x <= visible.right(); ++x)
            if (!inner.contains(x, y))
                line[x] ^= 0x00FFFFFFu;
    }
    update();
}

void PaletteArea::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    // The base call draws the border first; the picture then goes at the contents rectangle's
    // corner, inside the border.
    painter.drawImage(contentsRect().topLeft(), picture_);
}

// Example: with the 3-pixel border, a press at (10, 20) is emitted as (7, 17); a press on the
// border emits nothing but still reaches QFrame.
void PaletteArea::mousePressEvent(QMouseEvent* event) {
    // The border is not part of the drawing area.
    if (contentsRect().contains(event->position().toPoint()))
        emit pressed(event->position() - QPointF(contentsRect().topLeft()));
    QFrame::mousePressEvent(event);
}

void PaletteArea::keyPressEvent(QKeyEvent* event) {
    // Every key is forwarded as a signal and none goes on to QFrame, so areaKeyPressed receives
    // keys that are not arrows too.
    emit keyPressed(event->key());
}

// --- The window ------------------------------------------------------------------------------

PalFrm::PalFrm(QWidget* owner, std::shared_ptr<ArchiveDocument> document)
    : QWidget(owner, Qt::Window), document_(std::move(document)) {
    // Both signals go to reload; each palette read asks document_->catalog() afresh, so nothing
    // cached here needs refreshing.
    connect(document_.get(), &ArchiveDocument::rewritten, this, &PalFrm::reload);
    connect(document_.get(), &ArchiveDocument::changedOnDisk, this, &PalFrm::reload);
    // Closing destroys the window, which releases its share of the document.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit Palettes"));
    // Escape closes the window whenever focus is in it or in one of its children.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    // Fixed size, no minimise or maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientSize);

    // The area's outer side is 380 pixels, so placed at x 8 it ends at 388, left of the controls
    // at x 400.
    PicPalette = new PaletteArea(kAreaInnerSide, this);
    PicPalette->move(8, 16);
    connect(PicPalette, &PaletteArea::pressed, this, &PalFrm::areaPressed);
    connect(PicPalette, &PaletteArea::keyPressed, this, &PalFrm::areaKeyPressed);

    Label5 = MakeLabel(QString(), this, {400, 16, 197, 17});
    Label1 = MakeLabel(QStringLiteral("Red:"), this, {400, 44, 44, 17});
    RedScrl = MakeColorBar(this, {448, 44, 149, 17});
    Label2 = MakeLabel(QStringLiteral("Green:"), this, {400, 68, 44, 17});
    GrnScrl = MakeColorBar(this, {448, 68, 149, 17});
    Label3 = MakeLabel(QStringLiteral("Blue"), this, {400, 92, 44, 17});
    BlScroll = MakeColorBar(this, {448, 92, 149, 17});

    B4Pal = MakeSwatch(this, {400, 120, 25, 25});
    Command1 = new QPushButton(QStringLiteral("Modify Color"), this);
    Command1->setGeometry(436, 120, 125, 25);
    AftPal = MakeSwatch(this, {572, 120, 25, 25});

    Label4 = MakeLabel(
        QStringLiteral(
            "Select Object to view only the related palettes. Otherwise, use list on right."),
        this, {400, 156, 197, 48});
    Label4->setWordWrap(true);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Combo1 = new QComboBox(this);
    Combo1->setGeometry(400, 208, 197, 22);
    List1 = new QListWidget(this);
    List1->setGeometry(400, 240, 197, 156);
    // Choosing a palette row reads it and repaints the grid; load selects the first row with this
    // signal blocked.
    connect(List1, &QListWidget::currentRowChanged, this, &PalFrm::paletteClicked);

    FitToScreen(*this);
    // owner must not be null; the window is centred on the available area of the owner's screen
    // before KeepOnScreen adjusts it.
    if (const QScreen* display = owner->screen())
        move(display->availableGeometry().center() - rect().center());
    KeepOnScreen(*this); // centred without its title bar, it may stand a little past an edge

    load();
}

void PalFrm::load() {
    {
        // Adding the first row would select it already; it is read and painted once, below.
        const QSignalBlocker quiet(List1);
        // One row per PALT entry in table order, so a List1 row number is the table index that
        // ReadPalette and colorsOf take.
        for (int i = 0; i < document_->catalog().palt.count; ++i)
            List1->addItem(QStringLiteral("Palette Number: ") +
                           QString::number(document_->catalog().palt.entry(i)->id));
        List1->setCurrentRow(0);
    }
    // Called directly because the signal was blocked; an archive without palettes skips it.
    if (List1->count() > 0)
        paletteClicked(0);
    for (const ObjectRow& row : MatchObjectRows(document_->catalog()))
        Combo1->addItem(ArchiveText(row.text));
    if (Combo1->count() > 0)
        Combo1->setCurrentIndex(0);
    // With no palettes this is the only paint: colorsOf(-1) gives nothing, so only the background
    // and the frame at row 0, column 0 appear.
    DrawPaletteGrid();
}

void PalFrm::reload() {
    // The catalog is the document's: the next palette chosen is read where its chunk is now.
}

void PalFrm::paletteClicked(int row) {
    // currentRowChanged sends -1 when the list has no current row.
    if (row < 0)
        return;
    ReadPalette(row);
    DrawPaletteGrid();
}

void PalFrm::ReadPalette(int index) {
    Status read = ArchiveError::IndexOutsideTable;
    // Palettes within kPaletteRoom are read into paletteColors at their own index; beyond it only
    // one palette is held at a time, and a failed read leaves spareIndex_ as it was.
    if (index < kPaletteRoom) {
        read = tessilor::ReadPalette(document_->path(), document_->catalog(), index, paletteColors);
    } else {
        // No room in paletteColors: the spare slot holds the palette chosen last.
        Result<Palette> palette = ReadPaletteColors(document_->path(), document_->catalog(), index);
        if (palette) {
            spareColors_ = palette->colors;
            spareIndex_ = index;
        }
        read = palette ? Status(Success()) : Status(palette.failure());
    }
    // The archive has gone or cannot be read since it was opened; the grid keeps the colours
    // it held.
    if (!read && read.error() != ArchiveError::IndexOutsideTable)
        ShowMessage(this, QString::fromStdString(DescribeFailure(
                              read.failure(), document_->shownPath().toStdString())));
}

const std::array<PaletteColor, 256>* PalFrm::colorsOf(int index) const {
    // An index past the room is found only when it is the palette in the spare slot; any other
    // index gives null, and the grid stays empty.
    if (index >= 0 && index < kPaletteRoom)
        return &paletteColors.palettes[static_cast<std::size_t>(index)];
    if (index >= kPaletteRoom && index == spareIndex_)
        return &spareColors_;
    return nullptr;
}

void PalFrm::DrawPaletteGrid() {
    // Clears to the window background, so a palette that is not held shows as an empty area.
    PicPalette->Clear(palette().color(QPalette::Window));
    // Worked out from the picture's width on every paint; frameOf and the mouse mapping use this
    // same value.
    cellSize = PaletteCellSize(PicPalette->innerWidth());
    if (const std::array<PaletteColor, 256>* colors = colorsOf(List1->currentRow())) {
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                const PaletteColor& color =
                    (*colors)[static_cast<std::size_t>(GridColorIndex(r, c))];
                PicPalette->FillRect(QRect(c * cellSize, r * cellSize, cellSize, cellSize),
                                     QColor(color.red, color.green, color.blue));
            }
    }
    selectedIndex = -1; // the clearing took the frame away
    // Redraws the frame at the remembered cell, so switching palettes keeps the selected position.
    SelectPaletteCell(selectedRow, selectedColumn);
}

QRect PalFrm::frameOf(int row, int column) const {
    // Inset one pixel on each side; with cellSize 23, row 2, column 3 gives (70, 47, 21, 21).
    return {column * cellSize + 1, row * cellSize + 1, cellSize - 2, cellSize - 2};
}

void PalFrm::SelectPaletteCell(int row, int column) {
    // The old frame is flipped back first, with the old row and column, before they are
    // overwritten.
    if (selectedIndex != -1)
        PicPalette->InvertFrame(frameOf(selectedRow, selectedColumn)); // restores the old cell
    selectedRow = static_cast<qint16>(row);
    selectedColumn = static_cast<qint16>(column);
    // Example: row 2, column 3 gives index 35, the entry that ShowSystemPaletteEntry asks for.
    selectedIndex = selectedRow * 16 + selectedColumn;
    PicPalette->InvertFrame(frameOf(selectedRow, selectedColumn));
    ShowSystemPaletteEntry();
}

void PalFrm::ShowSystemPaletteEntry() {
    const SystemPaletteEntry entry = ReadSystemPaletteEntry(selectedIndex);
    if (entry == SystemPaletteEntry{})
        return; // black, or no palette to ask: the panel keeps what it shows
    QPalette swatch = B4Pal->palette();
    swatch.setColor(QPalette::Window, QColor(entry.red, entry.green, entry.blue));
    B4Pal->setPalette(swatch);
    RedScrl->setValue(entry.red);
    GrnScrl->setValue(entry.green);
    BlScroll->setValue(entry.blue);
    // Example: an entry of 10, 20, 30 reads "red: 10 Green: 20 Blue: 30".
    Label5->setText(QStringLiteral("red: %1 Green: %2 Blue: %3")
                        .arg(entry.red)
                        .arg(entry.green)
                        .arg(entry.blue));
}

void PalFrm::areaPressed(QPointF position) {
    const PaletteCell cell = PaletteCellAt(position.x(), position.y(), cellSize);
    // The cell comes from the inner position and cellSize, the same size the grid was painted
    // with.
    SelectPaletteCell(cell.row, cell.column);
}

void PalFrm::areaKeyPressed(int key) {
    // The move starts from the current cell, and the result goes through SelectPaletteCell like a
    // click, whatever key was pressed.
    const PaletteCell cell = MovePaletteSelection({selectedRow, selectedColumn}, KeyOf(key));
    SelectPaletteCell(cell.row, cell.column);
}

} // namespace tessilor
