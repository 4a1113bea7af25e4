#pragma once
// The main window: the program's start-up form. It lists the open archive's objects and shows the
// selected one; every window it opens gets the document of the archive it shows.

#include "app/archive_document.h"
#include "app/file_dialog.h"
#include "iff/ParseIFF.h"
#include "objects/object_definition.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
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
class HelpWindow;
class DownloadsBrowser;
class ChunksWindow;
class ObjectViewer;

// The main window's controls and menus, in the names they have always had. The window sets them
// up and alone changes them; tests find them through controls().
struct MainWindowControls {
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

    QMenu* mnuFile = nullptr;
    QAction* OpnMnu = nullptr;
    QAction* OpenFolderMnu = nullptr;          // "Open Folder...": the Downloads browser
    std::array<QAction*, 4> RecentFolderMnu{}; // the last folders browsed, newest first
    QAction* SavCopyMnu = nullptr;             // "Save a Copy with New GUIDs..."
    QAction* RevertMnu = nullptr;       // "Revert to Backup...": enabled while FILE.bak exists
    QAction* AddMapMnu = nullptr;       // "Add Resource Map...": enabled for an archive without one
    QAction* ChunksMnu = nullptr;       // "Chunks...": every chunk of the open archive
    QAction* ObjectViewerMnu = nullptr; // "Object Viewer...": the selected object drawn and read
    QLabel* mapNotice = nullptr;        // in the status bar while the archive has no map
    QAction* SavMnu = nullptr;
    QAction* SavAsMnu = nullptr;
    QAction* mnuexit = nullptr;
    std::array<QAction*, 4> RecentMnu{}; // the last archives opened, newest first
    QAction* recentSeparator = nullptr;
    QMenu* MnuHlp = nullptr;
    QAction* HelpMnu = nullptr; // "Tessilor Help", F1: the manual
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
};

// The windows opened from the main window, each made once and shown again while it lives.
struct OpenWindows {
    QPointer<Zoom> zoom;
    QPointer<BMPFrm> bmpFrm;
    QPointer<ctssFrm> descriptionEditor;
    QPointer<STRfrm> stringsEditor;
    QPointer<BHAVfrm> bhavEditor;
    QPointer<DGRPfrm> drawGroupsEditor;
    QPointer<PalFrm> palFrm;
    QPointer<MenuEditor> menuEditor;
    QPointer<ScoreFrm> scoreFrm;
    QPointer<DownloadsBrowser> browser;
    QPointer<ChunksWindow> chunks;
    QPointer<ObjectViewer> objectViewer;
};

// What became of opening an archive: read (listed, perhaps read-only), or why not, in the words
// and title of the message box that says so.
struct ArchiveOpening {
    enum class Status { Read, NotScanned, CannotOpen };
    Status status = Status::Read;
    QString text;
    QString title;
};

// Why a path cannot be browsed as a folder of archives ("... does not exist", "... is not a
// folder"), or an empty text when it can.
QString FolderProblem(const QString& folder);

class FrmMain : public QMainWindow {
    Q_OBJECT

  public:
    explicit FrmMain(QWidget* parent = nullptr);
    ~FrmMain() override;

    // The open archive's document, which every window opened on it reads and writes through.
    ArchiveDocument& document() { return *document_; }
    // For tests only: the program itself reaches its controls through the members below.
    const MainWindowControls& controls() const { return ui_; }
    // Where the object list paints: start-up is over once it has painted.
    QWidget* objectListViewport() const;
    const OpenWindows& windows() const { return windows_; }

    // Object index of the selected row of List1.
    int selectedObject() const { return itemnum_; }
    // One per row of List1: its ctssIndex and bmpIndex.
    const std::vector<ObjectRow>& rows() const { return rows_; }
    // The program's name and the credits, as the about box shows them.
    const QString& programName() const { return appname_; }
    const QString& credits() const { return comments_; }

    // Offer the resource windows' EDIT items too (tessilor --all-editors); the default edition
    // offers only "Edit Attributes" and "Edit Thumbnails".
    void setAllEditors(bool allEditors);

