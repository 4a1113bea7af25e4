/*
 * A main window that lists the objects of one opened archive and shows the selected object's
 * price, buy-mode room and type, catalog description and thumbnail. Opening a path goes through
 * DocumentRegistry::Open into followDocument, which ties this window to the shared
 * ArchiveDocument's signals. ListObjects then fills List1 and the parallel rows_ vector, and
 * SelectRow with ShowSelectedObject reads the selection through at most one ArchiveFile opened per
 * selection. An event filter turns clicks and keys on the surface, list, description and thumbnail
 * into the EDIT pop-up, whose actions open editor windows through OpenForm. Recent files and
 * folders are kept in settings and mirrored into fixed File menu items; closing asks the editors
 * with typed work before the program quits.
 */
#include "app/FrmMain.h"

#include "iff/archive_rewrite.h"

#include "app/Zoom.h"
#include "app/archive_text.h"
#include "app/chunks_window.h"
#include "app/downloads_browser.h"
#include "app/file_names.h"
#include "app/message_box.h"
#include "app/program_icon.h"
#include "app/screen_fit.h"
#include "app/settings_store.h"
#include "app/thumbnail_extraction.h"
#include "iff/archive_rewrite.h"
#include "iff/chunk_walk.h"
#include "iff/file_path.h"
#include "objects/ScoreFrm.h"
#include "support/about.h"
#include "support/help_window.h"
#include "viewers/BHAVfrm.h"
#include "viewers/BMPFrm.h"
#include "viewers/DGRPfrm.h"
#include "viewers/MenuEditor.h"
#include "viewers/PalFrm.h"
#include "viewers/STRfrm.h"
#include "viewers/catalog_descriptions.h"
#include "viewers/ctssFrm.h"
#include "viewers/object_viewer.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <system_error>

namespace tessilor {

namespace {

// The window's content below the menu bar; every control lies inside it at its given place.
constexpr QSize kClientSize(529, 357);

// A label that shows a text too long for it shortened in the middle, so that both the start
// and the file name of a long path stay readable.
class ElidingLabel : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    // Elides on every paint from the current width, so neither a resize nor a new text needs any
    // extra call; text() keeps the full string for the tooltip and for later paints.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        // ElideMiddle replaces the middle with an ellipsis, so both the drive or root and the file
        // name at the end of a long path stay visible.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
        style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(),
                              isEnabled(), shown, foregroundRole());
    }
};

// ui_.Picture2: a 30 x 30, 256-colour prohibition sign, a ring about 3 pixels thick with a bar from
// its upper right to its lower left, red 255/0/51 on black.
QPixmap ProhibitionSign() {
    // Drawn in 32-bit colour first, then reduced to an 8-bit indexed image; threshold and no
    // dithering keep the few colours exact instead of mixing neighbouring pixels.
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    const QColor red(255, 0, 51);
    painter.setPen(QPen(red, 3, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the rectangle's edge: the rectangle runs from 2.5 to 26.5, so a
    // 3-pixel pen covers roughly 1 to 4 and 25 to 28, keeping the whole ring inside the 30-pixel
    // image.
    painter.drawEllipse(QRectF(2.5, 2.5, 24, 24));
    // Half-pixel end points centre the bar on pixel centres, like the ellipse, so its flat-capped
    // ends stay inside the ring.
    painter.drawLine(QPointF(23.5, 6.5), QPointF(6.5, 23.5));
    painter.end();
    return QPixmap::fromImage(
        image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither));
}

// No layouts are used anywhere in this window: every control is placed at absolute coordinates
// within its parent, which is why the surface has a fixed size.
QLabel* MakeLabel(const QString& text, QWidget* parent, const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    return label;
}

// Read-only boxes let the user select and copy the value while nothing typed here can change it.
QLineEdit* MakeReadOnlyBox(QWidget* parent, const QRect& place) {
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    box->setGeometry(place);
    return box;
}

} // namespace

// The document starts empty, so every method that reads document_ works before any archive is
// opened.
FrmMain::FrmMain(QWidget* parent)
    : QMainWindow(parent), document_(std::make_shared<ArchiveDocument>()) {
    // The order matters: the controls and menus must exist before UpdateEditItems and the
    // recent-item updates touch their actions, and placeWindow comes last because the window's
    // fixed size is computed from the menu bar and status bar heights.
    readSettings();
    setCredits();
    createControls();
    createMenus();
    createEditMenu();
    UpdateEditItems();
    UpdateRecentFiles();
    updateRecentFolders();
    placeWindow();
}

// The browser is created with no parent (see OpenFolder), so Qt's parent ownership does not delete
// it.
FrmMain::~FrmMain() {
    // The browser is a window of its own, not a child: it goes with the main window, and its
    // reading thread with it.
    delete windows_.browser;
}

// Gives other code the list's viewport, which receives the list's mouse events.
QWidget* FrmMain::objectListViewport() const {
    return ui_.List1->viewport();
}

// --- Start-up ------------------------------------------------------------------------------

void FrmMain::followDocument(std::shared_ptr<ArchiveDocument> document) {
    // Reopening the same document keeps its existing connections. Otherwise every signal from the
    // old document to this window is cut first, so an archive that other windows still hold can no
    // longer relist or repaint this one.
    if (document == document_)
        return;
    disconnect(document_.get(), nullptr, this, nullptr);
    document_ = std::move(document);
    ArchiveDocument* shown = document_.get();
    // A rewrite moves chunks and may change every picture: the list is made anew. A patch changes
    // values only: the selected object is read again.
    connect(shown, &ArchiveDocument::rewritten, this, [this] {
        // A failed reread is reported, but the list is still rebuilt, so its rows match whatever
        // the document now holds.
        if (const std::optional<Failure>& failure = document_->lastReadFailure())
            ShowMessage(this, QString::fromStdString(
                                  DescribeFailure(*failure, document_->shownPath().toStdString())));
        relist();
    });
    // A change made to the file outside this program rebuilds the list in the same way as a
    // rewrite.
    connect(shown, &ArchiveDocument::changedOnDisk, this, &FrmMain::relist);
    // A file removed or moved away is said in the status line; its windows turn read-only.
    connect(shown, &ArchiveDocument::removed, this, [this] {
        updateMapNotice();
        statusBar()->showMessage(document_->shownPath() +
                                 QStringLiteral(" is no longer there: it was removed or moved. Its "
                                                "windows are read-only."));
    });
    // What was written, and where the archive as it was is kept: briefly, in the status line.
    connect(shown, &ArchiveDocument::written, this,
            [this](const QString& what, const QString& backup) {
                // fileName() is the document's short name, while shownPath() used elsewhere is its
                // full path.
                QString line = what + QStringLiteral(" written to ") + document_->fileName() +
                               QStringLiteral(".");
                if (!backup.isEmpty())
                    line += QStringLiteral(" Backup: ") + backup;
                // 15000 ms: the line stays for fifteen seconds and then clears by itself, leaving
                // room for the map notice.
                statusBar()->showMessage(line, 15000);
                // A write may have created the backup, so the Revert item is rechecked here.
                updateRevertItem();
            });
    // A patch changes values only, so the selected object is read again with no list rebuild.
    connect(shown, &ArchiveDocument::patched, this, &FrmMain::ShowSelectedObject);
}

