/*
 * Lists the objects of every archive under a chosen folder. A worker thread reads the archives one
 * by one and posts its rows to the window in batches; the catalog model collects them, and a
 * filter proxy narrows them by search text, room, type, price range, GUID conflicts and
 * unreadability before the table shows them. Each reading has its own stop flag and generation
 * number, so a new ReadFolder first joins the old thread and then ignores anything that thread
 * still has queued. Refresh rereads only archives whose size or modification time changed. The row
 * actions map filtered rows back to model rows before they act on an archive.
 */
#include "app/downloads_browser.h"

#include "app/archive_document.h"
#include "app/archive_text.h"
#include "app/background_work.h"
#include "app/file_names.h"
#include "app/message_box.h"
#include "app/save_copy.h"
#include "app/screen_fit.h"
#include "app/settings_store.h"
#include "objects/guid_clone.h"
#include "objects/object_definition.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <unordered_set>

namespace tessilor {

namespace {

// A thread that runs one function: QThread::create needs std::future, which not every toolchain of
// the Windows build offers.
class FunctionThread : public QThread {
  public:
    explicit FunctionThread(std::function<void()> work) : work_(std::move(work)) {}

  protected:
    // Runs on the new thread once start() is called. The window waits for this to return before it
    // destroys the thread object.
    void run() override { work_(); }

  private:
    std::function<void()> work_;
};

// Keys in the user settings: geometry and columns are written on close, and the drawn-objects
// choice each time it is toggled.
const QString kGeometryKey = QStringLiteral("DownloadsBrowser/Geometry");
const QString kColumnsKey = QStringLiteral("DownloadsBrowser/Columns");
const QString kDrawnObjectsKey = QStringLiteral("DownloadsBrowser/DrawnObjects");

QString Count(qsizetype n) {
    // Groups digits by the user's locale, so 12345 may show as "12,345".
    return QLocale().toString(n);
}

// Windows and macOS always have a trash; elsewhere it is the desktop's trash folder under the
// user's data folder, which needs a home to live in.
bool TrashAvailable() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    return !QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).isEmpty();
#endif
}

// A row for each path the walk could not use, with the reason.
std::vector<ArchiveRows> UnusableRows(const std::vector<UnusablePath>& paths) {
    std::vector<ArchiveRows> rows;
    for (const UnusablePath& path : paths) {
        rows.emplace_back();
        // Each such row carries only the reason and no objects.
        rows.back().unreadable = UnusableArchive(path);
    }
    return rows;
}

// Makes the desktop's trash folder where it is missing, as the desktop itself would, and says
// whether there is one. Without it, Qt 6.4 moves the file into folders "files" and "info" of the
// working folder instead, and calls that a success.
bool TrashReady() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return false;
    const QString trash = data + QStringLiteral("/Trash");
    // mkpath also makes missing parents. The folder is limited to its owner. The answer rests on
    // the final check, so a failed mkpath gives false, while a folder that appeared meanwhile
    // still counts.
    if (!QFileInfo(trash).isDir() && QDir().mkpath(trash))
        QFile::setPermissions(trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFileInfo(trash).isDir();
#endif
}

// The status line: cut to its width with an ellipsis, the whole text in its tooltip, so that a
// long text never widens the window nor is cut off unseen.
class ElidedLabel : public QLabel {
  public:
    using QLabel::QLabel;

    void setWholeText(const QString& text) {
        // The tooltip always holds the whole text, whatever part of it fits.
        whole_ = text;
        setToolTip(text);
        elide();
    }
    const QString& wholeText() const { return whole_; }
    // A width hint of zero keeps a long text from widening the window; the height is the label's
    // own.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

  private:
    void elide() {
        // The width is clamped at zero, so a label with no contents room shows nothing instead of
        // passing a negative width.
        setText(
            fontMetrics().elidedText(whole_, Qt::ElideRight, std::max(0, contentsRect().width())));
    }
    QString whole_;
};

} // namespace