    // What OpenArchive does once the dialog returned a path. An archive that cannot be opened or
    // read is reported in a message box, or only returned with FailureShown::No (the command
    // line's --quit-when-shown, which must end instead of waiting on a box).
    enum class FailureShown { InMessageBox, No };
    ArchiveOpening OpenArchiveFile(const QString& path,
                                   FailureShown shown = FailureShown::InMessageBox);
    // The same for a path given as the system's bytes: the command line and a dropped file.
    ArchiveOpening OpenArchiveAt(const std::string& systemPath,
                                 FailureShown shown = FailureShown::InMessageBox);

    // Shows every object of a folder of archives in the Downloads browser; a path that is no
    // folder is reported in a message box (FolderProblem).
    void OpenFolder(const QString& folder);

    // Selects a row of List1 and shows its object, even when the row was selected already.
    void SelectRow(int row);

    // Sets which EDIT items are shown: the one place that decides it.
    void UpdateEditItems();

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
    void showHelp();
    void openLargeImageView();
    void openRecentFile(int position);
    void revertToBackup();
    void addResourceMap();
    void openChunksWindow();
    // Opens the Object Viewer on the selected object, at its Drawing tab or at `tab` (an
    // ObjectViewer::Tab).
    void openObjectViewer();
    void openObjectViewerAt(int tab);
    void chooseFolder();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The rows of List1 for the document's catalog as it is now (appended to List1), then `row`
    // selected, or the first row when there is no such row.
    void ListObjects(int row);
    // After the archive was rewritten or changed on the disk: the list rebuilt with the same
    // object selected.
    void relist();
    // The List1 click behaviour: reads the selected row's object and shows its panel.
    void ShowSelectedObject();
    void readSettings();
    void setCredits();
    void createControls();
    void createMenus();
    void createEditMenu();
    void placeWindow();
    // Shows `document` from now on, and follows its signals instead of the last one's.
    void followDocument(std::shared_ptr<ArchiveDocument> document);

    // Shows the EDIT menu as a pop-up at a global position.
    void PopupEditMenu(const QPoint& globalPosition);
    // Shows it from the keyboard, beside the selected row of List1.
    void PopupEditMenuAtSelection();

    // "Open" a window: make it when it is not there, or when the one there shows another archive
    // (which it keeps showing), show it without making it modal and bring it to the front.
    template <class Form, class Make> Form* OpenForm(QPointer<Form>& form, Make make) {
        bool another = false;
        if constexpr (requires { form->document(); })
            another = form && form->document() != document_;
        if (!form || another)
            form = make();
        form->show();
        form->raise();
        form->activateWindow();
        return form;
    }

    // The selection's reads, from the archive it opened once; nullptr when it could not.
    void showObjectValues(ArchiveFile* archive);
    void showDescription(int ctssIndex, ArchiveFile* archive);
    void showThumbnail(int bmpIndex, ArchiveFile* archive);

    // Shows the recent archives of the user's settings in the File menu.
    void UpdateRecentFiles();
    // Enables "Revert to Backup..." when the open archive has a backup.
    void updateRevertItem();
    // The notice and the Add Resource Map item follow whether the archive has a map.
    void updateMapNotice();
    // The title names the open archive: "Chair.iff - Tessilor".
    void updateTitle();
    void rememberRecentFile(const QString& path);
    void forgetRecentFile(const QString& path);
    void updateRecentFolders();

    std::shared_ptr<ArchiveDocument> document_;
    MainWindowControls ui_;
    OpenWindows windows_;
    std::vector<ObjectRow> rows_; // one per row of List1: its ctssIndex and bmpIndex
    int itemnum_ = 0;
    QString appname_;
    QString comments_;
    bool allEditors_ = false;
    QPointer<HelpWindow> help_;
    CommonDialog openDialog_;    // opens archives; the ThumbNail Editor chooses and saves with it
    QString initialFolder_;      // the installation folder followed by a separator
    QWidget* surface_ = nullptr; // the window's own surface, below the menu bar
};

} // namespace tessilor
