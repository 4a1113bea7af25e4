#include "app/FrmMain.h"

#include "iff/archive_rewrite.h"

#include "app/Zoom.h"
#include "app/archive_text.h"
#include "app/file_names.h"
#include "app/message_box.h"
#include "app/program_icon.h"
#include "app/screen_fit.h"
#include "app/settings_store.h"
#include "app/thumbnail_extraction.h"
#include "iff/archive_rewrite.h"
#include "iff/file_path.h"
#include "objects/ScoreFrm.h"
#include "support/about.h"
#include "viewers/BHAVfrm.h"
#include "viewers/BMPFrm.h"
#include "viewers/DGRPfrm.h"
#include "viewers/MenuEditor.h"
#include "viewers/PalFrm.h"
#include "viewers/STRfrm.h"
#include "viewers/catalog_descriptions.h"
#include "viewers/ctssFrm.h"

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
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
        style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(),
                              isEnabled(), shown, foregroundRole());
    }
};

// Picture2: a 30 x 30, 256-colour prohibition sign, a ring about 3 pixels thick with a bar from
// its upper right to its lower left, red 255/0/51 on black.
QPixmap ProhibitionSign() {
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    const QColor red(255, 0, 51);
    painter.setPen(QPen(red, 3, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(2.5, 2.5, 24, 24));
    painter.drawLine(QPointF(23.5, 6.5), QPointF(6.5, 23.5));
    painter.end();
    return QPixmap::fromImage(
        image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither));
}

QLabel* MakeLabel(const QString& text, QWidget* parent, const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    return label;
}

QLineEdit* MakeReadOnlyBox(QWidget* parent, const QRect& place) {
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    box->setGeometry(place);
    return box;
}

} // namespace

FrmMain::FrmMain(QWidget* parent) : QMainWindow(parent) {
    readSettings();
    setCredits();
    createControls();
    createMenus();
    createEditMenu();
    UpdateEditItems();
    UpdateRecentFiles();
    placeWindow();
}

FrmMain::~FrmMain() = default;

// --- Start-up ------------------------------------------------------------------------------

void FrmMain::readSettings() {
    initialFolder_ = ReadInstallPath() + QDir::separator();
    programFolder = QCoreApplication::applicationDirPath();
}

void FrmMain::setCredits() {
    appname = QStringLiteral("Tessilor");
    comments = QStringLiteral(
                   "Tessilor was written by the Vintrope team. Currently, this pre-realease "
                   "version will only allow modification of the attributes. It does not yet offer "
                   "all the features you would expect of The Vintrope's full archive editor.") +
               QStringLiteral("\r\nCheck out The Vintrope For more exciting tools!");
}

void FrmMain::createControls() {
    auto* surface = new QWidget(this);
    surface->setFixedSize(kClientSize);
    setCentralWidget(surface);
    surface->installEventFilter(this);
    surface_ = surface;

    Label1 = new ElidingLabel(QStringLiteral("Current IFF File Opened: "), surface);
    Label1->setGeometry(8, 0, 513, 17);
    Label1->setAutoFillBackground(true);
    QPalette lightYellow = Label1->palette();
    lightYellow.setColor(QPalette::Window, QColor(255, 255, 128));
    lightYellow.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(lightYellow);

    Label4 = MakeLabel(QStringLiteral("Number of Objects: "), surface, {8, 24, 169, 25});
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    List1 = new QListWidget(surface);
    List1->setGeometry(8, 40, 217, 303);
    List1->setSortingEnabled(false);
    List1->viewport()->installEventFilter(this);
    List1->installEventFilter(this); // the Menu key and Shift+F10
    connect(List1, &QListWidget::currentRowChanged, this, [this] { ShowSelectedObject(); });

    Picture1 = new QLabel(surface);
    Picture1->setGeometry(232, 40, 57, 49);
    Picture1->installEventFilter(this);

    Label6 = MakeLabel(QStringLiteral("Price:"), surface, {232, 96, 57, 17});
    txtPrice = MakeReadOnlyBox(surface, {232, 112, 49, 19});

    Frame2 = new QGroupBox(QStringLiteral("Buy Mode:"), surface);
    Frame2->setGeometry(328, 32, 193, 65);
    Label2 = MakeLabel(QStringLiteral("Room:"), Frame2, {8, 16, 49, 17});
    Text1 = MakeReadOnlyBox(Frame2, {48, 16, 137, 19});
    Label3 = MakeLabel(QStringLiteral("Type:"), Frame2, {8, 40, 49, 17});
    Text2 = MakeReadOnlyBox(Frame2, {48, 40, 137, 19});

    Frame1 = new QGroupBox(QStringLiteral("Description:"), surface);
    Frame1->setGeometry(232, 136, 289, 209);
    OBJDesc = MakeLabel(QString(), Frame1, {8, 24, 273, 177});
    OBJDesc->setWordWrap(true);
    OBJDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    OBJDesc->installEventFilter(this);

    Picture2 = ProhibitionSign();
}

