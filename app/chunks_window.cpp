/*
 * Lists the chunks found by walking one archive and shows the selected chunk's bytes as a hex
 * dump, read from the file only for the lines on screen. Rows reach the table through a sorting
 * proxy on kSortRole, so every lookup maps a proxy row back to the model before calling chunkAt.
 * Export and import work on the selected chunk: they pass its offset, code, id and the stamp the
 * last walk recorded, and an import goes through the document's Rewrite. Reload walks the archive
 * again whenever the document reports a rewrite, a change on disk or a removal. Types the Object
 * Viewer handles open in one viewer, created on first use and then reused.
 */
#include "app/chunks_window.h"

#include "app/archive_document.h"
#include "app/archive_text.h"
#include "app/file_names.h"
#include "app/message_box.h"
#include "app/screen_fit.h"
#include "app/settings_store.h"
#include "iff/archive_rewrite.h"
#include "viewers/object_viewer.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tessilor {

namespace {

// Bytes per hex line. The scroll bar counts lines of this size, so a 40-byte chunk takes three
// lines.
constexpr int kBytesPerLine = 16;

const QString kGeometryKey = QStringLiteral("ChunksWindow/Geometry");

// Upper-case hex, zero-padded to `digits`; Hex(255, 4) gives "00FF". A wider value keeps all its
// digits.
QString Hex(std::uint64_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString CodeText(const ChunkCode& code) {
    return QString::fromStdString(PrintableCode(code));
}

} // namespace

// Each line holds an eight-digit offset, two spaces, one hex group per byte, then the printable
// text. The missing bytes of a short last line are padded with three spaces each, so its text
// lines up with the lines above. For example, 20 bytes at offset 0x40 give a full line "00000040
// …" and a line "00000050" with 4 bytes and 12 pads. An empty vector gives an empty string.
QString HexLines(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
    QString lines;
    for (std::size_t line = 0; line < bytes.size(); line += kBytesPerLine) {
        QString hex, text;
        for (std::size_t i = line; i < line + kBytesPerLine; ++i) {
            if (i < bytes.size()) {
                hex += Hex(bytes[i], 2) + QLatin1Char(' ');
                // Only bytes 32 to 126 are shown as themselves; all other bytes are shown as '.'.
                text += bytes[i] >= 32 && bytes[i] < 127 ? QChar(bytes[i]) : QChar(u'.');
            } else {
                hex += QStringLiteral("   ");
            }
        }
        // The newline goes only between lines, so the text has no trailing empty line.
        if (!lines.isEmpty())
            lines += QLatin1Char('\n');
        lines += Hex(offset + line, 8) + QStringLiteral("  ") + hex + QLatin1Char(' ') + text;
    }
    return lines;
}

// --- The list ----------------------------------------------------------------------------------

void ChunkListModel::setChunks(std::vector<WalkedChunk> chunks) {
    // The whole list is replaced, so a reset is used; the proxy and the view drop their indexes
    // and selection.
    beginResetModel();
    chunks_ = std::move(chunks);
    endResetModel();
}

// The row is a model row, not a proxy row; outside the list the result is nullptr.
const WalkedChunk* ChunkListModel::chunkAt(int row) const {
    return row >= 0 && row < static_cast<int>(chunks_.size())
               ? &chunks_[static_cast<std::size_t>(row)]
               : nullptr;
}

int ChunkListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(chunks_.size());
}

int ChunkListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// The sort role gives numbers so offsets, ids, flags and sizes sort numerically (offset 1000 after
// 999), while the display role gives text. Type, Label and In Map give the same text for both
// roles, so they sort as text.
QVariant ChunkListModel::data(const QModelIndex& index, int role) const {
    const WalkedChunk* chunk = chunkAt(index.row());
    if (chunk == nullptr || (role != Qt::DisplayRole && role != kSortRole))
        return {};
    const bool sorting = role == kSortRole;
    switch (index.column()) {
    case Offset:
        return sorting ? QVariant(static_cast<qulonglong>(chunk->offset))
                       : QVariant(QString::number(chunk->offset));
    case Type:
        return CodeText(chunk->code);
    case Id:
        return sorting ? QVariant(chunk->id) : QVariant(QString::number(chunk->id));
    case Flags:
        return sorting ? QVariant(chunk->flags)
                       : QVariant(QStringLiteral("0x") + Hex(chunk->flags, 4));
    case Label:
        return ArchiveText(chunk->label);
    case Size:
        return sorting ? QVariant(chunk->size) : QVariant(QString::number(chunk->size));
    case InMap:
        return chunk->listed ? QStringLiteral("yes") : QStringLiteral("no");
    default:
        return {};
    }
}

