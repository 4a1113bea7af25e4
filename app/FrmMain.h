#pragma once
// The main window: the program's start-up form and the holder of the open archive's
// state for the whole run. Every other window reads the public members below.

#include "app/file_dialog.h"
#include "app/image_list.h"
#include "iff/ParseIFF.h"
#include "objects/object_definition.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <array>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;

namespace tessilor {

class BHAVfrm;
class BMPFrm;
class DGRPfrm;
class STRfrm;
class ctssFrm;
class MenuEditor;
class PalFrm;
class ScoreFrm;
class Zoom;

class FrmMain : public QMainWindow {
    Q_OBJECT

  public:
    explicit FrmMain(QWidget* parent = nullptr);
    ~FrmMain() override;

    // --- Public members, read by the other windows ---------------------------------------
    QString iffname;    // full path of the archive chosen last, as shown; ArchivePath() opens it
    QString projname;   // the same file's name without its folder
    qint16 itemnum = 0; // object index of the selected row of List1
    QString appname;    // "Tessilor"
    QString comments;   // the credits shown by the about box

    // The open archive: emptied and refilled by every open.
    ChunkCatalog catalog;
    BuyModeNames buyModeNames;
    std::vector<ObjectRow> rows; // one per row of List1: its ctssIndex and bmpIndex
    ImageList ImageList1;        // BMP_ entry j at position j + 1

    CommonDialog CommonDialog1; // opens archives; the thumbnail editor saves with it
    QString programFolder;      // where the Strings Editor writes its text exports

    // Offer the resource windows' EDIT items too (tessilor --all-editors); the default edition
    // offers only "Edit Attributes" and "Edit Thumbnails".
    bool allEditors = false;

    // --- Controls ----------------------------------------------------------------------
    QLabel* Label1 = nullptr; // "Current IFF File Opened: "
    QLabel* Label4 = nullptr; // "Number of Objects: "
    QListWidget* List1 = nullptr;
    QLabel* Picture1 = nullptr; // the thumbnail shown
    QLabel* Label6 = nullptr;
    QLineEdit* txtPrice = nullptr;
    QGroupBox* Frame2 = nullptr; // "Buy Mode:"
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr; // room name
    QLabel* Label3 = nullptr;
    QLineEdit* Text2 = nullptr;  // type name
    QGroupBox* Frame1 = nullptr; // "Description: " and the catalog name
    QLabel* OBJDesc = nullptr;
    QPixmap Picture2; // the prohibition sign: the thumbnail of an object without one

    // --- Menus -------------------------------------------------------------------------
    QMenu* mnuFile = nullptr;
    QAction* OpnMnu = nullptr;
    QAction* SavCopyMnu = nullptr; // "Save a Copy with New GUIDs..."
    QAction* SavMnu = nullptr;
    QAction* SavAsMnu = nullptr;
    QAction* mnuexit = nullptr;
    std::array<QAction*, 4> RecentMnu{}; // the last archives opened, newest first
    QAction* recentSeparator = nullptr;
    QMenu* MnuHlp = nullptr;
    QAction* AboutMnu = nullptr;
    QMenu* mnuEdit = nullptr; // "EDIT": only ever shown as a pop-up menu
    QAction* PalEdit = nullptr;
    QAction* ScoreEdit = nullptr;
    QAction* CtssEdit = nullptr;
    QAction* OBJFEdit = nullptr;
    QAction* spr2edit = nullptr;
    QAction* dgrpedit = nullptr;
    QAction* stredit = nullptr;
    QAction* bhavedit = nullptr;
    QAction* bconedit = nullptr;
    QAction* bmpedit = nullptr;
    QAction* menuEdit = nullptr;

    // --- Windows opened from here ---------------------------------------------------------
    QPointer<Zoom> zoom;
    QPointer<BMPFrm> bmpFrm;
    QPointer<ctssFrm> descriptionEditor;
    QPointer<STRfrm> stringsEditor;
    QPointer<BHAVfrm> bhavEditor;
    QPointer<DGRPfrm> drawGroupsEditor;
    QPointer<PalFrm> palFrm;
    QPointer<MenuEditor> menuEditor;
    QPointer<ScoreFrm> scoreFrm;

    // "Open" a window: load it when it is not loaded, show it without making it modal and
    // bring it to the front. A form takes the main window in its constructor.
    template <class Form> Form* OpenForm(QPointer<Form>& form) {
        if (!form)
            form = new Form(*this);
        form->show();
        form->raise();
        form->activateWindow();
        return form;
    }

    // The open archive's path as the system's bytes: what every reader opens. iffname shows it,
    // but a name that is not valid in the system's encoding has no QString of its own.
    std::string ArchivePath() const;

    // What OpenArchive does once the dialog returned a path.
    void OpenArchiveFile(const QString& path);
    // The same for a path given as the system's bytes: the command line and a dropped file.
    void OpenArchiveAt(const std::string& systemPath);

    // The List1 click behaviour: reads the selected row's object and shows its panel.
    void ShowSelectedObject();

    // Selects a row of List1 and shows its object, even when the row was selected already.
    void SelectRow(int row);

    // Sets which EDIT items are shown: the one place that decides it.
    void UpdateEditItems();
    // Shows the EDIT menu as a pop-up at a global position.
    void PopupEditMenu(const QPoint& globalPosition);
    // Shows it from the keyboard, beside the selected row of List1.
    void PopupEditMenuAtSelection();

    // Shows the recent archives of the user's settings in the File menu.
    void UpdateRecentFiles();

    // Every write to the open archive first calls BackUpOnce: the first after an open copies
    // the archive to "FILE.bak" (flushed); a failure means nothing may be written.
    bool archiveBackedUp = false;
    Status BackUpOnce();
    // After a write: the archive is scanned again, the list rebuilt with the same object
    // selected, and every open window shows what is in the file now.
    void RefreshAfterWrite();

  public slots:
    void OpenArchive();
    void saveCopyWithNewGuids(); // app/save_copy.cpp
    void editAttributes();
    void editThumbnails();
    void editPalettes();
    void editDescription();
    void editDrawGroups();
    void editStrings();
    void editBhav();
    void editMenus();
    void showAbout();
    void openLargeImageView();
    void openRecentFile(int position);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The image list and the rows of List1 for the catalog as it is now (appended to List1), then
    // `row` selected, or the first row when there is no such row.
    void ListObjects(int row);
    void readSettings();
    void setCredits();
    void createControls();
    void createMenus();
    void createEditMenu();
    void placeWindow();

    // The selection's reads, from the archive it opened once; nullptr when it could not.
    void showObjectValues(ArchiveFile* archive);
    void showDescription(int ctssIndex, ArchiveFile* archive);
    void showThumbnail(int bmpIndex, ArchiveFile* archive);

    void rememberRecentFile(const QString& path);
    void forgetRecentFile(const QString& path);

    QString initialFolder_;      // the installation folder followed by a separator
    std::string archivePath_;    // ArchivePath()
    QWidget* surface_ = nullptr; // the window's own surface, below the menu bar
};

} // namespace tessilor