void FrmMain::createMenus() {
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    OpnMnu = mnuFile->addAction(QStringLiteral("Open IFF"), this, &FrmMain::OpenArchive);
    OpnMnu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    SavCopyMnu = mnuFile->addAction(QStringLiteral("Save a Copy with New GUIDs..."), this,
                                    &FrmMain::saveCopyWithNewGuids);
    SavMnu = mnuFile->addAction(QStringLiteral("Save IFF"));
    SavAsMnu = mnuFile->addAction(QStringLiteral("Save IFF As..."));
    SavMnu->setVisible(false);
    SavAsMnu->setVisible(false);
    recentSeparator = mnuFile->addSeparator();
    for (std::size_t i = 0; i < RecentMnu.size(); ++i) {
        const int position = static_cast<int>(i);
        RecentMnu[i] =
            mnuFile->addAction(QString(), this, [this, position] { openRecentFile(position); });
    }
    mnuFile->addSeparator();
    mnuexit = mnuFile->addAction(QStringLiteral("Exit"), this, &QWidget::close);
    mnuexit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    MnuHlp = menuBar()->addMenu(QStringLiteral("&Help"));
    AboutMnu = MnuHlp->addAction(QStringLiteral("About"), this, &FrmMain::showAbout);
}

void FrmMain::createEditMenu() {
    // Not on the menu bar: the EDIT menu is only ever shown as a pop-up.
    mnuEdit = new QMenu(QStringLiteral("EDIT"), this);
    PalEdit = mnuEdit->addAction(QStringLiteral("Edit Palettes"), this, &FrmMain::editPalettes);
    ScoreEdit =
        mnuEdit->addAction(QStringLiteral("Edit Attributes"), this, &FrmMain::editAttributes);
    CtssEdit =
        mnuEdit->addAction(QStringLiteral("Edit Description"), this, &FrmMain::editDescription);
    OBJFEdit = mnuEdit->addAction(QStringLiteral("Edit OBJF"));
    spr2edit = mnuEdit->addAction(QStringLiteral("Edit Sprites"));
    dgrpedit =
        mnuEdit->addAction(QStringLiteral("Edit DrawGroups"), this, &FrmMain::editDrawGroups);
    stredit = mnuEdit->addAction(QStringLiteral("Edit Strings"), this, &FrmMain::editStrings);
    bhavedit = mnuEdit->addAction(QStringLiteral("Edit BHAV"), this, &FrmMain::editBhav);
    bconedit = mnuEdit->addAction(QStringLiteral("Edit BCON"));
    bmpedit = mnuEdit->addAction(QStringLiteral("Edit Thumbnails"), this, &FrmMain::editThumbnails);
    menuEdit = mnuEdit->addAction(QStringLiteral("Menu Dialog Editor"), this, &FrmMain::editMenus);
}

void FrmMain::placeWindow() {
    setWindowTitle(QStringLiteral("Tessilor"));
    // Fixed single border, no minimize or maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(ProgramIcon());
    setFixedSize(kClientSize.width(), kClientSize.height() + menuBar()->sizeHint().height());
    FitToScreen(*this);
    if (const QScreen* display = screen())
        move(display->availableGeometry().center() - rect().center());
    setAcceptDrops(true);
}

// --- The EDIT pop-up -----------------------------------------------------------------------

void FrmMain::UpdateEditItems() {
    // OBJF, sprites and BCON have no window: their items are never offered.
    for (QAction* never : {OBJFEdit, spr2edit, bconedit})
        never->setVisible(false);
    // The resource windows are offered only in the edition started with --all-editors.
    for (QAction* resource : {PalEdit, CtssEdit, dgrpedit, stredit, bhavedit, menuEdit})
        resource->setVisible(allEditors);
    ScoreEdit->setVisible(true);
    bmpedit->setVisible(catalog.bmp.listed);
}

