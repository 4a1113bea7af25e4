#pragma once
// The Chunks window: every chunk of the open archive in file order, found by walking the file
// (iff/chunk_walk.h), with its offset, type, ID, flags, label, size and whether the resource map
// lists it; whether the chunks tile the file, and the map entries that name no chunk of their
// type. The selected chunk's bytes show as hex and text, one screenful read at a time. "Export
// Chunk..." writes a chunk's data to a file; "Import Chunk Data..." replaces it through the
// rewrite, after a question and with the document's backup.

#include "app/file_dialog.h"
#include "iff/chunk_walk.h"

#include <QAbstractTableModel>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QScrollBar;
class QSortFilterProxyModel;
class QTableView;
class QMenu;

namespace tessilor {

class ArchiveDocument;
class ObjectViewer;

class ChunkListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { Offset, Type, Id, Flags, Label, Size, InMap, ColumnCount };
    static constexpr int kSortRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;
    void setChunks(std::vector<WalkedChunk> chunks);
    const WalkedChunk* chunkAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<WalkedChunk> chunks_;
};

class ChunksWindow : public QMainWindow {
    Q_OBJECT

  public:
    ChunksWindow(QWidget* owner, std::shared_ptr<ArchiveDocument> document,
                 CommonDialog& fileDialog);

    // The archive the window shows and writes.
    const std::shared_ptr<ArchiveDocument>& document() const { return document_; }

    // Walks the open archive again and shows what it holds now.
    void Reload();

    QTableView* table = nullptr;
    QLabel* layoutNote = nullptr; // whether the chunks tile the file, and the map's problems
    QPlainTextEdit* bytesView = nullptr;
    QScrollBar* bytesScroll = nullptr;
    QMenu* chunkMenu = nullptr;
    const ChunkListModel& model() const { return model_; }

    // The chunk shown in the bytes view, or nullptr.
    const WalkedChunk* selectedChunk() const;
    void exportChunk();
    void importChunkData();
    // Shows the selected chunk in the Object Viewer (a sprite, palette, draw group, tree or
    // table); the status line says why another is not.
    void openInObjectViewer();
    // The Object Viewer opened from this window, while it is open.
    ObjectViewer* objectViewer() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Reads the screenful of the selected chunk's bytes at the scroll position.
    void showBytes();
    int linesShown() const;

    std::shared_ptr<ArchiveDocument> document_;
    QAction* importItem_ = nullptr; // disabled while the archive may not be written
    QPointer<ObjectViewer> objectViewer_;
    CommonDialog& fileDialog_;
    FileStamp walked_; // of the file that walk read: exports and imports act on that file only
    ChunkListModel model_;
    QSortFilterProxyModel* sorted_ = nullptr;
};

// The lines of a hex view of `bytes`, which start at `offset` in the file: the offset, sixteen
// bytes in hex, and those bytes as text with "." for what does not print.
QString HexLines(const std::vector<std::uint8_t>& bytes, std::uint64_t offset);

} // namespace tessilor