DownloadsBrowser::DownloadsBrowser(std::function<void(const std::string&, int)> openObject,
                                   QWidget* parent)
    : QMainWindow(parent), openObject_(std::move(openObject)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Downloads - Tessilor"));
    // The filter must wrap the model before the table is given the filter.
    filter_.setSourceModel(&model_);

    auto* surface = new QWidget(this);
    search = new QLineEdit(surface);
    search->setPlaceholderText(
        QStringLiteral("Search names, catalog names, descriptions, files, GUIDs"));
    search->setClearButtonEnabled(true);
    rooms = new QComboBox(surface);
    rooms->addItem(QStringLiteral("Every room"), QString());
    // Entry 0 of the name list is not offered; each name offered is both the item's text and its
    // data. The first item's data is an empty string.
    for (std::size_t i = 1; i < kRoomNames.size(); ++i)
        rooms->addItem(QString::fromLatin1(kRoomNames[i]), QString::fromLatin1(kRoomNames[i]));
    types = new QComboBox(surface);
    types->addItem(QStringLiteral("Every type"), QString());
    for (std::size_t i = 1; i < kTypeNames.size(); ++i)
        types->addItem(QString::fromLatin1(kTypeNames[i]), QString::fromLatin1(kTypeNames[i]));
    onlyConflicts = new QCheckBox(QStringLiteral("Only GUID &conflicts"), surface);
    onlyUnreadable = new QCheckBox(QStringLiteral("Only &unreadable archives"), surface);
    // A price is a 16-bit word; an empty box does not bound.
    const auto priceBox = [surface](const QString& placeholder) {
        auto* box = new QLineEdit(surface);
        box->setPlaceholderText(placeholder);
        // The validator takes only values a signed 16-bit price can hold, -32768 to 32767.
        box->setValidator(new QIntValidator(-32768, 32767, box));
        box->setClearButtonEnabled(true);
        // Wide enough for the placeholder plus 40 pixels for the clear button and margins.
        box->setMaximumWidth(box->fontMetrics().horizontalAdvance(placeholder) + 40);
        return box;
    };
    lowestPrice = priceBox(QStringLiteral("lowest"));
    highestPrice = priceBox(QStringLiteral("highest"));
    auto* priceLabel = new QLabel(QStringLiteral("&Price:"), surface);
    priceLabel->setBuddy(lowestPrice);

    table = new QTableView(surface);
    table->setModel(&filter_);
    table->setSortingEnabled(true);
    // Sorting is set before any rows arrive, so every batch appended lands in name order.
    table->sortByColumn(CatalogModel::Name, Qt::AscendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setIconSize(QSize(32, 32));
    // Rows of 36 pixels hold the 32-pixel icons with a little room.
    table->verticalHeader()->setDefaultSectionSize(36);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // Right-clicks come as customContextMenuRequested, which is connected to showRowMenu below.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setWordWrap(false);
    // Tab goes on to the next control, as everywhere else; the arrow keys move among the cells.
    table->setTabKeyNavigation(false);

    auto* filters = new QHBoxLayout;
    filters->addWidget(search, 1);
    filters->addWidget(rooms);
    filters->addWidget(types);
    filters->addWidget(priceLabel);
    filters->addWidget(lowestPrice);
    filters->addWidget(new QLabel(QStringLiteral("to"), surface));
    filters->addWidget(highestPrice);
    filters->addWidget(onlyConflicts);
    filters->addWidget(onlyUnreadable);
    auto* layout = new QVBoxLayout(surface);
    layout->addLayout(filters);
    layout->addWidget(table, 1);
    setCentralWidget(surface);

    counts = new ElidedLabel(this);
    // Ignored horizontally: the label takes whatever width the status bar gives it.
    counts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progress = new QProgressBar(this);
    progress->setTextVisible(true);
    // The progress bar and Cancel stay hidden until ReadFolder shows them.
    progress->hide();
    cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->hide();
    statusBar()->addWidget(counts, 1);
    statusBar()->addPermanentWidget(progress);
    statusBar()->addPermanentWidget(cancel);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    drawnObjects = view->addAction(QStringLiteral("&Drawn Objects"));
    drawnObjects->setCheckable(true);
    drawnObjects->setToolTip(
        QStringLiteral("Show each object drawn from its sprites, as the game draws it, instead "
                       "of its catalog thumbnail"));
    drawnObjects->setChecked(ReadUserSetting(kDrawnObjectsKey).toBool());
    // The model learns the saved choice before any rows arrive.
    model_.setDrawnObjects(drawnObjects->isChecked());
    connect(drawnObjects, &QAction::toggled, this, [this](bool drawn) {
        model_.setDrawnObjects(drawn);
        WriteUserSetting(kDrawnObjectsKey, drawn);
    });

    rowMenu = new QMenu(this);
    rowMenu->addAction(QStringLiteral("&Open"), this, &DownloadsBrowser::openSelected);
    rowMenu->addAction(QStringLiteral("Open Containing &Folder"), this,
                       &DownloadsBrowser::openContainingFolder);
    rowMenu->addAction(QStringLiteral("&Copy Path"), this, &DownloadsBrowser::copyPath);
    rowMenu->addAction(QStringLiteral("Select Objects with This &GUID"), this,
                       &DownloadsBrowser::selectSameGuid);
    rowMenu->addSeparator();
    rowMenu->addAction(QStringLiteral("Give a New G&UID..."), this, &DownloadsBrowser::giveNewGuid);
    rowMenu->addAction(QStringLiteral("Save a Copy with &New GUIDs..."), this,
                       &DownloadsBrowser::saveCopyWithNewGuids);
    rowMenu->addSeparator();
    QAction* trash = rowMenu->addAction(QStringLiteral("Move to &Trash..."), this,
                                        &DownloadsBrowser::moveToTrash);
    // The name lets showRowMenu find this action to enable or disable it.
    trash->setObjectName(QStringLiteral("moveToTrash"));

    connect(search, &QLineEdit::textChanged, &filter_, &CatalogFilter::setSearch);
    // Either box's change sends both bounds again. Empty or non-numeric text gives no bound: toInt
    // reports failure, and the bound becomes nullopt.
    const auto priceRange = [this] {
        const auto bound = [](const QLineEdit* box) -> std::optional<int> {
            bool whole = false;
            const int value = box->text().toInt(&whole);
            return whole ? std::optional<int>(value) : std::nullopt;
        };
        filter_.setPriceRange(bound(lowestPrice), bound(highestPrice));
    };
    connect(lowestPrice, &QLineEdit::textChanged, this, priceRange);
    connect(highestPrice, &QLineEdit::textChanged, this, priceRange);
    connect(rooms, &QComboBox::currentIndexChanged, this,
            [this] { filter_.setRoom(rooms->currentData().toString()); });
    connect(types, &QComboBox::currentIndexChanged, this,
            [this] { filter_.setType(types->currentData().toString()); });
    connect(onlyConflicts, &QCheckBox::toggled, &filter_, &CatalogFilter::setOnlyConflicts);
    connect(onlyUnreadable, &QCheckBox::toggled, &filter_, &CatalogFilter::setOnlyUnreadable);
    // Activation depends on the platform (Enter, or a click or double-click); it opens the
    // acted-on row.
    connect(table, &QTableView::activated, this, &DownloadsBrowser::openSelected);
    connect(table, &QWidget::customContextMenuRequested, this, &DownloadsBrowser::showRowMenu);
    connect(cancel, &QPushButton::clicked, this, &DownloadsBrowser::Cancel);
    // The tooltip of a message goes with it; the counts keep their own.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
        if (message.isEmpty())
            statusBar()->setToolTip(QString());
    });
    // The counts follow every change to the filtered rows: appended batches, a reset, or a new
    // sort or filter.
    connect(&filter_, &QAbstractItemModel::rowsInserted, this, &DownloadsBrowser::updateCounts);
    connect(&filter_, &QAbstractItemModel::rowsRemoved, this, &DownloadsBrowser::updateCounts);
    connect(&filter_, &QAbstractItemModel::modelReset, this, &DownloadsBrowser::updateCounts);
    connect(&filter_, &QAbstractItemModel::layoutChanged, this, &DownloadsBrowser::updateCounts);
    // The Menu key and Shift+F10, as key presses or as the context menu the system makes of them.
    table->installEventFilter(this);
    auto* refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, &DownloadsBrowser::Refresh);
    // Escape and Ctrl+W close the window, as they close the program's other windows.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, search, [this] {
        search->setFocus();
        search->selectAll();
    });

    PlaceAsLeft(*this, kGeometryKey, QSize(1000, 640));
    // Saved column widths and order are restored only when some were saved.
    if (const QByteArray columns = ReadUserSetting(kColumnsKey).toByteArray(); !columns.isEmpty())
        table->horizontalHeader()->restoreState(columns);
    updateCounts();
}