QVariant ChunkListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The titles are in the order of the Column values; a section outside the range gets no title.
    static const char* const kTitles[ColumnCount] = {"Offset", "Type", "ID",    "Flags",
                                                     "Label",  "Size", "In Map"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kTitles[section])
                                                 : QVariant();
}

// --- The window --------------------------------------------------------------------------------

ChunksWindow::ChunksWindow(QWidget* owner, std::shared_ptr<ArchiveDocument> document,
                           CommonDialog& fileDialog)
    : QMainWindow(owner, Qt::Window), document_(std::move(document)), fileDialog_(fileDialog) {
    // The window is deleted once it is closed; closeEvent saves its geometry before that.
    setAttribute(Qt::WA_DeleteOnClose);
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(&model_);
    // Sorting uses kSortRole, so the proxy compares the numbers from data(), not their text.
    sorted_->setSortRole(ChunkListModel::kSortRole);

    table = new QTableView(this);
    table->setModel(sorted_);
    table->setSortingEnabled(true);
    // The table opens sorted by offset, which is the order of the chunks in the file.
    table->sortByColumn(ChunkListModel::Offset, Qt::AscendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setWordWrap(false);

    layoutNote = new QLabel(this);
    layoutNote->setWordWrap(true);
    layoutNote->setTextInteractionFlags(Qt::TextSelectableByMouse);

    bytesView = new QPlainTextEdit(this);
    bytesView->setReadOnly(true);
    bytesView->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The text holds only the lines that fit, so its own scroll bar would mean nothing;
    // bytesScroll stands for the whole chunk instead.
    bytesView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bytesView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    bytesScroll = new QScrollBar(Qt::Vertical, this);
    auto* bytesPane = new QWidget(this);
    auto* bytesLayout = new QHBoxLayout(bytesPane);
    bytesLayout->setContentsMargins(0, 0, 0, 0);
    bytesLayout->setSpacing(0);
    bytesLayout->addWidget(bytesView, 1);
    bytesLayout->addWidget(bytesScroll);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table);
    split->addWidget(bytesPane);
    auto* surface = new QWidget(this);
    auto* layout = new QVBoxLayout(surface);
    layout->addWidget(layoutNote);
    layout->addWidget(split, 1);
    setCentralWidget(surface);

    chunkMenu = menuBar()->addMenu(QStringLiteral("&Chunk"));
    QAction* exportItem =
        chunkMenu->addAction(QStringLiteral("&Export Chunk..."), this, &ChunksWindow::exportChunk);
    exportItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    importItem_ = chunkMenu->addAction(QStringLiteral("&Import Chunk Data..."), this,
                                       &ChunksWindow::importChunkData);
    importItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    QAction* viewItem = chunkMenu->addAction(QStringLiteral("Open in Object &Viewer"), this,
                                             &ChunksWindow::openInObjectViewer);
    viewItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    chunkMenu->addSeparator();
    QAction* reload = chunkMenu->addAction(QStringLiteral("&Refresh"), this, &ChunksWindow::Reload);
    reload->setShortcut(QKeySequence::Refresh);
    chunkMenu->addAction(QStringLiteral("&Close"), this, &QWidget::close)
        ->setShortcut(QKeySequence(Qt::Key_Escape));

    const auto popup = [this](const QPoint& at) {
        QPoint place = at;
        // From the keyboard (Menu key, Shift+F10) the menu opens beside the current row.
        if (table->currentIndex().isValid() && !table->viewport()->rect().contains(at))
            place = table->visualRect(table->currentIndex()).center();
        chunkMenu->popup(table->viewport()->mapToGlobal(place));
    };
    connect(table, &QWidget::customContextMenuRequested, this, popup);
    // The Menu key reaches the table as a context menu; Shift+F10 does not by itself.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), table);
    menuKey->setContext(Qt::WidgetWithChildrenShortcut);
    // The point (-1, -1) lies outside the viewport, so when there is a current row the popup opens
    // on it. Without a current row it opens just off the viewport's top-left corner.
    connect(menuKey, &QShortcut::activated, this, [popup] { popup(QPoint(-1, -1)); });
    // A newly chosen row starts at its first line. Without this reset, the old scroll value would
    // be used as a line offset into the new chunk.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        bytesScroll->setValue(0);
        showBytes();
    });
    connect(bytesScroll, &QScrollBar::valueChanged, this, &ChunksWindow::showBytes);
    // These three document signals each walk the archive again, so the list, the notes and the
    // import item follow the file.
    connect(document_.get(), &ArchiveDocument::rewritten, this, &ChunksWindow::Reload);
    connect(document_.get(), &ArchiveDocument::changedOnDisk, this, &ChunksWindow::Reload);
    connect(document_.get(), &ArchiveDocument::removed, this, &ChunksWindow::Reload);

    PlaceAsLeft(*this, kGeometryKey, QSize(820, 600));
    // The bytes fill the pane whatever its height: the pane gets its height only once the window
    // is laid out on the screen, after the first reading.
    bytesView->viewport()->installEventFilter(this);
    // The first reading runs after the filter is installed, so the resize that lays the pane out
    // redraws the bytes at their real height.
    Reload();
}

