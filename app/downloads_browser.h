#pragma once
// The Downloads browser: every object of a folder of archives in one resizable window, with
// thumbnails, a search box, filters, sorting and the GUID conflicts. The folder is read in the
// background, one archive at a time, so the window keeps answering; rows appear as archives are
// read, Cancel keeps what was read, and F5 reads again only the archives that changed.

#include "app/catalog_model.h"
#include "app/file_dialog.h"

#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class QThread;

namespace tessilor {

class ArchiveDocument;

class DownloadsBrowser : public QMainWindow {
    Q_OBJECT

  public:
    // `openObject` opens an archive (the system's bytes) in the main window with that object
    // selected.
    explicit DownloadsBrowser(std::function<void(const std::string&, int)> openObject,
                              QWidget* parent = nullptr);
    ~DownloadsBrowser() override;

    // Reads the folder anew, in the background.
    void ReadFolder(const QString& folder);
    // F5: reads again only the archives whose size or modification time changed; an archive that
    // is gone leaves the list.
    void Refresh();
    // Stops the reading; what was read stays.
    void Cancel();
    bool reading() const { return reader_ != nullptr; }
    const QString& folder() const { return folder_; }

    CatalogModel& model() { return model_; }
    CatalogFilter& filter() { return filter_; }

    QTableView* table = nullptr;
    QLineEdit* search = nullptr;
    QComboBox* rooms = nullptr;
    QComboBox* types = nullptr;
    QCheckBox* onlyConflicts = nullptr;
    QCheckBox* onlyUnreadable = nullptr;
    // The price range: whole numbers, either left empty for no bound.
    QLineEdit* lowestPrice = nullptr;
    QLineEdit* highestPrice = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* cancel = nullptr;
    // The status line: elided to its width, the whole text in its tooltip.
    QLabel* counts = nullptr;
    QMenu* rowMenu = nullptr;
    // View > Drawn Objects: the thumbnail column shows the objects drawn from their sprites.
    QAction* drawnObjects = nullptr;

  signals:
    // The reading ended, to the last archive or by Cancel.
    void readingFinished();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void stopReading();
    void finishReading();
    void updateCounts();
    // A message in the status line for a while, elided, the whole text in the tooltip.
    void showStatus(const QString& text);
    // The row menu at a point of the table's viewport (a click).
    void showRowMenu(const QPoint& at);
    // The Menu key and Shift+F10: the focused row becomes the selection, is scrolled into view,
    // and the menu opens beside it.
    void showRowMenuForFocusedRow();
    // The object rows of the selection, as model rows.
    std::vector<int> selectedRows() const;
    // The model row that the actions on one row act on: the focused row when it is selected,
    // else the first row of the selection; -1 when there is none.
    int actedOnRow() const;
    void openSelected();
    void openContainingFolder();
    void copyPath();
    void selectSameGuid();
    void giveNewGuid();
    void saveCopyWithNewGuids();
    void moveToTrash();
    // Reads one archive's rows again after a write, without reading the folder.
    void rereadArchive(const std::string& path);

    std::function<void(const std::string&, int)> openObject_;
    CatalogModel model_;
    CatalogFilter filter_;
    CommonDialog saveDialog_;
    // The documents of the archives this window wrote, held so that each is backed up before its
    // first write in this run only, by this window or any other: FILE.bak keeps the archive as it
    // was before the browser changed it.
    std::vector<std::shared_ptr<ArchiveDocument>> written_;
    QString folder_;
    // The background reading: one thread, stopped by the flag, waited for before anything it
    // touches goes away.
    std::unique_ptr<QThread> reader_;
    std::shared_ptr<std::atomic<bool>> stop_;
    int generation_ = 0; // which reading a batch belongs to: a late batch of an old one is dropped
};

} // namespace tessilor