DownloadsBrowser::~DownloadsBrowser() {
    // Joins the reading thread before the window goes, so the thread never posts to a destroyed
    // window.
    stopReading();
}

void DownloadsBrowser::closeEvent(QCloseEvent* event) {
    // Saved before stopReading, which may wait for the thread to finish its current archive.
    WriteUserSetting(kGeometryKey, saveGeometry());
    WriteUserSetting(kColumnsKey, table->horizontalHeader()->saveState());
    stopReading();
    QMainWindow::closeEvent(event);
}

bool DownloadsBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table) {
        bool menuKey = false;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Shift+F10 counts only with Shift alone; any other modifier lets the key through.
            menuKey = key->key() == Qt::Key_Menu ||
                      (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
        } else if (event->type() == QEvent::ContextMenu) {
            menuKey =
                static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
        }
        if (menuKey) {
            showRowMenuForFocusedRow();
            // Taken here so the table does not handle the key or menu event itself.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Reading --------------------------------------------------------------------------------

void DownloadsBrowser::stopReading() {
    // Nothing to do when no reading is under way.
    if (!reader_)
        return;
    // The thread checks this flag only between archives, so the wait lasts at most until the
    // archive being read is done.
    stop_->store(true);
    reader_->wait();
    reader_.reset();
}

void DownloadsBrowser::Cancel() {
    // Batches already posted before the stop are still appended; only a later reading's new
    // generation would drop them.
    stopReading();
    finishReading();
}

void DownloadsBrowser::finishReading() {
    progress->hide();
    cancel->hide();
    updateCounts();
    // Emitted after the counts are set, both after a Cancel and when a reading ends by itself.
    emit readingFinished();
}

void DownloadsBrowser::ReadFolder(const QString& folder) {
    // Only one reading thread may exist: the old one is stopped and joined before anything else
    // changes.
    stopReading();
    folder_ = QDir::toNativeSeparators(QDir(folder).absolutePath());
    setWindowTitle(folder_ + QStringLiteral(" - Downloads - Tessilor"));
    model_.clear();
    model_.setFolder(folder_);
    // A range of 0 to 0 shows a busy bar until the thread reports how many archives there are.
    progress->setRange(0, 0);
    progress->setFormat(QStringLiteral("Looking for archives..."));
    progress->show();
    cancel->show();

    // A fresh flag for each reading, so stopping this one never touches a flag an older thread
    // holds.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    // Every queued call compares its generation with generation_; a call from an older reading
    // then does nothing.
    const int generation = ++generation_;
    const std::string root = SystemFileName(folder_);
    // The thread touches nothing of the window: it hands each batch over as a queued call, which
    // is dropped if the window has gone; the window joins the thread before it goes.
    reader_ = std::make_unique<FunctionThread>([this, root, stop = stop_, generation] {
        FolderCatalogReader reader({root});
        const std::size_t total = reader.archiveCount();
        // What the walk could not use (a link to nothing, a pipe named like an archive) is listed
        // with its reason, as `catalog` lists it.
        std::vector<ArchiveRows> unusable = UnusableRows(reader.unusablePaths());
        QMetaObject::invokeMethod(
            this,
            [this, total, generation] {
                if (generation != generation_)
                    return;
                // QProgressBar takes an int, so a total above INT32_MAX is clamped to it.
                progress->setRange(0, static_cast<int>(std::min<std::size_t>(total, INT32_MAX)));
            },
            Qt::QueuedConnection);
        // The unusable paths ride along with the first batch sent.
        std::vector<ArchiveRows> batch = std::move(unusable);
        bool sentAny = false;
        auto last = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < total && !stop->load(); ++i) {
            batch.push_back(reader.read(i));
            const auto now = std::chrono::steady_clock::now();
            // The first rows go at once; then a batch every twentieth of a second: small enough for
            // the window to take in without a wait anyone would notice.
            if (i + 1 == total || now - last > std::chrono::milliseconds(50) || !sentAny) {
                sentAny = !batch.back().objects.empty() || sentAny;
                last = now;
                QMetaObject::invokeMethod(
                    this,
                    [this, rows = std::move(batch), done = i + 1, total, generation]() mutable {
                        if (generation != generation_)
                            return;
                        model_.append(std::move(rows));
                        progress->setValue(static_cast<int>(done));
                        progress->setFormat(QStringLiteral("%1 of %2 archives")
                                                .arg(Count(static_cast<qsizetype>(done)),
                                                     Count(static_cast<qsizetype>(total))));
                    },
                    Qt::QueuedConnection);
                // The moved-from vector is given a known empty state before it collects again.
                batch = {};
            }
        }
        // Rows gather here without being sent only when a stop ended the loop early; they are
        // delivered all the same.
        if (!batch.empty())
            QMetaObject::invokeMethod(
                this,
                [this, rows = std::move(batch), generation]() mutable {
                    if (generation == generation_)
                        model_.append(std::move(rows));
                },
                Qt::QueuedConnection);
        // Only a reading that ran to its end reports completion; a stopped one is finished by
        // whoever stopped it.
        if (!stop->load())
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    // After a Cancel the reading has already ended.
                    if (generation != generation_ || !reader_)
                        return;
                    // The thread is ending its function by now, so this wait is short; it must
                    // come before the thread object is destroyed.
                    reader_->wait();
                    reader_.reset();
                    finishReading();
                },
                Qt::QueuedConnection);
    });
    reader_->start();
}