void ChunksWindow::closeEvent(QCloseEvent* event) {
    WriteUserSetting(kGeometryKey, saveGeometry());
    QMainWindow::closeEvent(event);
}

// A resize of the bytes viewport changes how many lines fit, so the dump is read again. The event
// is still passed on, not consumed.
bool ChunksWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bytesView->viewport() && event->type() == QEvent::Resize)
        showBytes();
    return QMainWindow::eventFilter(watched, event);
}

// Rebuilds the whole view from a fresh walk: the title, the notes, the import item's state, the
// list, the selection and the bytes.
void ChunksWindow::Reload() {
    setWindowTitle(document_->fileName() + QStringLiteral(" - Chunks - Tessilor"));
    ChunkWalk walk;
    // The old stamp is cleared, so a failed open never leaves a stamp from an earlier walk.
    walked_ = {};
    if (Result<ArchiveFile> file = ArchiveFile::Open(document_->path())) {
        walk = WalkArchive(file.value());
        // This stamp goes into every later export and import call, together with the chunk's
        // offset, code and id.
        walked_ = file->stamp();
    } else {
        // When the file cannot be opened, the failure becomes the walk's stop reason and is shown
        // in the note.
        walk.stop = DescribeFailure(file.failure(), document_->shownPath().toStdString());
    }
    QStringList notes;
    notes << (walk.tiles
                  ? QStringLiteral("%1 chunks run back to back from offset 64 to the end "
                                   "of the file.")
                        .arg(walk.chunks.size())
                  : QStringLiteral("The walk stopped: %1.").arg(QString::fromStdString(walk.stop)));
    if (!walk.map)
        notes << QStringLiteral("The archive has no resource map.");
    for (const std::string& problem : walk.mapProblems)
        notes << QStringLiteral("Damaged map: %1.").arg(QString::fromStdString(problem));
    // An archive the document may not write takes no import, and says why.
    if (!document_->writable())
        notes << ReadOnlyNote(*document_);
    importItem_->setEnabled(document_->writable());
    layoutNote->setText(notes.join(QLatin1Char(' ')));

    // The row number is taken before the reset and reused after it, clamped to the new list. For
    // example, row 12 in a list that now has 10 rows selects row 9. No selection (-1) selects row
    // 0.
    const int row = table->currentIndex().row();
    model_.setChunks(std::move(walk.chunks));
    if (sorted_->rowCount() > 0)
        table->selectRow(std::clamp(row, 0, sorted_->rowCount() - 1));
    // The explicit call also covers an empty list, where no row change fires and the bytes must be
    // cleared.
    showBytes();
}

const WalkedChunk* ChunksWindow::selectedChunk() const {
    const QModelIndex current = table->currentIndex();
    // Maps the proxy row to the model row before looking the chunk up.
    return current.isValid() ? model_.chunkAt(sorted_->mapToSource(current).row()) : nullptr;
}

int ChunksWindow::linesShown() const {
    // Both maximums keep the result at least one line, even with a zero line spacing or a pane of
    // zero height.
    const int lineHeight = std::max(1, bytesView->fontMetrics().lineSpacing());
    return std::max(1, bytesView->viewport()->height() / lineHeight);
}