void FrmMain::readSettings() {
    // The trailing separator makes the open dialog start inside the install folder rather than at
    // the folder that contains it.
    initialFolder_ = ReadInstallPath() + QDir::separator();
}

void FrmMain::setCredits() {
    appname_ = QStringLiteral("Tessilor");
    // appname_ also serves as the window title when no file is open; both strings go to the About
    // box.
    comments_ = QStringLiteral(
                    "Tessilor was written by the Vintrope team. Currently, this pre-realease "
                    "version will only allow modification of the attributes. It does not yet offer "
                    "all the features you would expect of The Vintrope's full archive editor.") +
                QStringLiteral("\r\nCheck out The Vintrope For more exciting tools!");
}

// The event filter is installed on the surface, the list, its viewport, Picture1 and OBJDesc;
// eventFilter tells these sources apart by the watched object.
void FrmMain::createControls() {
    auto* surface = new QWidget(this);
    surface->setFixedSize(kClientSize);
    setCentralWidget(surface);
    surface->installEventFilter(this);
    surface_ = surface;

    ui_.Label1 = new ElidingLabel(QStringLiteral("Current IFF File Opened: "), surface);
    ui_.Label1->setGeometry(8, 0, 513, 17);
    // Without autofill a label paints no background, and the yellow Window colour would not show.
    ui_.Label1->setAutoFillBackground(true);
    QPalette lightYellow = ui_.Label1->palette();
    lightYellow.setColor(QPalette::Window, QColor(255, 255, 128));
    lightYellow.setColor(QPalette::WindowText, Qt::black);
    ui_.Label1->setPalette(lightYellow);

    ui_.Label4 = MakeLabel(QStringLiteral("Number of Objects: "), surface, {8, 24, 169, 25});
    ui_.Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ui_.List1 = new QListWidget(surface);
    ui_.List1->setGeometry(8, 40, 217, 303);
    ui_.List1->setSortingEnabled(false);
    // Mouse presses reach the viewport, not the list; keys and keyboard context-menu events reach
    // the list itself.
    ui_.List1->viewport()->installEventFilter(this);
    ui_.List1->installEventFilter(this); // the Menu key and Shift+F10
    // User changes to the selection arrive here; SelectRow blocks this signal and calls
    // ShowSelectedObject itself, so each change reads the object exactly once.
    connect(ui_.List1, &QListWidget::currentRowChanged, this, [this] { ShowSelectedObject(); });

    ui_.Picture1 = new QLabel(surface);
    ui_.Picture1->setGeometry(232, 40, 57, 49);
    // Filtered so that a double-click opens the larger view.
    ui_.Picture1->installEventFilter(this);

    ui_.Label6 = MakeLabel(QStringLiteral("Price:"), surface, {232, 96, 57, 17});
    ui_.txtPrice = MakeReadOnlyBox(surface, {232, 112, 49, 19});

    ui_.Frame2 = new QGroupBox(QStringLiteral("Buy Mode:"), surface);
    ui_.Frame2->setGeometry(328, 32, 193, 65);
    ui_.Label2 = MakeLabel(QStringLiteral("Room:"), ui_.Frame2, {8, 16, 49, 17});
    ui_.Text1 = MakeReadOnlyBox(ui_.Frame2, {48, 16, 137, 19});
    ui_.Label3 = MakeLabel(QStringLiteral("Type:"), ui_.Frame2, {8, 40, 49, 17});
    ui_.Text2 = MakeReadOnlyBox(ui_.Frame2, {48, 40, 137, 19});

    ui_.Frame1 = new QGroupBox(QStringLiteral("Description:"), surface);
    ui_.Frame1->setGeometry(232, 136, 289, 209);
    ui_.OBJDesc = MakeLabel(QString(), ui_.Frame1, {8, 24, 273, 177});
    ui_.OBJDesc->setWordWrap(true);
    ui_.OBJDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui_.OBJDesc->installEventFilter(this);

    // Kept as the fallback picture that showThumbnail shows when there is no thumbnail.
    ui_.Picture2 = ProhibitionSign();

    // What each field shows and what a click does there, for whoever hovers over it.
    ui_.List1->setToolTip(QStringLiteral("The archive's objects and their IDs. Click an object, or "
                                         "press the Menu key, for the menu of its editors."));
    ui_.Picture1->setToolTip(
        QStringLiteral("The object's catalog thumbnail. Double-click it to see it larger."));
    ui_.txtPrice->setToolTip(QStringLiteral("What the object costs in buy mode."));
    ui_.Text1->setToolTip(QStringLiteral("The buy-mode room the object is sold in."));
    ui_.Text2->setToolTip(QStringLiteral("The buy-mode type the object is listed under."));
    ui_.OBJDesc->setToolTip(QStringLiteral(
        "The object's catalog description. Click it for the menu of the object's editors."));
}