void DownloadsBrowser::Refresh() {
    // Nothing is reread with no folder chosen, while the first reading runs, or while other
    // background work runs.
    if (folder_.isEmpty() || reading() || BackgroundWorkRunning())
        return;
    std::map<std::string, std::pair<std::uint64_t, std::int64_t>> shown;
    // Many rows of one archive collapse to one entry: its path with its size and modification time
    // as last read.
    for (int row = 0; row < model_.rowCount(); ++row) {
        if (const CatalogRow* object = model_.objectAt(row))
            shown[object->archive] = {object->fileSize, object->modified};
        else if (const UnreadableArchive* archive = model_.unreadableAt(row))
            shown[archive->path] = {archive->fileSize, archive->modified};
    }
    // Thousands of archives are looked at again: off the GUI thread, the window painting on.
    using ChangedArchives = std::map<std::string, ArchiveRows>;
    // The call returns only once the work is done, which lets the work hold `shown` by reference.
    ChangedArchives changed = RunInBackground<ChangedArchives>(
        this, QStringLiteral("Reading %1 again...").arg(QDir::toNativeSeparators(folder_)),
        [&shown, folder = SystemFileName(folder_)] {
            const FoundArchives found = FindArchives({folder});
            const std::set<std::string> now(found.archives.begin(), found.archives.end());
            ChangedArchives reread;
            // The files listed, by identity: a new name for one of them (a link, a second hard
            // link) adds nothing, as in the first reading.
            std::unordered_set<FileIdentity, FileIdentityHash> listed;
            // The identity is recorded for every path still listed, changed or not, before any new
            // path is checked against it.
            for (const auto& [path, stamp] : shown) {
                if (!now.contains(path)) {
                    reread[path] = {}; // gone: its rows leave
                    continue;
                }
                auto file = ArchiveFile::Open(path);
                if (file && file->identity())
                    listed.insert(*file->identity());
                // An unchanged size and time skip the archive; a file that cannot be opened is
                // read again.
                if (file && file->size() == stamp.first && file->modified() == stamp.second)
                    continue;
                reread[path] = ReadArchiveRows(path);
            }
            // An unusable path replaces whatever rows its path held.
            for (ArchiveRows& rows : UnusableRows(found.unreadable))
                reread[rows.unreadable->path] = std::move(rows);
            for (const std::string& path : found.archives) {
                if (shown.contains(path))
                    continue;
                ArchiveRows rows = ReadArchiveRows(path);
                // insert also records the identity, so of two new names for one file only the
                // first found is kept.
                if (rows.identity && !listed.insert(*rows.identity).second)
                    continue;
                reread[path] = std::move(rows);
            }
            return reread;
        });
    model_.replaceArchives(changed);
    updateCounts();
}

