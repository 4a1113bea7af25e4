#pragma once
// The ThumbNail Editor: the open archive's thumbnails, each over its BMP_ chunk name,
// and a save of the selected one as a Windows bitmap through the main window's file dialog,
// written whole or not at all.

#include "app/file_dialog.h"

#include <QWidget>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

#include <memory>

namespace tessilor {

class ArchiveDocument;

class BMPFrm : public QWidget {
    Q_OBJECT

  public:
    // The thumbnails of the document's archive, over `owner` (the main window), with BMP_ entry
    // `selected` selected (the selected object's; -1 for none). Pictures are chosen and saved
    // through `fileDialog`, the main window's file dialog, which outlives this window.
    BMPFrm(QWidget* owner, std::shared_ptr<ArchiveDocument> document, int selected,
           CommonDialog& fileDialog);

    QListWidget* ListView1 = nullptr; // large icons: picture i + 1 over BMP_ entry i's name
    QPushButton* Command3 = nullptr;  // "Extract Thumbnail"
    QPushButton* Command2 = nullptr;  // "Cancel"
    QPushButton* Command1 = nullptr;  // "OK"
    QMenu* ListMen = nullptr;
    QAction* mnuImport = nullptr; // "Import New Thumbnail": disabled while the archive is read-only
    QLabel* readOnlyNote = nullptr; // why the archive is read-only; hidden while it is not

    const CommonDialog& fileDialog() const { return fileDialog_; }
    // The archive the window shows and writes.
    const std::shared_ptr<ArchiveDocument>& document() const { return document_; }

  public slots:
    void extractThumbnail();
    void importThumbnail();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fillList();
    // Reads the picture file and, after the question, makes it BMP_ entry `index`'s thumbnail.
    void importPicture(int index, const QString& chosen);
    // After the document's archive was rewritten, changed or replaced by another: the list anew,
    // the same entry selected where there is one.
    void refill();
    // The import follows whether the archive may be written; the note says why not.
    void showWritable();

    std::shared_ptr<ArchiveDocument> document_;
    CommonDialog& fileDialog_;
};

} // namespace tessilor