void FrmMain::createMenus() {
    ui_.mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    // Each action is triggered from the File menu or by its shortcut while this window is active.
    ui_.OpnMnu = ui_.mnuFile->addAction(QStringLiteral("Open IFF"), this, &FrmMain::OpenArchive);
    ui_.OpnMnu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    ui_.OpenFolderMnu =
        ui_.mnuFile->addAction(QStringLiteral("Open Folder..."), this, &FrmMain::chooseFolder);
    ui_.OpenFolderMnu->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    ui_.SavCopyMnu = ui_.mnuFile->addAction(QStringLiteral("Save a Copy with New GUIDs..."), this,
                                            &FrmMain::saveCopyWithNewGuids);
    ui_.SavMnu = ui_.mnuFile->addAction(QStringLiteral("Save IFF"));
    ui_.SavAsMnu = ui_.mnuFile->addAction(QStringLiteral("Save IFF As..."));
    ui_.SavMnu->setVisible(false);
    ui_.SavAsMnu->setVisible(false);
    ui_.RevertMnu = ui_.mnuFile->addAction(QStringLiteral("Revert to Backup..."), this,
                                           &FrmMain::revertToBackup);
    // Starts disabled; updateRevertItem enables it when the document has a backup, and it is
    // rechecked each time the File menu opens.
    ui_.RevertMnu->setEnabled(false);
    ui_.AddMapMnu = ui_.mnuFile->addAction(QStringLiteral("Add Resource Map..."), this,
                                           &FrmMain::addResourceMap);
    // updateMapNotice enables this only for an archive without a resource map.
    ui_.AddMapMnu->setEnabled(false);
    ui_.ChunksMnu =
        ui_.mnuFile->addAction(QStringLiteral("Chunks..."), this, &FrmMain::openChunksWindow);
    ui_.ChunksMnu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    ui_.ObjectViewerMnu = ui_.mnuFile->addAction(QStringLiteral("Object &Viewer..."), this,
                                                 &FrmMain::openObjectViewer);
    ui_.ObjectViewerMnu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    connect(ui_.mnuFile, &QMenu::aboutToShow, this, &FrmMain::updateRevertItem);
    ui_.recentSeparator = ui_.mnuFile->addSeparator();
    // The fixed number of folder items is created once; updateRecentFolders shows, hides and
    // labels them. Each item opens the folder stored in its own data, so it needs no index.
    for (QAction*& item : ui_.RecentFolderMnu) {
        item = ui_.mnuFile->addAction(QString());
        connect(item, &QAction::triggered, this,
                [this, item] { OpenFolder(item->data().toString()); });
    }
    // Each file item captures its position; openRecentFile reads the path from that item's data
    // when it is triggered, so relabelling needs no reconnect.
    for (std::size_t i = 0; i < ui_.RecentMnu.size(); ++i) {
        const int position = static_cast<int>(i);
        ui_.RecentMnu[i] =
            ui_.mnuFile->addAction(QString(), this, [this, position] { openRecentFile(position); });
    }
    ui_.mnuFile->addSeparator();
    // Exit goes through close(), so closeEvent asks the open editors before the program ends.
    ui_.mnuexit = ui_.mnuFile->addAction(QStringLiteral("Exit"), this, &QWidget::close);
    ui_.mnuexit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    ui_.MnuHlp = menuBar()->addMenu(QStringLiteral("&Help"));
    ui_.HelpMnu = ui_.MnuHlp->addAction(QStringLiteral("Tessilor Help"), this, &FrmMain::showHelp);
    ui_.HelpMnu->setShortcut(QKeySequence(QKeySequence::HelpContents));
    // An application-wide shortcut makes the help key work from the editor windows as well, not
    // only here.
    ui_.HelpMnu->setShortcutContext(Qt::ApplicationShortcut);
    ui_.AboutMnu = ui_.MnuHlp->addAction(QStringLiteral("About"), this, &FrmMain::showAbout);
}

void FrmMain::createEditMenu() {
    // Not on the menu bar: the EDIT menu is only ever shown as a pop-up.
    ui_.mnuEdit = new QMenu(QStringLiteral("EDIT"), this);
    ui_.PalEdit =
        ui_.mnuEdit->addAction(QStringLiteral("Edit Palettes"), this, &FrmMain::editPalettes);
    ui_.ScoreEdit =
        ui_.mnuEdit->addAction(QStringLiteral("Edit Attributes"), this, &FrmMain::editAttributes);
    ui_.CtssEdit =
        ui_.mnuEdit->addAction(QStringLiteral("Edit Description"), this, &FrmMain::editDescription);
    // These three items open the Object Viewer at one of its tabs instead of a window of their
    // own.
    ui_.OBJFEdit = ui_.mnuEdit->addAction(QStringLiteral("Edit OBJF"), this, [this] {
        openObjectViewerAt(static_cast<int>(ObjectViewer::Tab::Functions));
    });
    ui_.spr2edit = ui_.mnuEdit->addAction(QStringLiteral("Edit Sprites"), this, [this] {
        openObjectViewerAt(static_cast<int>(ObjectViewer::Tab::Sprites));
    });
    ui_.dgrpedit =
        ui_.mnuEdit->addAction(QStringLiteral("Edit DrawGroups"), this, &FrmMain::editDrawGroups);
    ui_.stredit =
        ui_.mnuEdit->addAction(QStringLiteral("Edit Strings"), this, &FrmMain::editStrings);
    ui_.bhavedit = ui_.mnuEdit->addAction(QStringLiteral("Edit BHAV"), this, &FrmMain::editBhav);
    ui_.bconedit = ui_.mnuEdit->addAction(QStringLiteral("Edit BCON"), this, [this] {
        openObjectViewerAt(static_cast<int>(ObjectViewer::Tab::Constants));
    });
    ui_.bmpedit =
        ui_.mnuEdit->addAction(QStringLiteral("Edit Thumbnails"), this, &FrmMain::editThumbnails);
    ui_.menuEdit =
        ui_.mnuEdit->addAction(QStringLiteral("Menu Dialog Editor"), this, &FrmMain::editMenus);
}

