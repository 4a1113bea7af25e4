/*
 * Shows the open archive's thumbnails as icons, each over its BMP_ catalog entry name, and lets
 * the user replace one with a picture file or save one as a bitmap. The constructor builds the
 * widgets and calls fillList. refill rebuilds the list whenever the document reports a rewrite, an
 * outside change or removal, keeping the selected row. An import starts from the pop-up menu
 * (importThumbnail with the shared file dialog) or from a drop caught in eventFilter; both end in
 * importPicture, which decodes, asks, then has the document rewrite the archive. extractThumbnail
 * saves the selected picture, preferring the stored bitmap bytes over a fresh encoding.
 */
#include "viewers/BMPFrm.h"

#include "app/archive_document.h"
#include "app/archive_text.h"
#include "app/file_names.h"
#include "app/message_box.h"
#include "iff/atomic_file.h"
#include "viewers/picture_file.h"
#include "viewers/thumbnail_bodies.h"
#include "viewers/thumbnail_import.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>
#include <span>

namespace tessilor {

namespace {

// The stored bytes of BMP_ entry `index` when they are themselves a bitmap of the picture the
// image list holds (same size and pixels): saved as they are, the thumbnail keeps its depth and
// palette, as tessilor-cli thumbnails writes it. Nothing otherwise, and the picture is encoded.
std::optional<QByteArray> StoredBitmapOf(const ArchiveDocument& document, int index,
                                         const QImage& picture) {
    // A failed read or an empty body gives nothing, so the caller falls back to encoding the
    // picture.
    const Result<ThumbnailBody> body =
        ReadThumbnailBody(document.path(), document.catalog(), index);
    if (!body || body->empty())
        return std::nullopt;
    QByteArray bytes(reinterpret_cast<const char*>(body->data()),
                     static_cast<qsizetype>(body->size()));
    QImage stored;
    // QImage equality also compares formats, so both sides are converted to ARGB32 first; a
    // paletted stored bitmap then matches a picture with the same pixels. The size check returns
    // early before any conversion.
    if (!stored.loadFromData(bytes, "BMP") || stored.size() != picture.size() ||
        stored.convertToFormat(QImage::Format_ARGB32) !=
            picture.convertToFormat(QImage::Format_ARGB32))
        return std::nullopt;
    return bytes;
}

} // namespace

BMPFrm::BMPFrm(QWidget* owner, std::shared_ptr<ArchiveDocument> document, int selected,
               CommonDialog& fileDialog)
    : QWidget(owner, Qt::Window), document_(std::move(document)), fileDialog_(fileDialog) {
    // All three document signals lead to refill, so any change to the archive's contents or
    // presence rebuilds the list.
    for (const auto changed :
         {&ArchiveDocument::rewritten, &ArchiveDocument::changedOnDisk, &ArchiveDocument::removed})
        connect(document_.get(), changed, this, &BMPFrm::refill);
    // The window deletes itself on close; document_ keeps the shared document alive until then.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ThumbNail Editor"));
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    // Escape closes this window only while the focus is inside it.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    resize(420, 300);

    ListView1 = new QListWidget(this);
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setMovement(QListView::Static);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setWordWrap(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The viewport receives the mouse presses and drag-and-drop events; the list itself receives
    // the key presses and context-menu events, hence two filters.
    ListView1->viewport()->installEventFilter(this);
    ListView1->installEventFilter(this); // the Menu key and Shift+F10
    // A picture file dropped on a thumbnail is offered as its new picture.
    ListView1->viewport()->setAcceptDrops(true);
    // Drop only: thumbnails cannot be dragged out or reordered.
    ListView1->setDragDropMode(QAbstractItemView::DropOnly);

    Command3 = new QPushButton(QStringLiteral("Extract Thumbnail"), this);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    connect(Command3, &QPushButton::clicked, this, &BMPFrm::extractThumbnail);
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
    // Imports are written as they are made, so OK has nothing to save and closes like Cancel.
    connect(Command1, &QPushButton::clicked, this, [this] {
        hide();
        close();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command3);
    buttons->addStretch();
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    // Shown only while the archive may not be written, with the reason.
    readOnlyNote = new QLabel(this);
    readOnlyNote->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView1, 1);
    layout->addWidget(readOnlyNote);
    layout->addLayout(buttons);

    ListMen = new QMenu(this);
    mnuImport =
        ListMen->addAction(QStringLiteral("Import New Thumbnail"), this, &BMPFrm::importThumbnail);

    // fillList also sets the import action and the read-only note through showWritable.
    fillList();
    // The selected object's own thumbnail comes selected.
    if (selected >= 0)
        ListView1->setCurrentRow(selected);
}

void BMPFrm::showWritable() {
    const bool writable = document_->writable();
    mnuImport->setEnabled(writable);
    readOnlyNote->setText(writable ? QString() : ReadOnlyNote(*document_));
    readOnlyNote->setVisible(!writable);
}

void BMPFrm::refill() {
    const int selected = ListView1->currentRow();
    ListView1->clear();
    fillList();
    // After a rewrite the list may hold fewer entries, so the old row is restored only if it still
    // exists.
    if (selected >= 0 && selected < ListView1->count())
        ListView1->setCurrentRow(selected);
}

void BMPFrm::fillList() {
    const ChunkTable& thumbnails = document_->catalog().bmp;
    // The icons take the size of the largest thumbnail, as the image list holds them.
    QSize iconSize(32, 32);
    // Pictures are numbered from 1 in the image list. expandedTo takes the larger width and height
    // separately: 32x32 and a 64x16 picture give 64x32.
    for (int position = 1; position <= document_->thumbnails().count(); ++position)
        iconSize = iconSize.expandedTo(document_->thumbnails().picture(position).size());
    ListView1->setIconSize(iconSize);
    // Each cell adds 40 pixels for the name and is at least 110 wide: 32x32 icons give a 110x72
    // cell.
    ListView1->setGridSize(QSize(std::max(iconSize.width() + 40, 110), iconSize.height() + 40));
    // Rows follow the catalog's BMP_ entries; row i gets picture i + 1, so row index and entry
    // index agree.
    for (int i = 0; i < thumbnails.count; ++i) {
        auto* item = new QListWidgetItem(ArchiveText(thumbnails.entry(i)->name), ListView1);
        item->setIcon(QIcon(document_->thumbnails().picture(i + 1)));
    }
    showWritable();
}

bool BMPFrm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The event is not consumed, so the list still handles the press, such as selecting the item
    // under the cursor.
    if (watched == ListView1->viewport() && type == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton)
            ListMen->popup(mouse->globalPosition().toPoint());
    }
    // From the keyboard the pop-up opens beside the selected thumbnail.
    const bool menuKey = type == QEvent::KeyPress &&
                         (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Menu ||
                          (static_cast<QKeyEvent*>(event)->key() == Qt::Key_F10 &&
                           static_cast<QKeyEvent*>(event)->modifiers() == Qt::ShiftModifier));
    const bool keyboardMenu =
        type == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    // Consumed so the list does not handle the key or menu event itself. With no current item the
    // menu opens at the viewport's top-left corner.
    if (watched == ListView1 && (menuKey || keyboardMenu)) {
        QPoint place(0, 0);
        if (const QListWidgetItem* current = ListView1->currentItem())
            place = ListView1->visualItemRect(current).center();
        ListMen->popup(ListView1->viewport()->mapToGlobal(place));
        return true;
    }
    if (watched == ListView1->viewport() &&
        (type == QEvent::DragEnter || type == QEvent::DragMove)) {
        auto* drag = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drag->mimeData()->urls();
        // Only one local file over a thumbnail is accepted; anything else is ignored so the cursor
        // shows no drop. Returning true keeps the list's own drop handling out in both cases.
        const bool onThumbnail = ListView1->itemAt(drag->position().toPoint()) != nullptr;
        if (urls.size() == 1 && urls.front().isLocalFile() && onThumbnail)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    if (watched == ListView1->viewport() && type == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        QListWidgetItem* target = ListView1->itemAt(drop->position().toPoint());
        // The target row becomes current so the list shows which thumbnail the import is for.
        if (urls.size() == 1 && urls.front().isLocalFile() && target != nullptr) {
            drop->acceptProposedAction();
            ListView1->setCurrentItem(target);
            importPicture(ListView1->row(target), urls.front().toLocalFile());
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// The open dialog's filter: the picture formats Tessilor reads, then every file.
QString PictureFilter() {
    // The filter string pairs a description with its patterns, separated by "|".
    return QStringLiteral("Pictures (*.bmp;*.png;*.jpg;*.jpeg)|*.bmp;*.png;*.jpg;*.jpeg|"
                          "All Files (*.*)|*.*");
}

} // namespace

void BMPFrm::importThumbnail() {
    const QList<QListWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty()) {
        ShowMessage(this, QStringLiteral("Select the thumbnail to replace first."));
        return;
    }
    // The row is the BMP_ entry index, as fillList builds them in the same order.
    const int index = ListView1->row(selected.front());
    const ChunkEntry* entry = document_->catalog().bmp.entry(index);
    if (entry == nullptr)
        return;
    // Checked before the dialog so a read-only archive opens no file dialog.
    if (!document_->writable()) {
        ShowMessage(this, ReadOnlyNote(*document_) + QStringLiteral(" Nothing was written."));
        return;
    }
    CommonDialog& dialog = fileDialog_;
    dialog.filter = PictureFilter();
    dialog.fileName.clear();
    // Pictures for an archive usually lie beside it.
    dialog.initialFolder =
        QFileInfo(QFile::decodeName(QByteArray::fromStdString(document_->path()))).absolutePath();
    if (!dialog.ShowOpen(this))
        return;
    importPicture(index, dialog.fileName);
}

void BMPFrm::importPicture(int index, const QString& chosen) {
    // Checked again here because a drop reaches this method without importThumbnail, and the
    // catalog may have been read again meanwhile.
    const ChunkEntry* entry = document_->catalog().bmp.entry(index);
    if (entry == nullptr)
        return;
    if (!document_->writable()) {
        ShowMessage(this, ReadOnlyNote(*document_) + QStringLiteral(" Nothing was written."));
        return;
    }
    // The same decoder as tessilor-cli's: the same formats, the same refusals.
    Result<Picture> decoded = LoadPictureFile(SystemFileName(chosen));
    if (!decoded) {
        const std::string reason = decoded.failure().reason;
        // The decoder's reason follows a colon only when it is not empty.
        ShowMessage(this, QStringLiteral("Cannot read %1 as a picture%2. Tessilor takes Windows "
                                         "bitmaps (.bmp), PNG and JPEG.")
                              .arg(QDir::toNativeSeparators(chosen),
                                   reason.empty()
                                       ? QString()
                                       : QStringLiteral(": ") + QString::fromStdString(reason)));
        return;
    }
    const Picture& image = decoded.value();

    // Nothing is written before the user says so, as in the other editors.
    const std::string name = entry->name; // the catalog is read again below
    // The wording depends on whether the document already made its .bak copy during this run.
    const QString backup =
        document_->backedUp()
            ? QStringLiteral("The copy with \".bak\" added to its name keeps the archive as it "
                             "was before the first change since it was opened.")
            : QStringLiteral("Tessilor first keeps a copy of the archive as it is now, with "
                             "\".bak\" added to its name.");
    // Any answer but Ok, including dismissing the box, cancels; Cancel is the default.
    if (AskQuestion(this,
                    QStringLiteral("Replace the thumbnail \"%1\" with the picture %2 (%3 x %4)? ")
                            .arg(ArchiveText(name), QDir::toNativeSeparators(chosen))
                            .arg(image.width)
                            .arg(image.height) +
                        backup,
                    QStringLiteral("Replace Thumbnail"), QStringLiteral("Cancel"),
                    QStringLiteral("Import New Thumbnail"),
                    MessageAnswer::Cancel) != MessageAnswer::Ok)
        return;

    // The backup, once per run, is made only once the layout check and the new body passed.
    const std::string archive = document_->path();
    const QString what = QStringLiteral("The thumbnail ") + ArchiveText(name);
    // The document decides whether a backup comes first and passes that in; the lambda reads the
    // catalog when it runs, not when it is built.
    const Status written = document_->Rewrite(what, [&](bool backUpFirst) {
        return ImportThumbnail(archive, document_->catalog(), index, image, backUpFirst);
    });
    // The failure is described with the name copied earlier, since the entry pointer may no longer
    // be valid after the document read the archive again.
    if (!written) {
        ShowMessage(this, QString::fromStdString(DescribeImportFailure(
                              written.failure(), document_->shownPath().toStdString(), name)));
        return;
    }
    // The document read the archive again: the main window and this list show the new thumbnail.
    ListView1->setCurrentRow(index);
}

void BMPFrm::extractThumbnail() {
    CommonDialog& dialog = fileDialog_;
    dialog.filter = QStringLiteral("Windows Bitmap (*.Bmp)| *.bmp");
    dialog.fileName.clear();
    if (!dialog.ShowSave(this))
        return;
    const QString path = dialog.fileName;

    const QList<QListWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty()) {
        ShowMessage(this, QStringLiteral("Select the thumbnail to extract first."));
        return;
    }
    // The image list counts from 1 and the catalog from 0, hence + 1 here and - 1 for
    // StoredBitmapOf.
    const int position = ListView1->row(selected.front()) + 1;
    const QImage picture = document_->thumbnails().picture(position).toImage();
    // A thumbnail the image list could not decode gives a null image, with nothing to save.
    if (picture.isNull()) {
        ShowMessage(this, QStringLiteral("The thumbnail \"%1\" could not be read as a picture, so "
                                         "there is nothing to save.")
                              .arg(selected.front()->text()));
        return;
    }
    // The stored bytes are used when they decode to the same picture, keeping their depth and
    // palette; otherwise the picture is encoded below.
    std::optional<QByteArray> bytes = StoredBitmapOf(*document_, position - 1, picture);
    if (!bytes) {
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        // Encoded into memory so the file is written in one call below, never half-written by the
        // encoder.
        QImageWriter writer(&buffer, "bmp");
        if (!writer.write(picture)) {
            ShowMessage(this, QStringLiteral("Cannot write %1: %2.")
                                  .arg(QDir::toNativeSeparators(path), writer.errorString()));
            return;
        }
        bytes = std::move(encoded);
    }
    // Written under exactly the chosen name through the safe writer: whole under a temporary name
    // beside it, read back, then renamed over it. A failed write leaves no partial file, and an
    // older file of that name stays as it was until the new one is complete.
    const std::string target = SystemFileName(path);
    const Status written =
        WriteWholeFile(target,
                       std::span(reinterpret_cast<const std::uint8_t*>(bytes->constData()),
                                 static_cast<std::size_t>(bytes->size())),
                       ExistingTarget::Replace);
    // A failed write is reported with the chosen path in native separators.
    if (!written)
        ShowMessage(this, QString::fromStdString(DescribeFailure(
                              written.failure(), QDir::toNativeSeparators(path).toStdString())));
}

} // namespace tessilor