void ChunksWindow::showBytes() {
    const WalkedChunk* chunk = selectedChunk();
    if (chunk == nullptr) {
        bytesView->clear();
        bytesScroll->setRange(0, 0);
        return;
    }
    // The whole chunk, header included, scrolls line by line; only the lines on screen are read.
    const std::uint64_t lines = (std::uint64_t{chunk->size} + kBytesPerLine - 1) / kBytesPerLine;
    const int shown = linesShown();
    // Setting the range can clamp the value; the blocker keeps that from emitting valueChanged and
    // running showBytes again from inside itself.
    const QSignalBlocker quiet(bytesScroll);
    // The scroll stops when the last line reaches the bottom. For example, 7 lines with 5 shown
    // gives the range 0 to 2, and a chunk that fits gives 0 to 0.
    bytesScroll->setRange(0, static_cast<int>(std::max<std::uint64_t>(lines, shown) - shown));
    bytesScroll->setPageStep(shown);
    const std::uint64_t first = static_cast<std::uint64_t>(bytesScroll->value()) * kBytesPerLine;
    // The inner min keeps the subtraction from wrapping when `first` passes the size. For example,
    // size 100, value 2 and 5 lines shown give first 32 and count min(68, 80) = 68.
    const std::uint64_t count = std::min<std::uint64_t>(
        std::uint64_t{chunk->size} - std::min<std::uint64_t>(first, chunk->size),
        static_cast<std::uint64_t>(shown) * kBytesPerLine);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    // The file is opened again on each redraw, so the bytes shown are those on disk now.
    Result<ArchiveFile> file = ArchiveFile::Open(document_->path());
    if (!file || !file->read(chunk->offset + first, bytes.size(), bytes.data())) {
        bytesView->setPlainText(QStringLiteral("The archive could not be read here."));
        return;
    }
    // Offsets in the dump are file offsets, so each line's offset is the chunk's offset plus
    // `first`.
    bytesView->setPlainText(HexLines(bytes, chunk->offset + first));
}

void ChunksWindow::exportChunk() {
    const WalkedChunk* chunk = selectedChunk();
    if (chunk == nullptr)
        return;
    const QString title = QStringLiteral("Export Chunk");
    // The dialog object is shared with the Object Viewer opened from here, so each use sets its
    // own filter, suffix and folder.
    fileDialog_.filter = QStringLiteral("Chunk Data (*.bin)|*.bin|All Files (*.*)|*.*");
    fileDialog_.defaultSuffix = QStringLiteral("bin");
    // Suggests code-id.bin next to the archive, with '#' replaced by '_'. For example, SPR# 2000
    // gives "SPR_-2000.bin".
    fileDialog_.initialFolder = QDir(QFileInfo(document_->shownPath()).absolutePath())
                                    .filePath(QStringLiteral("%1-%2.bin")
                                                  .arg(CodeText(chunk->code).replace(u'#', u'_'))
                                                  .arg(chunk->id));
    if (!fileDialog_.ShowSave(this))
        return;
    const QString chosen =
        QDir::toNativeSeparators(QFileInfo(fileDialog_.fileName).absoluteFilePath());
    const bool exists = QFileInfo::exists(chosen);
    if (exists && !ConfirmReplace(this, chosen, title))
        return;
    const Status exported = ExportChunkData(
        document_->path(), {chunk->offset, chunk->code, chunk->id, walked_}, SystemFileName(chosen),
        exists ? ExistingTarget::Replace : ExistingTarget::Refuse);
    if (!exported) {
        ShowMessage(
            this,
            QStringLiteral("The chunk was not exported. ") +
                QString::fromStdString(DescribeFailure(exported.failure(), chosen.toStdString())),
            title);
        return;
    }
    statusBar()->showMessage(QStringLiteral("The data of %1 %2 (%3 bytes) was written to %4.")
                                 .arg(CodeText(chunk->code))
                                 .arg(chunk->id)
                                 .arg(chunk->size - kChunkHeaderSize)
                                 .arg(chosen),
                             15000);
}