void FrmMain::placeWindow() {
    setWindowTitle(QStringLiteral("Tessilor"));
    // Fixed single border, no minimize or maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(ProgramIcon());
    // The status line below the surface says briefly what a write did, and shows the notice of
    // an archive without a resource map for as long as it is open.
    statusBar()->setSizeGripEnabled(false);
    // The text set here is replaced by updateMapNotice, which also sets the read-only reason for
    // an archive that has a map.
    ui_.mapNotice = new QLabel(QStringLiteral("No resource map: shown read-only. File > Add "
                                              "Resource Map... gives it one."),
                               this);
    ui_.mapNotice->setObjectName(QStringLiteral("mapNotice"));
    ui_.mapNotice->hide();
    // A stretch of 1 lets the notice take the width of the status line.
    statusBar()->addWidget(ui_.mapNotice, 1);
    // The window is fixed at the client size plus the menu bar and status bar heights; for
    // example, with a 22-pixel menu bar and a 20-pixel status bar it becomes 529 by 399.
    setFixedSize(kClientSize.width(), kClientSize.height() + menuBar()->sizeHint().height() +
                                          statusBar()->sizeHint().height());
    FitToScreen(*this);
    // Centres the window on its screen's available area, which excludes taskbars; with no screen
    // the position is left as it is.
    if (const QScreen* display = screen())
        move(display->availableGeometry().center() - rect().center());
    // Enables dragEnterEvent and dropEvent for a single dropped file or folder.
    setAcceptDrops(true);
}

// --- The EDIT pop-up -----------------------------------------------------------------------

void FrmMain::setAllEditors(bool allEditors) {
    // Stores the edition flag and refreshes the items at once, so a pop-up already built reflects
    // it.
    allEditors_ = allEditors;
    UpdateEditItems();
}

void FrmMain::UpdateEditItems() {
    // The resource windows are offered only in the edition started with --all-editors; OBJF,
    // sprites and BCON open the Object Viewer's tab of each.
    for (QAction* resource : {ui_.PalEdit, ui_.CtssEdit, ui_.OBJFEdit, ui_.spr2edit, ui_.dgrpedit,
                              ui_.stredit, ui_.bhavedit, ui_.bconedit, ui_.menuEdit})
        resource->setVisible(allEditors_);
    // Attributes are offered in every edition; editAttributes itself refuses when there are no
    // objects.
    ui_.ScoreEdit->setVisible(true);
    // Thumbnails are offered only when the catalog lists the bitmap resources.
    ui_.bmpedit->setVisible(document_->catalog().bmp.listed);
}

void FrmMain::PopupEditMenu(const QPoint& globalPosition) {
    // Refreshed before every pop-up because the document's catalog can change between pop-ups.
    UpdateEditItems();
    ui_.mnuEdit->popup(globalPosition);
}