void FrmMain::PopupEditMenu(const QPoint& globalPosition) {
    UpdateEditItems();
    mnuEdit->popup(globalPosition);
}

void FrmMain::PopupEditMenuAtSelection() {
    QPoint place(0, 0);
    if (const QListWidgetItem* selected = List1->currentItem())
        place = List1->visualItemRect(selected).bottomLeft();
    PopupEditMenu(List1->viewport()->mapToGlobal(place));
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == List1 && type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Menu ||
            (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            PopupEditMenuAtSelection();
            return true;
        }
    }
    if (watched == List1 && type == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        PopupEditMenuAtSelection();
        return true;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QMainWindow::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);

    if (watched == surface_) {
        // Only the window's own surface: presses on a control that the control ignores reach
        // the surface too, and are not the surface's.
        if (surface_->childAt(mouse->position().toPoint()) != nullptr)
            return false;
        if (type == QEvent::MouseButtonPress) {
            UpdateEditItems();
            if (mouse->button() == Qt::RightButton && catalog.objd.count > 0)
                PopupEditMenu(mouse->globalPosition().toPoint());
        } else if (type == QEvent::MouseButtonRelease) {
            PopupEditMenu(mouse->globalPosition().toPoint());
        }
        return false;
    }
    if (watched == List1->viewport()) {
        // A right press selects the row under the pointer, so that the pop-up that comes on
        // release acts on the row the user pointed at.
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
            const QListWidgetItem* pointed = List1->itemAt(mouse->position().toPoint());
            if (pointed != nullptr && List1->row(pointed) != List1->currentRow())
                SelectRow(List1->row(pointed));
            return true;
        }
        if (type == QEvent::MouseButtonRelease)
            PopupEditMenu(mouse->globalPosition().toPoint());
        return false;
    }
    if (watched == OBJDesc && type == QEvent::MouseButtonRelease) {
        PopupEditMenu(mouse->globalPosition().toPoint());
        return true;
    }
    if (watched == Picture1 && type == QEvent::MouseButtonDblClick) {
        openLargeImageView();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Opening an archive --------------------------------------------------------------------

std::string FrmMain::ArchivePath() const {
    return archivePath_;
}

void FrmMain::OpenArchive() {
    CommonDialog1.filter = QStringLiteral("Kelmies Object Files (*.IFF)|*.iff|All Files (*.*)|*.*");
    CommonDialog1.fileName.clear();
    CommonDialog1.initialFolder = initialFolder_;
    if (!CommonDialog1.ShowOpen(this))
        return; // cancelled: nothing changes
    OpenArchiveFile(CommonDialog1.fileName);
}

void FrmMain::OpenArchiveFile(const QString& path) {
    OpenArchiveAt(SystemFileName(QFileInfo(path).absoluteFilePath()));
}

void FrmMain::OpenArchiveAt(const std::string& systemPath) {
    // Made absolute by its bytes: a name the system's encoding does not take stays whole.
    std::error_code ignored;
    const std::filesystem::path absolute =
        std::filesystem::absolute(PathFromUtf8(systemPath), ignored);
    archivePath_ = absolute.empty() ? systemPath : Utf8FromPath(absolute.lexically_normal());
    archiveBackedUp = false;
    iffname = QDir::toNativeSeparators(ShownFileName(archivePath_));
    projname = ShownFileName(Utf8FromPath(PathFromUtf8(archivePath_).filename()));

    const Result<ScanOutcome> scanned = ScanArchive(ArchivePath(), catalog);
    if (!scanned) {
        // The file could not be opened: like a failed header check, the list keeps its rows.
        ShowMessage(this, QString::fromStdString(
                              DescribeFailure(scanned.failure(), iffname.toStdString())));
        // A recent archive that is gone leaves the list.
        forgetRecentFile(ShownFileName(archivePath_));
    } else {
        const ScanOutcome outcome = scanned.value();
        if (outcome != ScanOutcome::NotAnArchive) {
            List1->clear();
            rows.clear();
        }
        if (const std::optional<ScanMessage> message = MessageFor(outcome))
            ShowMessage(this, QString::fromStdString(message->text),
                        QString::fromStdString(message->title));
        if (outcome == ScanOutcome::Scanned && catalog.objd.listed)
            Label4->setText(QStringLiteral("Number of Objects: ") +
                            QString::number(catalog.objd.count));
        if (outcome == ScanOutcome::Scanned)
            rememberRecentFile(ShownFileName(archivePath_));
    }

    Label1->setText(QStringLiteral("Current IFF File Opened: ") + iffname);
    Label1->setToolTip(iffname);
    ListObjects(0);
}

void FrmMain::ListObjects(int row) {
    ImageList1.clear();
    ImageList1 = ExtractThumbnails(ArchivePath(), catalog);
    for (const ObjectRow& object : MatchObjectRows(catalog)) {
        auto* item = new QListWidgetItem(ArchiveText(object.text), List1);
        item->setData(Qt::UserRole, object.ctssIndex);
        rows.push_back(object);
    }
    if (List1->count() > 0)
        SelectRow(row >= 0 && row < List1->count() ? row : 0);
}

// --- Writes to the open archive ------------------------------------------------------------

Status FrmMain::BackUpOnce() {
    if (archiveBackedUp)
        return Success();
    if (const Status made = MakeBackup(ArchivePath()); !made)
        return made;
    archiveBackedUp = true;
    return Success();
}

void FrmMain::RefreshAfterWrite() {
    const int selected = List1->currentRow();
    const Result<ScanOutcome> scanned = ScanArchive(ArchivePath(), catalog);
    if (!scanned)
        ShowMessage(this, QString::fromStdString(
                              DescribeFailure(scanned.failure(), iffname.toStdString())));
    // A new thumbnail changes a picture, and any rewrite moves where the pictures are read.
    List1->clear();
    rows.clear();
    ListObjects(selected);
    if (descriptionEditor)
        descriptionEditor->Reload();
    if (stringsEditor)
        stringsEditor->Reload();
    if (menuEditor)
        menuEditor->Reload();
    if (bhavEditor)
        bhavEditor->Reload();
    if (drawGroupsEditor)
        drawGroupsEditor->Reload();
    if (palFrm)
        palFrm->Reload();
    if (scoreFrm)
        scoreFrm->Reload();
}

// --- The selected object -------------------------------------------------------------------

void FrmMain::SelectRow(int row) {
    {
        const QSignalBlocker quiet(List1);
        List1->setCurrentRow(row);
    }
    ShowSelectedObject();
}

void FrmMain::ShowSelectedObject() {
    const int row = List1->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
        return;
    itemnum = static_cast<qint16>(row);
    const int ctssIndex = List1->item(row)->data(Qt::UserRole).toInt();

    // One open serves every read of the selection. A row left from an earlier archive after a
    // failed header check names nothing of the (empty) catalog: nothing is opened for it.
    std::optional<ArchiveFile> archive;
    if (catalog.objd.entry(itemnum) != nullptr || catalog.ctss.entry(ctssIndex) != nullptr) {
        Result<ArchiveFile> opened = ArchiveFile::Open(ArchivePath());
        if (opened)
            archive.emplace(std::move(opened.value()));
        else
            ShowMessage(this, QString::fromStdString(
                                  DescribeFailure(opened.failure(), iffname.toStdString())));
    }
    showObjectValues(archive ? &*archive : nullptr);
    showDescription(ctssIndex, archive ? &*archive : nullptr);
    showThumbnail(rows[static_cast<std::size_t>(row)].bmpIndex, archive ? &*archive : nullptr);
}

void FrmMain::showObjectValues(ArchiveFile* archive) {
    if (archive == nullptr || catalog.objd.entry(itemnum) == nullptr) {
        txtPrice->clear();
        Text1->clear();
        Text2->clear();
        return;
    }
    ObjectDefinition selected;
    Status read =
        ReadObjectDefinition(*archive, catalog, itemnum, FieldGroup::Value, selected, buyModeNames);
    if (read)
        read = ReadObjectDefinition(*archive, catalog, itemnum, FieldGroup::BuyMode, selected,
                                    buyModeNames);
    if (!read) {
        txtPrice->clear();
        Text1->clear();
        Text2->clear();
        ShowMessage(this,
                    QString::fromStdString(DescribeFailure(read.failure(), iffname.toStdString())));
        return;
    }
    txtPrice->setText(QString::number(selected.price));
    Text1->setText(ArchiveText(buyModeNames.roomName));
    Text2->setText(ArchiveText(buyModeNames.typeName));
}

void FrmMain::showDescription(int ctssIndex, ArchiveFile* archive) {
    CatalogDescription description = NoDescription();
    if (archive != nullptr && catalog.ctss.entry(ctssIndex) != nullptr) {
        Result<CatalogDescription> read = ReadCatalogDescription(*archive, catalog, ctssIndex);
        if (read)
            description = std::move(read.value());
        else
            ShowMessage(this, QString::fromStdString(
                                  DescribeFailure(read.failure(), iffname.toStdString())));
    }
    Frame1->setTitle(QStringLiteral("Description: ") + ArchiveText(description.catalogName));
    OBJDesc->setText(ArchiveText(description.description));
}

void FrmMain::showThumbnail(int bmpIndex, ArchiveFile* archive) {
    QPixmap picture = Picture2;
    // The position rule may name a position the image list does not have (rows left from an
    // earlier archive); a picture that did not load is shown as no thumbnail.
    if (const std::optional<int> position = ThumbnailPosition(bmpIndex, ImageList1.count())) {
        const QPixmap thumbnail = ImageList1.picture(*position, archive);
        if (!thumbnail.isNull())
            picture = thumbnail;
    }
    Picture1->setPixmap(picture);
    Picture1->resize(picture.size()); // the picture box resizes itself to its picture
}

// --- Other windows -------------------------------------------------------------------------

void FrmMain::editAttributes() {
    if (catalog.objd.count <= 0)
        return;
    OpenForm(scoreFrm);
    if (List1->currentRow() >= 0)
        SelectRow(List1->currentRow());
}

void FrmMain::editThumbnails() {
    OpenForm(bmpFrm);
}

void FrmMain::editPalettes() {
    if (catalog.palt.count <= 0)
        return;
    OpenForm(palFrm);
}

void FrmMain::editDescription() {
    if (catalog.ctss.count <= 0)
        return;
    OpenForm(descriptionEditor);
}

void FrmMain::editDrawGroups() {
    if (catalog.dgrp.count <= 0)
        return;
    OpenForm(drawGroupsEditor);
}

void FrmMain::editStrings() {
    // Opens even without a STR# chunk: the window then has no table to choose.
    OpenForm(stringsEditor);
}

void FrmMain::editBhav() {
    if (catalog.bhav.count <= 0)
        return;
    OpenForm(bhavEditor);
}

void FrmMain::editMenus() {
    OpenForm(menuEditor);
}

void FrmMain::openLargeImageView() {
    if (List1->count() > 0)
        OpenForm(zoom);
}

void FrmMain::showAbout() {
    // Created anew each time; it disables this window until it closes.
    auto* box = new about(*this);
    box->show();
}

// --- Recent files ----------------------------------------------------------------------------

void FrmMain::rememberRecentFile(const QString& path) {
    WriteRecentFiles(WithRecentFile(ReadRecentFiles(), path));
    UpdateRecentFiles();
}

void FrmMain::forgetRecentFile(const QString& path) {
    QStringList paths = ReadRecentFiles();
    if (paths.removeAll(path) == 0)
        return;
    WriteRecentFiles(paths);
    UpdateRecentFiles();
}

void FrmMain::UpdateRecentFiles() {
    const QStringList paths = ReadRecentFiles();
    for (std::size_t i = 0; i < RecentMnu.size(); ++i) {
        QAction* item = RecentMnu[i];
        const bool shown = static_cast<qsizetype>(i) < paths.size();
        item->setVisible(shown);
        if (!shown)
            continue;
        // "&1 /path/to/archive.iff": the number is the item's mnemonic; an ampersand of the path
        // is shown as one.
        QString shownPath = QDir::toNativeSeparators(paths[static_cast<qsizetype>(i)]);
        if (shownPath.size() > 60)
            shownPath = shownPath.left(20) + QStringLiteral("...") + shownPath.right(37);
        item->setText(QStringLiteral("&%1 ").arg(i + 1) +
                      shownPath.replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setData(paths[static_cast<qsizetype>(i)]);
    }
    recentSeparator->setVisible(!paths.isEmpty());
}

void FrmMain::openRecentFile(int position) {
    const QString path = RecentMnu[static_cast<std::size_t>(position)]->data().toString();
    if (!path.isEmpty())
        OpenArchiveFile(path);
}

// --- Dropping a file, ending -----------------------------------------------------------------

void FrmMain::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.front().isLocalFile())
        event->acceptProposedAction();
}

void FrmMain::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    OpenArchiveAt(SystemFileName(urls.front()));
}

void FrmMain::closeEvent(QCloseEvent* event) {
    // No file is held open between actions; the program ends at once, with every window.
    event->accept();
    QCoreApplication::quit();
}

} // namespace tessilor