void ChunksWindow::importChunkData() {
    const WalkedChunk* selected = selectedChunk();
    if (selected == nullptr)
        return;
    // The copy outlives the walk: a rewrite reloads the list, and the list's own element would no
    // longer be valid.
    const WalkedChunk chunk = *selected; // the list is walked anew after the write
    const QString title = QStringLiteral("Import Chunk Data");
    if (!document_->writable()) {
        ShowMessage(this, ReadOnlyNote(*document_) + QStringLiteral(" Nothing was written."),
                    title);
        return;
    }
    fileDialog_.filter = QStringLiteral("Chunk Data (*.bin)|*.bin|All Files (*.*)|*.*");
    // No suffix is set here, and the name is cleared, so the last export's name is not offered.
    fileDialog_.initialFolder = QFileInfo(document_->shownPath()).absolutePath();
    fileDialog_.fileName.clear();
    if (!fileDialog_.ShowOpen(this))
        return;
    const QString chosen =
        QDir::toNativeSeparators(QFileInfo(fileDialog_.fileName).absoluteFilePath());
    // Read through the bounded reader, and never more than the chunk's readers take.
    Result<ArchiveFile> in = ArchiveFile::Open(SystemFileName(chosen));
    if (!in) {
        ShowMessage(this,
                    QString::fromStdString(DescribeFailure(in.failure(), chosen.toStdString())),
                    title);
        return;
    }
    const std::uint64_t largest = LargestChunkData(chunk.code);
    // The size is checked before anything is allocated, so an oversized file is never read into
    // memory.
    if (in->size() > largest) {
        ShowMessage(this,
                    QStringLiteral("%1 holds %2 bytes; a %3 chunk takes at most %4. Nothing was "
                                   "written.")
                        .arg(chosen)
                        .arg(in->size())
                        .arg(CodeText(chunk.code))
                        .arg(largest),
                    title);
        return;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in->size()));
    if (!in->read(0, bytes.size(), bytes.data())) {
        ShowMessage(this, chosen + QStringLiteral(" could not be read to its end."), title);
        return;
    }
    const QString what =
        QStringLiteral("The data of %1 %2").arg(CodeText(chunk.code)).arg(chunk.id);
    const QString backup =
        document_->backedUp()
            ? QStringLiteral("The backup made earlier keeps the archive as it was when opened.")
            : QStringLiteral("The archive as it is now is kept first in its .bak copy.");
    if (AskQuestion(this,
                    QStringLiteral("Replace the %1 bytes of data of %2 %3 at offset %4 in %5 with "
                                   "the %6 bytes of %7?\n\nThe chunks after it move; the resource "
                                   "map follows them. %8")
                        .arg(chunk.size - kChunkHeaderSize)
                        .arg(CodeText(chunk.code))
                        .arg(chunk.id)
                        .arg(chunk.offset)
                        .arg(document_->fileName())
                        .arg(bytes.size())
                        .arg(chosen, backup),
                    QStringLiteral("Replace Data"), QStringLiteral("Cancel"), title,
                    MessageAnswer::Cancel) != MessageAnswer::Ok)
        return;
    // Rewrite supplies whether to back the archive up first; the bytes are moved into the import
    // call.
    const Status written = document_->Rewrite(what, [&](bool backUpFirst) {
        return ImportChunkData(document_->path(), {chunk.offset, chunk.code, chunk.id, walked_},
                               std::move(bytes), backUpFirst);
    });
    if (!written)
        ShowMessage(this,
                    QStringLiteral("The data was not imported. ") +
                        QString::fromStdString(DescribeFailure(
                            written.failure(), document_->shownPath().toStdString())),
                    title);
}

ObjectViewer* ChunksWindow::objectViewer() const {
    return objectViewer_;
}

void ChunksWindow::openInObjectViewer() {
    const WalkedChunk* chunk = selectedChunk();
    if (chunk == nullptr)
        return;
    // The status message below repeats this list, so the two must be changed together.
    static const ChunkCode kShown[] = {"SPR2", "SPR#", "PALT", "DGRP", "BHAV",
                                       "OBJf", "BCON", "TTAB", "SLOT"};
    const bool shown = std::any_of(std::begin(kShown), std::end(kShown),
                                   [&](const ChunkCode& type) { return chunk->code == type; });
    const QString name = QStringLiteral("%1 %2").arg(CodeText(chunk->code)).arg(chunk->id);
    if (!shown) {
        statusBar()->showMessage(name + QStringLiteral(" is no chunk the Object Viewer shows: it "
                                                       "shows SPR2, SPR#, PALT, DGRP, BHAV, OBJf, "
                                                       "BCON, TTAB and SLOT chunks."),
                                 15000);
        return;
    }
    const std::uint64_t offset = chunk->offset;
    // Created on first use with this window's document and dialog, and parented to this window's
    // owner, not to this window. Later calls reuse it.
    if (!objectViewer_)
        objectViewer_ = new ObjectViewer(parentWidget(), document_, fileDialog_);
    objectViewer_->show();
    objectViewer_->raise();
    objectViewer_->activateWindow();
    // The viewer is already shown when it fails to read the chunk; only the status message tells
    // the user.
    if (!objectViewer_->showChunk(offset))
        statusBar()->showMessage(name + QStringLiteral(" cannot be read; the Object Viewer says "
                                                       "what it could read."),
                                 15000);
}

} // namespace tessilor