void FrmMain::PopupEditMenuAtSelection() {
    // With no selected row the menu appears at the viewport's top-left corner; otherwise it opens
    // under the selected row's bottom-left corner.
    QPoint place(0, 0);
    if (const QListWidgetItem* selected = ui_.List1->currentItem())
        place = ui_.List1->visualItemRect(selected).bottomLeft();
    PopupEditMenu(ui_.List1->viewport()->mapToGlobal(place));
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Both keys are consumed, so the list does not also handle them as ordinary keys.
    if (watched == ui_.List1 && type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Menu ||
            (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            PopupEditMenuAtSelection();
            return true;
        }
    }
    // Only context-menu events raised by the keyboard are taken here; those raised by the mouse
    // fall through, because mouse presses and releases already pop the menu up.
    if (watched == ui_.List1 && type == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        PopupEditMenuAtSelection();
        return true;
    }
    // Every other event that is not a mouse button event goes to the base filter unchanged.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QMainWindow::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);

    if (watched == surface_) {
        // Only the window's own surface: presses on a control that the control ignores reach
        // the surface too, and are not the surface's.
        if (surface_->childAt(mouse->position().toPoint()) != nullptr)
            return false;
        // A press refreshes the items; a right press pops the menu up only when the catalog has at
        // least one object.
        if (type == QEvent::MouseButtonPress) {
            UpdateEditItems();
            if (mouse->button() == Qt::RightButton && document_->catalog().objd.count > 0)
                PopupEditMenu(mouse->globalPosition().toPoint());
        } else if (type == QEvent::MouseButtonRelease) {
            // A release pops the menu up whichever button was used.
            PopupEditMenu(mouse->globalPosition().toPoint());
        }
        // Returning false lets the surface go on handling the event as usual.
        return false;
    }
    if (watched == ui_.List1->viewport()) {
        // A right press selects the row under the pointer, so that the pop-up that comes on
        // release acts on the row the user pointed at.
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
            const QListWidgetItem* pointed = ui_.List1->itemAt(mouse->position().toPoint());
            if (pointed != nullptr && ui_.List1->row(pointed) != ui_.List1->currentRow())
                SelectRow(ui_.List1->row(pointed));
            // The right press is consumed even over an empty part of the list, so the list neither
            // changes its selection nor starts a drag on its own.
            return true;
        }
        // Any release pops the menu up, so a left click on a row first selects it through the
        // unfiltered press and then shows its editors, as the list's tooltip says.
        if (type == QEvent::MouseButtonRelease)
            PopupEditMenu(mouse->globalPosition().toPoint());
        return false;
    }
    // The description consumes its release, so the label does nothing else with it.
    if (watched == ui_.OBJDesc && type == QEvent::MouseButtonRelease) {
        PopupEditMenu(mouse->globalPosition().toPoint());
        return true;
    }
    if (watched == ui_.Picture1 && type == QEvent::MouseButtonDblClick) {
        openLargeImageView();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Opening an archive --------------------------------------------------------------------

void FrmMain::OpenArchive() {
    // The filter lists pairs of a description and a pattern separated by bars, the first pair
    // limiting the list to archives.
    openDialog_.filter = QStringLiteral("Kelmies Object Files (*.IFF)|*.iff|All Files (*.*)|*.*");
    // Cleared so that the dialog does not preselect the previous file's name.
    openDialog_.fileName.clear();
    openDialog_.initialFolder = initialFolder_;
    if (!openDialog_.ShowOpen(this))
        return; // cancelled: nothing changes
    OpenArchiveFile(openDialog_.fileName);
}

ArchiveOpening FrmMain::OpenArchiveFile(const QString& path, FailureShown shown) {
    // A relative path is made absolute first, then converted to the system form that OpenArchiveAt
    // and the registry take.
    return OpenArchiveAt(SystemFileName(QFileInfo(path).absoluteFilePath()), shown);
}

ArchiveOpening FrmMain::OpenArchiveAt(const std::string& systemPath, FailureShown shown) {
    ArchiveOpening opening;
    // The document is followed before its scan result is checked, so even a file that fails
    // becomes document_ and its path is shown in Label1.
    followDocument(DocumentRegistry::Open(systemPath));
    const Result<ScanOutcome> scanned = document_->scanned();
    const QString& shownPath = document_->shownPath();
    if (!scanned) {
        // The file could not be opened: like a failed header check, the list keeps its rows.
        opening = {
            ArchiveOpening::Status::CannotOpen,
            QString::fromStdString(DescribeFailure(scanned.failure(), shownPath.toStdString())),
            QString()};
        // A recent archive that is gone leaves the list.
        forgetRecentFile(ShownFileName(document_->path()));
    } else {
        const ScanOutcome outcome = scanned.value();
        // NotAnArchive keeps the old rows, so rows_ may still describe the previous archive;
        // ShowSelectedObject and showThumbnail allow for such rows.
        if (outcome != ScanOutcome::NotAnArchive) {
            ui_.List1->clear();
            rows_.clear();
        }
        // An archive without a map whose chunks tile the file is read from them: the notice in
        // the status bar says so instead of the message box.
        const bool read = outcome == ScanOutcome::Scanned || document_->withoutMap();
        if (!read) {
            // Said as it is of this file (empty, cut short, chunks that do not run back to back),
            // which the outcome's own message is not for most such files.
            ScanMessage message = MessageFor(outcome).value_or(ScanMessage{});
            // When the file opens, its own description replaces the outcome's general message;
            // otherwise the outcome's message is kept, or an empty one when the outcome has none.
            if (auto file = ArchiveFile::Open(document_->path()))
                message = DescribeUnscanned(file.value(), outcome);
            opening = {ArchiveOpening::Status::NotScanned, QString::fromStdString(message.text),
                       QString::fromStdString(message.title)};
        }
        // The count label changes only for a read archive that lists OBJD; otherwise it keeps its
        // earlier text.
        if (read && document_->catalog().objd.listed)
            ui_.Label4->setText(QStringLiteral("Number of Objects: ") +
                                QString::number(document_->catalog().objd.count));
        if (read)
            rememberRecentFile(ShownFileName(document_->path()));
    }
    // The message box appears only when the caller asks for it; either way the caller gets the
    // status and text back in the returned value.
    if (opening.status != ArchiveOpening::Status::Read && shown == FailureShown::InMessageBox)
        ShowMessage(this, opening.text, opening.title);

    // These steps run for every outcome, so the title, the Revert item, the notice and Label1
    // always describe the document just followed.
    updateTitle();
    updateRevertItem();
    updateMapNotice();
    ui_.Label1->setText(QStringLiteral("Current IFF File Opened: ") + shownPath);
    ui_.Label1->setToolTip(shownPath);
    // Adds the new catalog's rows and selects the first one; after a failed open the catalog adds
    // none.
    ListObjects(0);
    return opening;
}

// Rows are appended, never replaced, so each caller clears List1 and rows_ first; appending both
// together keeps list row i and rows_[i] describing the same object.
void FrmMain::ListObjects(int row) {
    for (const ObjectRow& object : MatchObjectRows(document_->catalog())) {
        auto* item = new QListWidgetItem(ArchiveText(object.text), ui_.List1);
        // The row's CTSS index travels with the item, so ShowSelectedObject reads it without
        // consulting rows_.
        item->setData(Qt::UserRole, object.ctssIndex);
        rows_.push_back(object);
    }
    // A row out of range falls back to 0: a relist with no current row (-1), or with row 5 when
    // only 3 rows remain, selects row 0. An empty list selects nothing and leaves the fields as
    // they were.
    if (ui_.List1->count() > 0)
        SelectRow(row >= 0 && row < ui_.List1->count() ? row : 0);
}

// --- After a write ---------------------------------------------------------------------------

void FrmMain::updateTitle() {
    const QString& name = document_->fileName();
    // With no open file the title is the program name alone; otherwise it reads like "name -
    // program".
    setWindowTitle(name.isEmpty() ? appname_ : name + QStringLiteral(" - ") + appname_);
}

void FrmMain::updateRevertItem() {
    // Called after writes and whenever the File menu opens, so the item follows backups made by
    // any window.
    ui_.RevertMnu->setEnabled(document_->hasBackup());
}

void FrmMain::openChunksWindow() {
    // An empty path means no archive has been opened yet, so there is nothing to show.
    if (document_->path().empty())
        return;
    OpenForm(windows_.chunks, [this] { return new ChunksWindow(this, document_, openDialog_); });
}

void FrmMain::openObjectViewer() {
    openObjectViewerAt(static_cast<int>(ObjectViewer::Tab::Drawing));
}

void FrmMain::openObjectViewerAt(int tab) {
    if (document_->path().empty())
        return;
    // The viewer gets the shared document and the current object index when it is created.
    ObjectViewer* viewer = OpenForm(windows_.objectViewer, [this] {
        return new ObjectViewer(this, document_, openDialog_, itemnum_);
    });
    // Both calls run every time, also for a viewer that is already open, so it follows the current
    // selection and the tab the menu item asked for.
    viewer->selectObject(itemnum_);
    viewer->showTab(static_cast<ObjectViewer::Tab>(tab));
}

void FrmMain::updateMapNotice() {
    // The text is set in both cases, but the notice is visible only while an archive is open and
    // is not writable; a writable archive hides it.
    const bool withoutMap = document_->withoutMap();
    ui_.AddMapMnu->setEnabled(withoutMap);
    // The archive's windows are read-only; the notice says why for as long as it is so.
    ui_.mapNotice->setText(withoutMap ? QStringLiteral("No resource map: shown read-only. File > "
                                                       "Add Resource Map... gives it one.")
                                      : QStringLiteral("Read-only: ") +
                                            document_->readOnlyReason() + QStringLiteral("."));
    ui_.mapNotice->setVisible(!document_->path().empty() && !document_->writable());
}

void FrmMain::addResourceMap() {
    if (!document_->withoutMap())
        return;
    const QString title = QStringLiteral("Add Resource Map");
    // The question names the backup file only when none was made earlier; a backup that already
    // exists keeps the archive as it was opened.
    const QString backup =
        document_->backedUp()
            ? QStringLiteral("The backup made earlier keeps the archive as it "
                             "was when it was opened.")
            : QStringLiteral("The archive as it is now is kept first in %1.")
                  .arg(QDir::toNativeSeparators(ShownFileName(BackupPath(document_->path()))));
    // Anything but the Add Map answer leaves the archive untouched.
    if (AskQuestion(this,
                    QStringLiteral("Add a resource map to %1?\n\nThe map lists every chunk of the "
                                   "archive and is added at its end; no other byte changes but "
                                   "the map's offset in the file header. %2")
                        .arg(document_->shownPath(), backup),
                    QStringLiteral("Add Map"), QStringLiteral("Cancel"),
                    title) != MessageAnswer::Ok)
        return;
    const Status added = document_->AddResourceMap();
    if (!added) {
        ShowMessage(this,
                    QStringLiteral("No resource map was added. ") +
                        QString::fromStdString(
                            DescribeFailure(added.failure(), document_->shownPath().toStdString())),
                    title);
        return;
    }
    // On success the notice and the Add Map item are refreshed here, since the archive now has a
    // map.
    updateMapNotice();
}

void FrmMain::revertToBackup() {
    if (!document_->hasBackup())
        return;
    const QString backup = QDir::toNativeSeparators(ShownFileName(BackupPath(document_->path())));
    const QString question =
        QStringLiteral("Put the backup %1 back in place of %2?\n\nThe archive as it is now "
                       "becomes the new backup, so you can revert again to undo this.")
            .arg(backup, document_->shownPath());
    // Cancel is passed as the default answer, so pressing Enter does not swap the files.
    if (AskQuestion(this, question, QStringLiteral("Revert"), QStringLiteral("Cancel"),
                    QStringLiteral("Revert to Backup"), MessageAnswer::Cancel) != MessageAnswer::Ok)
        return;
    const Status reverted = document_->RevertToBackup();
    if (!reverted) {
        ShowMessage(this,
                    QStringLiteral("The backup was not put back. ") +
                        QString::fromStdString(DescribeFailure(
                            reverted.failure(), document_->shownPath().toStdString())),
                    QStringLiteral("Revert to Backup"));
        return;
    }
    // The status line names the file that now holds the replaced archive, for fifteen seconds.
    statusBar()->showMessage(QStringLiteral("The backup is back in place; the archive as it was "
                                            "is now the backup ") +
                                 backup,
                             15000);
}

// The selected row index is kept across the rebuild: with row 4 selected and 3 rows left
// afterwards, ListObjects falls back to row 0.
void FrmMain::relist() {
    updateMapNotice();
    const int selected = ui_.List1->currentRow();
    ui_.List1->clear();
    rows_.clear();
    ListObjects(selected);
}

// --- The selected object -------------------------------------------------------------------

void FrmMain::SelectRow(int row) {
    {
        // Blocking the list's signals stops currentRowChanged from reading the object too; the
        // explicit call below then reads it exactly once, even when the row did not change and Qt
        // would emit nothing.
        const QSignalBlocker quiet(ui_.List1);
        ui_.List1->setCurrentRow(row);
    }
    ShowSelectedObject();
}

void FrmMain::ShowSelectedObject() {
    const int row = ui_.List1->currentRow();
    // No selection, or a row past rows_, leaves the fields showing what they showed before.
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size())
        return;
    // The list row doubles as the object's OBJD index, narrowed to qint16; the editors are given
    // this same index.
    itemnum_ = static_cast<qint16>(row);
    const int ctssIndex = ui_.List1->item(row)->data(Qt::UserRole).toInt();

    // One open serves every read of the selection. A row left from an earlier archive after a
    // failed header check names nothing of the (empty) document_->catalog(): nothing is opened for
    // it.
    std::optional<ArchiveFile> archive;
    // The file is opened only when the OBJD or CTSS entry exists; a failed open is reported once
    // here, and the three readers below then show their empty state.
    if (document_->catalog().objd.entry(itemnum_) != nullptr ||
        document_->catalog().ctss.entry(ctssIndex) != nullptr) {
        Result<ArchiveFile> opened = ArchiveFile::Open(document_->path());
        if (opened)
            archive.emplace(std::move(opened.value()));
        else
            ShowMessage(this, QString::fromStdString(DescribeFailure(
                                  opened.failure(), document_->shownPath().toStdString())));
    }
    // Each reader accepts a null archive and then shows empty fields, the default description or
    // the prohibition sign.
    showObjectValues(archive ? &*archive : nullptr);
    showDescription(ctssIndex, archive ? &*archive : nullptr);
    showThumbnail(rows_[static_cast<std::size_t>(row)].bmpIndex, archive ? &*archive : nullptr);
}

