#pragma once
// The ThumbNail Editor: the open archive's thumbnails, each over its BMP_ chunk name,
// and a save of the selected one as a Windows bitmap through the main window's file dialog,
// written whole or not at all.

#include <QWidget>

class QAction;
class QListWidget;
class QMenu;
class QPushButton;

namespace tessilor {

class FrmMain;

class BMPFrm : public QWidget {
    Q_OBJECT

  public:
    explicit BMPFrm(FrmMain& main);

    QListWidget* ListView1 = nullptr; // large icons: picture i + 1 over BMP_ entry i's name
    QPushButton* Command3 = nullptr;  // "Extract Thumbnail"
    QPushButton* Command2 = nullptr;  // "Cancel"
    QPushButton* Command1 = nullptr;  // "OK"
    QMenu* ListMen = nullptr;
    QAction* mnuImport = nullptr; // "Import New Thumbnail"

  public slots:
    void extractThumbnail();
    void importThumbnail();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fillList();

    FrmMain& main_;
};

} // namespace tessilor
