#pragma once
// The ThumbNail Editor: the open archive's thumbnails, each over its BMP_ chunk name,
// and a save of the selected one as a Windows bitmap through the main window's file dialog,
// written whole or not at all.

#include "app/file_dialog.h"

#include <QWidget>

class QAction;
class QListWidget;
class QMenu;
class QPushButton;

namespace tessilor {

class ArchiveSession;

class BMPFrm : public QWidget {
    Q_OBJECT

  public:
    // The thumbnails of the session's archive, over `owner` (the main window), with BMP_ entry
    // `selected` selected (the selected object's; -1 for none). Pictures are chosen and saved
    // through `fileDialog`, the main window's file dialog, which outlives this window.
    BMPFrm(QWidget* owner, ArchiveSession& session, int selected, CommonDialog& fileDialog);

    QListWidget* ListView1 = nullptr; // large icons: picture i + 1 over BMP_ entry i's name
    QPushButton* Command3 = nullptr;  // "Extract Thumbnail"
    QPushButton* Command2 = nullptr;  // "Cancel"
    QPushButton* Command1 = nullptr;  // "OK"
    QMenu* ListMen = nullptr;
    QAction* mnuImport = nullptr; // "Import New Thumbnail"

    const CommonDialog& fileDialog() const { return fileDialog_; }

  public slots:
    void extractThumbnail();
    void importThumbnail();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fillList();
    // Reads the picture file and, after the question, makes it BMP_ entry `index`'s thumbnail.
    void importPicture(int index, const QString& chosen);
    // After the session's archive was rewritten, changed or replaced by another: the list anew,
    // the same entry selected where there is one.
    void refill();

    ArchiveSession& session_;
    CommonDialog& fileDialog_;
};

} // namespace tessilor