void FrmMain::showObjectValues(ArchiveFile* archive) {
    // Without an archive or an OBJD entry for the row, the three boxes are cleared rather than
    // left showing the previous object.
    if (archive == nullptr || document_->catalog().objd.entry(itemnum_) == nullptr) {
        ui_.txtPrice->clear();
        ui_.Text1->clear();
        ui_.Text2->clear();
        return;
    }
    ObjectDefinition selected;
    BuyModeNames buyModeNames;
    // The value fields are read first and the buy-mode fields second, both into the same
    // structures; the buy-mode read is attempted only when the first succeeded.
    Status read = ReadObjectDefinition(*archive, document_->catalog(), itemnum_, FieldGroup::Value,
                                       selected, buyModeNames);
    if (read)
        read = ReadObjectDefinition(*archive, document_->catalog(), itemnum_, FieldGroup::BuyMode,
                                    selected, buyModeNames);
    // Either failure clears all three boxes, so a half-read object never shows partial values.
    if (!read) {
        ui_.txtPrice->clear();
        ui_.Text1->clear();
        ui_.Text2->clear();
        ShowMessage(this, QString::fromStdString(DescribeFailure(
                              read.failure(), document_->shownPath().toStdString())));
        return;
    }
    ui_.txtPrice->setText(QString::number(selected.price));
    ui_.Text1->setText(ArchiveText(buyModeNames.roomName));
    ui_.Text2->setText(ArchiveText(buyModeNames.typeName));
}