void DownloadsBrowser::updateCounts() {
    const auto counted = [](qsizetype n, const char* one, const char* many) {
        // Picks the singular for exactly one: 1 gives "1 row", 0 and 2 give "0 rows" and "2 rows".
        return Count(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
    };
    // counts was created as an ElidedLabel, so the cast holds.
    static_cast<ElidedLabel*>(counts)->setWholeText(
        QStringLiteral("%1 shown; %2 and %3 in the folder")
            .arg(counted(filter_.rowCount(), "row", "rows"),
                 counted(model_.objectCount(), "object", "objects"),
                 counted(model_.unreadableCount(), "unreadable archive", "unreadable archives")));
}

void DownloadsBrowser::showStatus(const QString& text) {
    // In place of the counts for ten seconds, cut to the status line's width.
    const int room =
        std::max(0, statusBar()->width() - 2 * statusBar()->fontMetrics().averageCharWidth() -
                        (progress->isVisible() ? progress->width() : 0) -
                        (cancel->isVisible() ? cancel->width() : 0));
    statusBar()->showMessage(statusBar()->fontMetrics().elidedText(text, Qt::ElideRight, room),
                             10000);
    // The whole text stays reachable in the tooltip, which the messageChanged handler clears when
    // the message goes.
    statusBar()->setToolTip(text);
}

// --- Rows -------------------------------------------------------------------------------------

std::vector<int> DownloadsBrowser::selectedRows() const {
    std::vector<int> rows;
    // Selected rows are mapped back to model rows, since the model's row numbers are what objectAt
    // and archiveAt take.
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        rows.push_back(filter_.mapToSource(index).row());
    // With nothing selected, the focused row alone is used.
    if (rows.empty() && table->currentIndex().isValid())
        rows.push_back(filter_.mapToSource(table->currentIndex()).row());
    return rows;
}

int DownloadsBrowser::actedOnRow() const {
    const QModelIndex current = table->currentIndex();
    // The focused row wins when it is part of the selection; otherwise the first selected row, or
    // -1 when there is none.
    if (current.isValid() && table->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return filter_.mapToSource(current).row();
    const std::vector<int> rows = selectedRows();
    return rows.empty() ? -1 : rows.front();
}

void DownloadsBrowser::showRowMenu(const QPoint& at) {
    if (QAction* trash = rowMenu->findChild<QAction*>(QStringLiteral("moveToTrash")))
        trash->setEnabled(TrashAvailable());
    rowMenu->popup(table->viewport()->mapToGlobal(at));
}

void DownloadsBrowser::showRowMenuForFocusedRow() {
    // The menu acts on the row it stands beside: a selection elsewhere, perhaps scrolled out of
    // sight, gives way to the focused row, unless that row is part of it.
    const QModelIndex current = table->currentIndex();
    if (!current.isValid())
        return;
    if (!table->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        table->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    table->scrollTo(current);
    // The menu opens under the focused cell, as a right-click there would open it.
    showRowMenu(table->visualRect(current).bottomLeft());
}

void DownloadsBrowser::openSelected() {
    const int row = actedOnRow();
    if (row < 0)
        return;
    // An object opens at its own index; an unreadable archive opens at 0.
    if (const CatalogRow* object = model_.objectAt(row))
        openObject_(object->archive, object->objectIndex);
    else if (const UnreadableArchive* archive = model_.unreadableAt(row))
        openObject_(archive->path, 0); // the main window says why it cannot be read
}

void DownloadsBrowser::openContainingFolder() {
    const int row = actedOnRow();
    if (row < 0)
        return;
    const QString folder =
        QDir::toNativeSeparators(QFileInfo(model_.archiveAt(row)).absolutePath());
    const QString title = QStringLiteral("Open Containing Folder");
    // The folder may have gone since the list was read.
    if (!QFileInfo(folder).isDir()) {
        ShowMessage(this,
                    QStringLiteral("%1 could not be opened: it is no longer there. Press F5 to "
                                   "read the folder again.")
                        .arg(folder),
                    title);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        ShowMessage(this,
                    QStringLiteral("%1 could not be opened: the desktop has no program that "
                                   "shows folders.")
                        .arg(folder),
                    title);
}

void DownloadsBrowser::copyPath() {
    QStringList paths;
    for (const int row : selectedRows())
        paths << model_.archiveAt(row);
    // Several objects share one archive, so each path is copied once, one per line.
    paths.removeDuplicates();
    QApplication::clipboard()->setText(paths.join(QLatin1Char('\n')));
}

void DownloadsBrowser::selectSameGuid() {
    const CatalogRow* chosen = model_.objectAt(actedOnRow());
    if (chosen == nullptr || !chosen->guid)
        return;
    const std::string guid = *chosen->guid;
    QItemSelection selection;
    // Only rows the filter shows are searched, so hidden objects with the same GUID are not
    // selected.
    for (int row = 0; row < filter_.rowCount(); ++row) {
        const CatalogRow* object =
            model_.objectAt(filter_.mapToSource(filter_.index(row, 0)).row());
        // Comparing the optional with the string is true only when the object has a GUID and it is
        // equal.
        if (object != nullptr && object->guid == guid)
            selection.select(filter_.index(row, 0),
                             filter_.index(row, CatalogModel::ColumnCount - 1));
    }
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void DownloadsBrowser::rereadArchive(const std::string& path) {
    // One archive's rows are replaced by what a fresh read finds now.
    model_.replaceArchives({{path, ReadArchiveRows(path)}});
    updateCounts();
}

void DownloadsBrowser::giveNewGuid() {
    const CatalogRow* object = model_.objectAt(actedOnRow());
    if (object == nullptr || !object->guid)
        return;
    const QString title = QStringLiteral("Give a New GUID");
    const QString file = ShownFileName(object->archive);
    const QString name = ArchiveText(object->objectName);
    // One other holder reads "1 other object holds it"; none or several get their own phrasing.
    const QString others =
        object->sharers == 0 ? QStringLiteral("no other object holds it")
        : object->sharers == 1
            ? QStringLiteral("1 other object holds it")
            : QStringLiteral("%1 other objects hold it").arg(Count(object->sharers));
    if (AskQuestion(this,
                    QStringLiteral("Give %1 in %2 a new GUID? Its GUID is %3, and %4. The new "
                                   "GUID is written into the archive itself.")
                        .arg(name, file, QString::fromStdString(*object->guid), others),
                    QStringLiteral("Give New GUID"), QStringLiteral("Cancel"), title,
                    MessageAnswer::Cancel) != MessageAnswer::Ok)
        return;

    NewGuidRequest request;
    request.archive = object->archive;
    request.objectIndex = object->objectIndex;
    // The new GUID is chosen so that it does not already occur among the archives under the
    // browsed folder.
    request.uniqueIn = {SystemFileName(folder_)};
    // The archive's one document: FILE.bak is made once in this run, whichever window writes first.
    std::shared_ptr<ArchiveDocument> document = DocumentRegistry::Open(object->archive);
    // A backup is asked for only if this document has not made one yet in this run.
    request.backUp = !document->backedUp();
    // The size and time the list last read; the rewrite acts only on the archive as it was when
    // listed.
    request.asRead = ArchiveAsRead{object->fileSize, object->modified};
    // The folder search and the wait for another writer may take a while: the window paints on.
    const Result<NewGuidReport> given = document->WriteInBackground<Result<NewGuidReport>>(
        [&request] { return GiveNewGuid(request); });
    // A failed write is described with the shown file name and nothing in the list changes.
    if (!given) {
        ShowMessage(this,
                    QString::fromStdString(DescribeFailure(given.failure(), file.toStdString())),
                    title);
        return;
    }
    if (given->outcome != ScanOutcome::Scanned) {
        ShowMessage(this,
                    QStringLiteral("%1 is no longer an archive Tessilor lists objects of; nothing "
                                   "was written.")
                        .arg(file),
                    title);
        return;
    }
    // Holding the document keeps its backup state for later writes from this window; each is kept
    // once.
    document->NoteRewritten(given->backedUp);
    if (std::find(written_.begin(), written_.end(), document) == written_.end())
        written_.push_back(document);
    // The row takes the written file's size and time, so a later Refresh does not read the archive
    // again.
    model_.setGuid(request.archive, request.objectIndex, GuidHex(given->newGuid),
                   given->written.fileSize, given->written.modified);
    updateCounts();
    showStatus(QStringLiteral("%1 in %2 now holds the GUID %3 (it held %4).%5")
                   .arg(name, file, QString::fromStdString(GuidHex(given->newGuid)),
                        QString::fromStdString(GuidHex(given->oldGuid)),
                        given->backedUp
                            ? QStringLiteral(" The archive as it was is %1.bak.").arg(file)
                            : QString()));
}

void DownloadsBrowser::saveCopyWithNewGuids() {
    const CatalogRow* object = model_.objectAt(actedOnRow());
    if (object == nullptr)
        return;
    const std::string source = object->archive;
    const std::optional<SavedCopy> saved = SaveCopyWithNewGuids(
        this, saveDialog_, source, ShownFileName(source), {SystemFileName(folder_)});
    if (!saved)
        return;
    // A copy saved inside the folder joins the list; one saved elsewhere is not browsed.
    const QString relative = QDir(folder_).relativeFilePath(saved->shown);
    if (!relative.startsWith(QStringLiteral("..")) && !QDir::isAbsolutePath(relative))
        rereadArchive(saved->path);
    showStatus(QStringLiteral("%1 saved; %2 %3 a new GUID.")
                   .arg(saved->shown)
                   .arg(saved->objects)
                   .arg(saved->objects == 1 ? QStringLiteral("object got")
                                            : QStringLiteral("objects got")));
}

void DownloadsBrowser::moveToTrash() {
    const int row = actedOnRow();
    if (row < 0)
        return;
    // The question and the messages name the archive by this path.
    const QString path = model_.archiveAt(row);
    if (AskQuestion(this,
                    QStringLiteral("Move %1 to the trash? Every object it holds leaves the list.")
                        .arg(path),
                    QStringLiteral("Move to Trash"), QStringLiteral("Cancel"),
                    QStringLiteral("Move to Trash"), MessageAnswer::Cancel) != MessageAnswer::Ok)
        return;
    QFile file(path);
    // Never deleted outright: where the system has no trash, nothing happens but a message.
    if (!TrashReady()) {
        ShowMessage(this, QStringLiteral("%1 could not be moved to the trash: there is no trash "
                                         "folder, and none could be made. Nothing was deleted.")
                              .arg(path));
        return;
    }
    if (!file.moveToTrash()) {
        ShowMessage(this, QStringLiteral("%1 could not be moved to the trash: %2. Nothing was "
                                         "deleted.")
                              .arg(path, file.errorString()));
        return;
    }
    // Empty rows remove every row of the archive, as for a file gone in Refresh; the path is given
    // in the model's form.
    model_.replaceArchives({{SystemFileName(path), ArchiveRows{}}});
    updateCounts();
}

} // namespace tessilor