void FrmMain::showDescription(int ctssIndex, ArchiveFile* archive) {
    // The default description is shown when there is no archive, no CTSS entry or a failed read.
    CatalogDescription description = NoDescription();
    if (archive != nullptr && document_->catalog().ctss.entry(ctssIndex) != nullptr) {
        Result<CatalogDescription> read =
            ReadCatalogDescription(*archive, document_->catalog(), ctssIndex);
        if (read)
            description = std::move(read.value());
        else
            ShowMessage(this, QString::fromStdString(DescribeFailure(
                                  read.failure(), document_->shownPath().toStdString())));
    }
    ui_.Frame1->setTitle(QStringLiteral("Description: ") + ArchiveText(description.catalogName));
    ui_.OBJDesc->setText(ArchiveText(description.description));
}

void FrmMain::showThumbnail(int bmpIndex, ArchiveFile* archive) {
    // Starts from the prohibition sign and keeps it unless a real thumbnail is found.
    QPixmap picture = ui_.Picture2;
    // The position rule may name a position the image list does not have (rows_ left from an
    // earlier archive); a picture that did not load is shown as no thumbnail.
    if (const std::optional<int> position =
            ThumbnailPosition(bmpIndex, document_->thumbnails().count())) {
        const QPixmap thumbnail = document_->thumbnails().picture(*position, archive);
        if (!thumbnail.isNull())
            picture = thumbnail;
    }
    ui_.Picture1->setPixmap(picture);
    // Picture1 takes the picture's size, which can grow past its starting 57 by 49 box.
    ui_.Picture1->resize(picture.size()); // the picture box resizes itself to its picture
}

// --- Other windows -------------------------------------------------------------------------

void FrmMain::editAttributes() {
    // Without objects there is nothing to edit, and the window is not opened.
    if (document_->catalog().objd.count <= 0)
        return;
    OpenForm(windows_.scoreFrm, [this] { return new ScoreFrm(this, document_, itemnum_); });
    // Reselecting rereads the current object into the main window once the attributes window is
    // open.
    if (ui_.List1->currentRow() >= 0)
        SelectRow(ui_.List1->currentRow());
}

void FrmMain::editThumbnails() {
    // The factory reads the current row when it runs and passes -1 as the bitmap index when no
    // valid row is selected.
    OpenForm(windows_.bmpFrm, [this] {
        const int row = ui_.List1->currentRow();
        const bool shown = row >= 0 && static_cast<std::size_t>(row) < rows_.size();
        return new BMPFrm(this, document_,
                          shown ? rows_[static_cast<std::size_t>(row)].bmpIndex : -1, openDialog_);
    });
}

void FrmMain::editPalettes() {
    // A window is opened only when the catalog counts at least one palette.
    if (document_->catalog().palt.count <= 0)
        return;
    OpenForm(windows_.palFrm, [this] { return new PalFrm(this, document_); });
}

void FrmMain::editDescription() {
    if (document_->catalog().ctss.count <= 0)
        return;
    // The description editor starts at the selected row's CTSS index, or -1 when no valid row is
    // selected.
    OpenForm(windows_.descriptionEditor, [this] {
        const int row = ui_.List1->currentRow();
        const bool shown = row >= 0 && static_cast<std::size_t>(row) < rows_.size();
        return new ctssFrm(this, document_,
                           shown ? rows_[static_cast<std::size_t>(row)].ctssIndex : -1);
    });
}

void FrmMain::editDrawGroups() {
    // A window is opened only when the catalog counts at least one draw group.
    if (document_->catalog().dgrp.count <= 0)
        return;
    OpenForm(windows_.drawGroupsEditor, [this] { return new DGRPfrm(this, document_); });
}

void FrmMain::editStrings() {
    // Opens even without a STR# chunk: the window then has no table to choose.
    OpenForm(windows_.stringsEditor, [this] { return new STRfrm(this, document_); });
}

void FrmMain::editBhav() {
    // A window is opened only when the catalog counts at least one BHAV, and it is given the
    // selected object's index.
    if (document_->catalog().bhav.count <= 0)
        return;
    OpenForm(windows_.bhavEditor, [this] { return new BHAVfrm(this, document_, itemnum_); });
}

void FrmMain::editMenus() {
    OpenForm(windows_.menuEditor, [this] { return new MenuEditor(this, document_); });
}

void FrmMain::openLargeImageView() {
    // Zoom gets the pixmap Picture1 shows now, which is the prohibition sign when the object has
    // no thumbnail.
    if (ui_.List1->count() > 0)
        OpenForm(windows_.zoom, [this] { return new Zoom(this, ui_.Picture1->pixmap()); });
}

void FrmMain::chooseFolder() {
    // The dialog starts at the most recent folder, or at the home folder when the list is empty.
    const QString folder = ChooseFolder(this, QStringLiteral("Open Folder"),
                                        ReadRecentFolders().value(0, QDir::homePath()));
    if (!folder.isEmpty())
        OpenFolder(folder);
}

// The checks run in order and the first that fails is reported: a missing path, then a file, then
// an unreadable folder. An empty string means the folder can be browsed.
QString FolderProblem(const QString& folder) {
    const QFileInfo info(folder);
    const QString shown = QDir::toNativeSeparators(folder);
    if (!info.exists())
        return shown + QStringLiteral(" does not exist.");
    if (!info.isDir())
        return shown + QStringLiteral(" is not a folder: only a folder's archives are browsed.");
    if (!QDir(folder).isReadable())
        return shown + QStringLiteral(" is a folder that cannot be read.");
    return {};
}

void FrmMain::OpenFolder(const QString& folder) {
    if (const QString problem = FolderProblem(folder); !problem.isEmpty()) {
        ShowMessage(this, problem);
        return;
    }
    // The list is kept most recent first with no duplicates: opening A when the list is [B, A]
    // gives [A, B]. The list is saved before the browser reads, so the menu changes even when the
    // reading finds nothing.
    QStringList folders = ReadRecentFolders();
    folders.removeAll(folder);
    folders.prepend(folder);
    WriteRecentFolders(folders);
    updateRecentFolders();
    // The browser is created once and reused. Its callback opens the chosen archive and selects
    // the object's row; an index at or past the row count leaves the row ListObjects selected. It
    // then brings this window forward.
    if (!windows_.browser)
        windows_.browser = new DownloadsBrowser(
            [this](const std::string& archive, int objectIndex) {
                OpenArchiveAt(archive);
                if (objectIndex < ui_.List1->count())
                    SelectRow(objectIndex);
                show();
                raise();
                activateWindow();
            },
            nullptr);
    windows_.browser->show();
    windows_.browser->raise();
    windows_.browser->activateWindow();
    windows_.browser->ReadFolder(folder);
}

void FrmMain::updateRecentFolders() {
    const QStringList folders = ReadRecentFolders();
    // Each shown item reads like "Folder &1 path"; the number is the mnemonic, and every ampersand
    // in the path is doubled so that it shows as itself.
    for (std::size_t i = 0; i < ui_.RecentFolderMnu.size(); ++i) {
        QAction* item = ui_.RecentFolderMnu[i];
        const bool shown = static_cast<qsizetype>(i) < folders.size();
        item->setVisible(shown);
        if (!shown)
            continue;
        const QString folder = folders[static_cast<qsizetype>(i)];
        item->setText(QStringLiteral("Folder &%1 ").arg(i + 1) +
                      QString(QDir::toNativeSeparators(folder))
                          .replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setData(folder);
    }
}

void FrmMain::showHelp() {
    // The help window is created on first use and reused afterwards, and this window is its
    // parent.
    if (!help_)
        help_ = new HelpWindow(this);
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void FrmMain::showAbout() {
    // Created anew each time; it disables this window until it closes.
    auto* box = new about(this, appname_, comments_);
    box->show();
}

// --- Recent files ----------------------------------------------------------------------------

void FrmMain::rememberRecentFile(const QString& path) {
    // The new list is written to settings first and the menu is then rebuilt from settings, so the
    // two always agree.
    WriteRecentFiles(WithRecentFile(ReadRecentFiles(), path));
    UpdateRecentFiles();
}

void FrmMain::forgetRecentFile(const QString& path) {
    QStringList paths = ReadRecentFiles();
    // removeAll returns how many entries it removed; a path that is not listed needs no write.
    if (paths.removeAll(path) == 0)
        return;
    WriteRecentFiles(paths);
    UpdateRecentFiles();
}

void FrmMain::UpdateRecentFiles() {
    const QStringList paths = ReadRecentFiles();
    for (std::size_t i = 0; i < ui_.RecentMnu.size(); ++i) {
        QAction* item = ui_.RecentMnu[i];
        const bool shown = static_cast<qsizetype>(i) < paths.size();
        item->setVisible(shown);
        if (!shown)
            continue;
        // "&1 /path/to/archive.iff": the number is the item's mnemonic; an ampersand of the path
        // is shown as one.
        QString shownPath = QDir::toNativeSeparators(paths[static_cast<qsizetype>(i)]);
        // A path longer than 60 characters keeps its first 20 and last 37 around "...": an
        // 80-character path becomes 20 + 3 + 37 = 60.
        if (shownPath.size() > 60)
            shownPath = shownPath.left(20) + QStringLiteral("...") + shownPath.right(37);
        item->setText(QStringLiteral("&%1 ").arg(i + 1) +
                      shownPath.replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The item's data keeps the full, unshortened path that openRecentFile opens.
        item->setData(paths[static_cast<qsizetype>(i)]);
    }
    // One separator serves both recent lists, so it is shown while either of them has entries.
    ui_.recentSeparator->setVisible(!paths.isEmpty() || !ReadRecentFolders().isEmpty());
}

void FrmMain::openRecentFile(int position) {
    const QString path = ui_.RecentMnu[static_cast<std::size_t>(position)]->data().toString();
    // An item with no stored path does nothing.
    if (!path.isEmpty())
        OpenArchiveFile(path);
}

// --- Dropping a file, ending -----------------------------------------------------------------

void FrmMain::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only a single local file or folder is accepted; several items, or remote URLs, show the
    // no-drop cursor.
    if (urls.size() == 1 && urls.front().isLocalFile())
        event->acceptProposedAction();
}

void FrmMain::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return;
    // The drop is accepted before the path is checked, so a folder that then fails FolderProblem
    // is still reported by OpenFolder.
    event->acceptProposedAction();
    // A folder dropped here is browsed; a file is opened.
    if (QFileInfo(urls.front().toLocalFile()).isDir()) {
        OpenFolder(urls.front().toLocalFile());
        return;
    }
    // Converted straight from the URL, so the dropped file's name does not pass through a QString
    // path first.
    OpenArchiveAt(SystemFileName(urls.front()));
}

void FrmMain::closeEvent(QCloseEvent* event) {
    // Each window with typed work asks in turn, in front; the first "Keep Editing" keeps it, this
    // window and every window not yet asked open, and the program runs on. Only then may the
    // program end: Qt's quit asks the windows too, but ends the program even when a dialog that
    // has an owner stays open.
    const std::array<QWidget*, 4> editors = {windows_.scoreFrm, windows_.descriptionEditor,
                                             windows_.stringsEditor, windows_.menuEditor};
    // The editors are asked in this fixed order, and only those that are open and visible.
    for (QWidget* editor : editors) {
        if (editor == nullptr || !editor->isVisible())
            continue;
        editor->raise();
        editor->activateWindow();
        // close() returns false when the editor keeps itself open, which keeps this window open
        // too.
        if (!editor->close()) {
            event->ignore();
            return;
        }
    }
    // No file is held open between actions; the program ends at once, with every window.
    if (windows_.browser)
        windows_.browser->close();
    event->accept();
    // Quits explicitly, so that windows with owners still open cannot keep the program running.
    QCoreApplication::quit();
}

} // namespace tessilor
