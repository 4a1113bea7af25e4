/*
 * Shows one archive's objects in a tabbed main window. ReadViewedArchive opens the file once and
 * decodes its graphics, each catalog object's base graphic and every BHAV, OBJf, BCON, TRCN, TTAB,
 * TTAs, SLOT and FWAV chunk into one ViewedArchive snapshot, and every tab reads from that
 * snapshot. Reload rebuilds the snapshot and refills every tab. It runs on Refresh and on each of
 * the document's change signals, and each chooser or list keeps its row where that row still
 * exists. Behaviour navigation pushes (tree row, instruction) places onto history_ for Back.
 * Import Sprite rereads the chunk from the file, requires the file's stamp to equal the
 * snapshot's, and writes through the document's Rewrite.
 */
#include "viewers/object_viewer.h"

#include "app/archive_document.h"
#include "app/archive_text.h"
#include "app/file_names.h"
#include "app/message_box.h"
#include "app/screen_fit.h"
#include "app/settings_store.h"
#include "iff/archive_rewrite.h"
#include "iff/atomic_file.h"
#include "iff/format_layout.h"
#include "viewers/picture_file.h"
#include "viewers/png_file.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tessilor {

namespace {

// The window's geometry is stored under this key when the window closes, and PlaceAsLeft reads it
// when the window is built, so the window comes back at its last place and size.
const QString kGeometryKey = QStringLiteral("ObjectViewer/Geometry");
// Stored on a row's first cells. In the sprite list, column 0 holds the sprite's index in
// viewed_.graphics.sprites and column 1 the frame's index. In the function list it holds the tree
// ID that Enter opens.
constexpr int kRowRole = Qt::UserRole + 1; // a row's index in the list it was made from

// Zero-padded to `digits` and upper-cased: Hex(255, 4) gives "00FF" and Hex(10, 2) gives "0A". A
// value needing more digits keeps them all.
QString Hex(std::uint64_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString Utf(const std::string& text) {
    return QString::fromStdString(text);
}

// Gives "BHAV 4096" for a chunk with no label, and appends " - " and the label, passed through
// ArchiveText, when there is one.
QString ChunkName(const char* type, std::uint16_t id, const std::string& label) {
    QString name = QStringLiteral("%1 %2").arg(QLatin1String(type)).arg(id);
    if (!label.empty())
        name += QStringLiteral(" - ") + ArchiveText(label);
    return name;
}

// Copies one scan line at a time, because a QImage row may be padded past width × 4 bytes. Each
// pixel is taken as four bytes, so a row 3 pixels wide copies 12 bytes. The QImage allocates its
// own buffer, so the result does not depend on `picture` afterwards.
QImage ImageOf(const Picture& picture) {
    QImage image(picture.width, picture.height, QImage::Format_RGBA8888);
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(reinterpret_cast<const uchar*>(
                        &picture.pixels[static_cast<std::size_t>(y) * picture.width]),
                    static_cast<std::size_t>(picture.width) * 4, image.scanLine(y));
    return image;
}

// One byte per pixel, copied straight into an 8-bit grey image, so each depth value becomes its
// own shade.
QImage ImageOf(const DepthPicture& depth) {
    QImage image(depth.width, depth.height, QImage::Format_Grayscale8);
    for (int y = 0; y < depth.height; ++y)
        std::copy_n(&depth.depth[static_cast<std::size_t>(y) * depth.width],
                    static_cast<std::size_t>(depth.width), image.scanLine(y));
    return image;
}

// A picture on a checkerboard, so that what is transparent shows as such.
QPixmap OnCheckerboard(const QImage& image) {
    // The squares cover the whole pixmap before the image is drawn over them, so a transparent
    // pixel shows the pattern beneath it. The shade alternates with ((x + y) / 8) % 2: the square
    // at (8, 0) gives 1 and is the darker shade, and the square at (8, 8) gives 2 and is the
    // lighter one.
    QPixmap shown(image.size());
    QPainter painter(&shown);
    constexpr int kSquare = 8;
    for (int y = 0; y < image.height(); y += kSquare)
        for (int x = 0; x < image.width(); x += kSquare)
            painter.fillRect(x, y, kSquare, kSquare,
                             ((x + y) / kSquare) % 2 == 0 ? QColor(0xE0, 0xE0, 0xE0)
                                                          : QColor(0xB8, 0xB8, 0xB8));
    painter.drawImage(0, 0, image);
    return shown;
}

// Each cell is read-only, so the tables can only show data. The items are handed to the model that
// the row is appended to.
QList<QStandardItem*> Row(const QStringList& cells) {
    QList<QStandardItem*> row;
    for (const QString& cell : cells) {
        auto* item = new QStandardItem(cell);
        item->setEditable(false);
        row << item;
    }
    return row;
}

// clear() drops the header labels and the column count along with the rows, so the titles must be
// set again on every refill.
void ResetModel(QStandardItemModel* model, const QStringList& titles) {
    model->clear();
    model->setHorizontalHeaderLabels(titles);
}

// Makes a list view: whole rows, one selected at a time, never edited, and Tab leaving the table
// rather than moving between cells. The model may be null and set later, as makeTableTab does.
QTableView* MakeTable(QWidget* parent, QStandardItemModel* model) {
    auto* table = new QTableView(parent);
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    table->setTabKeyNavigation(false);
    return table;
}

// A row outside the model, including -1 and any row of an empty model, leaves the selection as it
// was. A valid row becomes current, which emits currentRowChanged to whatever the caller connected
// to it.
void SelectTableRow(QTableView* table, int row) {
    if (row < 0 || row >= table->model()->rowCount())
        return;
    table->setCurrentIndex(table->model()->index(row, 0));
    table->scrollTo(table->currentIndex());
}

// Keeps the row of the same data where it remains, else the first.
void RefillChooser(QComboBox* chooser, const QStringList& names) {
    // The old position is kept, not the item: row 5 of a list now 3 long becomes row 2, a kept -1
    // becomes 0, and an empty list is left with no row (-1).
    const int kept = chooser->currentIndex();
    // Signals stay blocked while the list is refilled and positioned, so no listener sees a
    // passing row. Each caller must show the chosen data itself afterwards.
    const QSignalBlocker quiet(chooser);
    chooser->clear();
    chooser->addItems(names);
    chooser->setCurrentIndex(names.isEmpty() ? -1 : std::clamp(kept, 0, int(names.size()) - 1));
}

// Walks the chunks in file order and keeps one entry for each chunk of `type`, whether it decodes
// or not. A body that cannot be read, or a decode that fails, gives an entry with no value and the
// failure's reason in `problem`. The result therefore lists every chunk of that type, and its
// indices are the rows of the lists built from it.
template <class T, class Decode>
std::vector<DecodedChunk<T>> DecodeAll(ArchiveFile& file, const ChunkWalk& walk,
                                       const ChunkCode& type, Decode decode) {
    std::vector<DecodedChunk<T>> decoded;
    for (const WalkedChunk& chunk : walk.chunks) {
        if (!(chunk.code == type))
            continue;
        DecodedChunk<T> each{chunk, std::nullopt, {}};
        auto body = ReadChunkBodyAt(file, chunk.offset, type);
        if (!body) {
            each.problem = body.failure().reason;
        } else if (auto value = decode(body->bytes)) {
            each.value = std::move(value).value();
        } else {
            each.problem = value.failure().reason;
        }
        decoded.push_back(std::move(each));
    }
    return decoded;
}

// Colour is always listed, and depth and alpha follow when the frame has them, as in "colour,
// alpha".
QString ChannelsText(const SpriteFrame& frame) {
    QStringList channels{QStringLiteral("colour")};
    if (frame.hasDepth())
        channels << QStringLiteral("depth");
    if (frame.hasAlpha())
        channels << QStringLiteral("alpha");
    return channels.join(QStringLiteral(", "));
}

// A decoded frame shows its problem text only when that text is non-empty; the other states always
// include it. A state not handled here gives empty text.
QString StateText(const SpriteFrame& frame) {
    switch (frame.state) {
    case FrameState::Decoded:
        return frame.problem.empty() ? QStringLiteral("decoded")
                                     : QStringLiteral("decoded: ") + Utf(frame.problem);
    case FrameState::Empty:
        return QStringLiteral("empty");
    case FrameState::Dead:
        return QStringLiteral("not decoded: ") + Utf(frame.problem);
    case FrameState::Invalid:
        return QStringLiteral("invalid: ") + Utf(frame.problem);
    }
    return {};
}

QString TargetText(const Target& target) {
    return Utf(DescribeTarget(target));
}

} // namespace

// Builds the snapshot the window shows. When the file cannot be opened, only `problem` is set and
// every list stays empty.
ViewedArchive ReadViewedArchive(const std::string& path, const ChunkCatalog& catalog) {
    ViewedArchive viewed;
    Result<ArchiveFile> file = ArchiveFile::Open(path);
    if (!file) {
        viewed.problem = DescribeFailure(file.failure(), path);
        return viewed;
    }
    // The stamp is kept so that Import Sprite can tell whether the file changed after this read.
    viewed.stamp = file->stamp();
    viewed.graphics = ReadArchiveGraphics(file.value());
    // One entry per catalog object, in catalog order and with nullopt where the base graphic
    // cannot be read, so index i always belongs to object i of objd.entries.
    for (const ChunkEntry& object : catalog.objd.entries) {
        const Result<std::uint16_t> base = ReadBaseGraphic(file.value(), object.offset);
        viewed.baseGraphics.push_back(base ? std::optional(base.value()) : std::nullopt);
    }
    // A single walk serves every chunk type below. Each DecodeAll keeps its chunks in walk order.
    const ChunkWalk walk = WalkArchive(file.value());
    viewed.trees = DecodeAll<BehaviourCode>(
        file.value(), walk, "BHAV", [](const auto& bytes) { return DecodeBehaviour(bytes); });
    viewed.functionTables = DecodeAll<FunctionTable>(
        file.value(), walk, "OBJf", [](const auto& b) { return DecodeFunctionTable(b); });
    viewed.constants = DecodeAll<Constants>(file.value(), walk, "BCON",
                                            [](const auto& b) { return DecodeConstants(b); });
    // Constant labels and interaction texts are looked up by chunk ID and kept only when they
    // decode. A BCON finds its TRCN, and a TTAB its TTAs, by the shared ID.
    for (auto& labels : DecodeAll<ConstantLabels>(
             file.value(), walk, "TRCN", [](const auto& b) { return DecodeConstantLabels(b); }))
        if (labels.value)
            viewed.constantLabels.emplace(labels.chunk.id, std::move(*labels.value));
    viewed.interactions = DecodeAll<InteractionTable>(
        file.value(), walk, "TTAB", [](const auto& b) { return DecodeInteractionTable(b); });
    for (auto& texts : DecodeAll<StringList>(file.value(), walk, "TTAs",
                                             [](const auto& b) { return DecodeStringList(b); }))
        if (texts.value)
            viewed.interactionTexts.emplace(texts.chunk.id, std::move(*texts.value));
    viewed.slotTables = DecodeAll<SlotTable>(file.value(), walk, "SLOT",
                                             [](const auto& b) { return DecodeSlotTable(b); });
    // Sound event names are kept by FWAV chunk ID for the Play Sound operand. A body that cannot
    // be read is skipped.
    for (const WalkedChunk& chunk : walk.chunks)
        if (chunk.code == ChunkCode("FWAV"))
            if (auto body = ReadChunkBodyAt(file.value(), chunk.offset, ChunkCode("FWAV")))
                viewed.soundEvents.emplace(chunk.id, DecodeSoundEvent(body->bytes).name);
    return viewed;
}

// --- The window --------------------------------------------------------------------------------

ObjectViewer::ObjectViewer(QWidget* owner, std::shared_ptr<ArchiveDocument> document,
                           CommonDialog& fileDialog, int objectIndex)
    : QMainWindow(owner, Qt::Window), document_(std::move(document)), fileDialog_(fileDialog),
      objectIndex_(objectIndex) {
    // The window deletes itself when closed. The models are made first so that the tab builders
    // can attach them to their tables.
    setAttribute(Qt::WA_DeleteOnClose);
    frameModel_ = new QStandardItemModel(this);
    paletteModel_ = new QStandardItemModel(this);
    treeModel_ = new QStandardItemModel(this);
    instructionModel_ = new QStandardItemModel(this);
    functionModel_ = new QStandardItemModel(this);
    constantsModel_ = new QStandardItemModel(this);
    interactionsModel_ = new QStandardItemModel(this);
    slotsModel_ = new QStandardItemModel(this);

    // The menus come before the tabs, because makeDrawingTab pairs its check boxes with the View
    // actions made here.
    makeMenus();
    objectChooser = new QComboBox(this);
    auto* objectLabel = new QLabel(QStringLiteral("&Object:"), this);
    objectLabel->setBuddy(objectChooser);
    readOnlyNote = new QLabel(this);
    readOnlyNote->setWordWrap(true);
    readOnlyNote->hide();

    // The tabs are added in the order of the Tab values, because showTab and currentTab convert
    // between a Tab and a tab index by its number.
    tabs = new QTabWidget(this);
    tabs->addTab(makeDrawingTab(), QStringLiteral("&Drawing"));
    tabs->addTab(makeSpritesTab(), QStringLiteral("&Sprites"));
    tabs->addTab(makePaletteTab(), QStringLiteral("&Palette"));
    tabs->addTab(makeBehaviourTab(), QStringLiteral("&Behaviour"));
    tabs->addTab(makeFunctionsTab(), QStringLiteral("F&unctions"));
    tabs->addTab(makeTableTab(constantsChooser, constantsTable, QStringLiteral("Co&nstants:")),
                 QStringLiteral("&Constants"));
    tabs->addTab(
        makeTableTab(interactionsChooser, interactionsTable, QStringLiteral("Interaction &table:")),
        QStringLiteral("&Interactions"));
    tabs->addTab(makeTableTab(slotsChooser, slotsTable, QStringLiteral("Slot t&able:")),
                 QStringLiteral("S&lots"));
    // The three table tabs were built with no model; their models are attached here.
    constantsTable->setModel(constantsModel_);
    interactionsTable->setModel(interactionsModel_);
    slotsTable->setModel(slotsModel_);
    connect(constantsChooser, &QComboBox::currentIndexChanged, this, &ObjectViewer::showConstants);
    connect(interactionsChooser, &QComboBox::currentIndexChanged, this,
            &ObjectViewer::showInteractions);
    connect(slotsChooser, &QComboBox::currentIndexChanged, this, &ObjectViewer::showSlots);

    auto* surface = new QWidget(this);
    auto* layout = new QVBoxLayout(surface);
    auto* top = new QHBoxLayout;
    top->addWidget(objectLabel);
    top->addWidget(objectChooser, 1);
    layout->addLayout(top);
    layout->addWidget(readOnlyNote);
    layout->addWidget(tabs, 1);
    setCentralWidget(surface);
    // A row of -1 comes from the chooser being emptied and is ignored. Choosing an object moves
    // the drawing to that object's base graphic and shows its function table.
    connect(objectChooser, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (row >= 0) {
            objectIndex_ = row;
            chooseObjectsDrawGroup();
            showFunctions();
        }
    });

    // Every change to the archive, by this program or on disk by another, rebuilds the snapshot. A
    // removed file is read again too, and Reload then shows the failure in the note above the
    // tabs.
    connect(document_.get(), &ArchiveDocument::rewritten, this, &ObjectViewer::Reload);
    connect(document_.get(), &ArchiveDocument::patched, this, &ObjectViewer::Reload);
    connect(document_.get(), &ArchiveDocument::changedOnDisk, this, &ObjectViewer::Reload);
    connect(document_.get(), &ArchiveDocument::removed, this, &ObjectViewer::Reload);

    // Reload fills the object chooser with its signals blocked, so the first object's draw group
    // has to be chosen explicitly afterwards.
    PlaceAsLeft(*this, kGeometryKey, QSize(900, 680));
    Reload();
    chooseObjectsDrawGroup();
}

ObjectViewer::~ObjectViewer() = default;

void ObjectViewer::makeMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    exportItem =
        file->addAction(QStringLiteral("&Export Sprite..."), this, &ObjectViewer::exportSprite);
    exportItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    importItem =
        file->addAction(QStringLiteral("&Import Sprite..."), this, &ObjectViewer::importSprite);
    importItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    file->addSeparator();
    QAction* reload = file->addAction(QStringLiteral("&Refresh"), this, &ObjectViewer::Reload);
    reload->setShortcut(QKeySequence::Refresh);
    QAction* close = file->addAction(QStringLiteral("&Close"), this, &QWidget::close);
    // Escape closes the window as well as Ctrl+W, so it is taken before any child widget in the
    // window sees it.
    close->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)});

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    // Turn Right and Turn Left step the direction by one quarter, wrapping from 3 to 0 and back.
    // Zoom In and Zoom Out step zoom_ within 1 to 3.
    view->addAction(QStringLiteral("Turn &Right"), this, [this] { turn(1); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    view->addAction(QStringLiteral("Turn &Left"), this, [this] { turn(-1); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    view->addAction(QStringLiteral("Zoom &In"), this, [this] { setZoom(zoom_ + 1); })
        ->setShortcut(QKeySequence::ZoomIn);
    view->addAction(QStringLiteral("Zoom &Out"), this, [this] { setZoom(zoom_ - 1); })
        ->setShortcut(QKeySequence::ZoomOut);
    view->addSeparator();
    depthItem = view->addAction(QStringLiteral("&Depth Picture"));
    depthItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    view->addSeparator();
    rawAlphaItem = view->addAction(QStringLiteral("Raw &Alpha"));
    transparentIndexItem = view->addAction(QStringLiteral("&Transparent Index Drawn Transparent"));
    reverseLayersItem = view->addAction(QStringLiteral("Layers in Re&verse Order"));
    // All four options are checkable. Any toggle redraws both the drawing and the sprite preview,
    // since both read drawOptions and the depth choice.
    for (QAction* option : {depthItem, rawAlphaItem, transparentIndexItem, reverseLayersItem}) {
        option->setCheckable(true);
        connect(option, &QAction::toggled, this, [this] {
            showDrawing();
            showFrame();
        });
    }
}

QWidget* ObjectViewer::makeDrawingTab() {
    auto* page = new QWidget(this);
    drawGroupChooser = new QComboBox(page);
    auto* groupLabel = new QLabel(QStringLiteral("Draw &group:"), page);
    groupLabel->setBuddy(drawGroupChooser);
    connect(drawGroupChooser, &QComboBox::currentIndexChanged, this, &ObjectViewer::showDrawing);

    directionButtons = new QButtonGroup(page);
    zoomButtons = new QButtonGroup(page);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(groupLabel);
    buttons->addWidget(drawGroupChooser, 1);
    // A direction button's id is its quarter turn, 0 to 3, which setDirection takes as is. Its
    // label counts from 1, and its tooltip names the DirectionBit of that quarter.
    for (int quarter = 0; quarter < 4; ++quarter) {
        auto* button = new QPushButton(QStringLiteral("Direction &%1").arg(quarter + 1), page);
        button->setCheckable(true);
        button->setToolTip(QStringLiteral("The image of direction bit %1. Ctrl+R and "
                                          "Ctrl+Shift+R turn, as do Left and Right on the "
                                          "picture.")
                               .arg(DirectionBit(quarter)));
        directionButtons->addButton(button, quarter);
        buttons->addWidget(button);
    }
    // Zoom ids are 1 to 3, the same numbers setZoom clamps to and draw groups are looked up by.
    const char* const zoomNames[] = {"F&ar", "&Medium", "&Near"};
    for (int level = 1; level <= 3; ++level) {
        auto* button = new QPushButton(QString::fromLatin1(zoomNames[level - 1]), page);
        button->setCheckable(true);
        button->setToolTip(QStringLiteral("Zoom %1. Ctrl++ and Ctrl+- zoom, as do + and - on "
                                          "the picture.")
                               .arg(level));
        zoomButtons->addButton(button, level);
        buttons->addWidget(button);
    }
    connect(directionButtons, &QButtonGroup::idClicked, this, &ObjectViewer::setDirection);
    connect(zoomButtons, &QButtonGroup::idClicked, this, &ObjectViewer::setZoom);

    auto* options = new QHBoxLayout;
    // Each check box and its View action are connected both ways. Setting an equal check state
    // emits no toggle, so the pair does not call itself back without end.
    const auto addOption = [&](QAction* action, const QString& text) {
        auto* box = new QCheckBox(text, page);
        connect(box, &QCheckBox::toggled, action, &QAction::setChecked);
        connect(action, &QAction::toggled, box, &QCheckBox::setChecked);
        options->addWidget(box);
    };
    addOption(depthItem, QStringLiteral("Dep&th picture"));
    addOption(rawAlphaItem, QStringLiteral("Raw alp&ha"));
    addOption(transparentIndexItem, QStringLiteral("Transparent inde&x transparent"));
    addOption(reverseLayersItem, QStringLiteral("Layers in r&everse order"));
    options->addStretch(1);

    // The drawing takes keyboard focus and is watched by eventFilter, so the arrow keys and plus
    // or minus turn and zoom it.
    drawingView = new QLabel(page);
    drawingView->setAlignment(Qt::AlignCenter);
    drawingView->setFocusPolicy(Qt::StrongFocus);
    drawingView->setAccessibleName(QStringLiteral("The object drawn"));
    drawingView->installEventFilter(this);
    auto* scroll = new QScrollArea(page);
    scroll->setWidget(drawingView);
    scroll->setWidgetResizable(true);
    drawingNotes = new QLabel(page);
    drawingNotes->setWordWrap(true);
    drawingNotes->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(buttons);
    layout->addLayout(options);
    layout->addWidget(scroll, 1);
    layout->addWidget(drawingNotes);
    // button() returns a button only for an id added above, so direction_ must be 0 to 3 and zoom_
    // 1 to 3 when the tab is made.
    directionButtons->button(direction_)->setChecked(true);
    zoomButtons->button(zoom_)->setChecked(true);
    return page;
}

QWidget* ObjectViewer::makeSpritesTab() {
    auto* page = new QWidget(this);
    // The sprite list lists one row per frame of every sprite chunk. The preview beside it takes
    // the space the list leaves, in a 3 to 2 split.
    frameTable = MakeTable(page, frameModel_);
    framePreview = new QLabel(page);
    framePreview->setAlignment(Qt::AlignCenter);
    framePreview->setMinimumWidth(160);
    auto* scroll = new QScrollArea(page);
    scroll->setWidget(framePreview);
    scroll->setWidgetResizable(true);
    auto* split = new QSplitter(Qt::Horizontal, page);
    split->addWidget(frameTable);
    split->addWidget(scroll);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(split);
    // Moving the current row, by key, mouse or SelectTableRow, redraws the preview.
    connect(frameTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ObjectViewer::showFrame);
    return page;
}

QWidget* ObjectViewer::makePaletteTab() {
    auto* page = new QWidget(this);
    paletteChooser = new QComboBox(page);
    auto* label = new QLabel(QStringLiteral("P&alette:"), page);
    label->setBuddy(paletteChooser);
    paletteTable = MakeTable(page, paletteModel_);
    // In the palette, single cells are selected rather than rows. All 16 columns stretch evenly,
    // and the row header shows the index of each row's first colour.
    paletteTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    paletteTable->horizontalHeader()->setStretchLastSection(false);
    paletteTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    paletteTable->verticalHeader()->show();
    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(paletteChooser, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(paletteTable, 1);
    connect(paletteChooser, &QComboBox::currentIndexChanged, this, &ObjectViewer::showPalette);
    return page;
}

QWidget* ObjectViewer::makeBehaviourTab() {
    auto* page = new QWidget(this);
    treeTable = MakeTable(page, treeModel_);
    instructionTable = MakeTable(page, instructionModel_);
    // The instruction list is watched so that T, F, Enter and Backspace follow targets, open calls
    // and go back.
    instructionTable->installEventFilter(this);
    treeNote = new QLabel(page);
    treeNote->setWordWrap(true);
    treeNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* followTrue = new QPushButton(QStringLiteral("Follow &True"), page);
    auto* followFalse = new QPushButton(QStringLiteral("Follow F&alse"), page);
    auto* openCall = new QPushButton(QStringLiteral("Open Called T&ree"), page);
    auto* back = new QPushButton(QStringLiteral("Bac&k"), page);
    followTrue->setToolTip(QStringLiteral("Goes to the true target (T on the list)."));
    followFalse->setToolTip(QStringLiteral("Goes to the false target (F on the list)."));
    openCall->setToolTip(QStringLiteral("Opens the tree the instruction calls (Enter)."));
    back->setToolTip(QStringLiteral("Returns to where the last step came from (Backspace)."));
    connect(followTrue, &QPushButton::clicked, this, [this] { followTarget(true); });
    connect(followFalse, &QPushButton::clicked, this, [this] { followTarget(false); });
    connect(openCall, &QPushButton::clicked, this, &ObjectViewer::openCalledTree);
    connect(back, &QPushButton::clicked, this, &ObjectViewer::goBack);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {followTrue, followFalse, openCall, back})
        buttons->addWidget(button);
    buttons->addStretch(1);

    auto* right = new QWidget(page);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(treeNote);
    rightLayout->addWidget(instructionTable, 1);
    rightLayout->addLayout(buttons);
    auto* split = new QSplitter(Qt::Horizontal, page);
    split->addWidget(treeTable);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    split->setSizes({260, 640});
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(split);
    // A change of tree row opens that tree at its first instruction. showTree sets shownTreeRow_
    // before it selects the row, so its own selection comes back here with the same row and is
    // ignored.
    connect(treeTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.row() != shownTreeRow_)
                    showTree(current.row(), 0);
            });
    return page;
}

QWidget* ObjectViewer::makeFunctionsTab() {
    auto* page = new QWidget(this);
    functionNote = new QLabel(page);
    functionNote->setWordWrap(true);
    functionTable = MakeTable(page, functionModel_);
    functionTable->setToolTip(QStringLiteral("Enter on an entry point opens its action tree."));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(functionNote);
    layout->addWidget(functionTable, 1);
    // An entry point opens its action tree, else its guard tree.
    connect(functionTable, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        // The id was stored by showFunctions: the action tree's, or the guard's when there is no
        // action. Opening from this list clears the history, so Back does not return into the
        // previous tree.
        const QStandardItem* item = functionModel_->item(index.row(), 0);
        if (item == nullptr)
            return;
        const auto id = static_cast<std::uint16_t>(item->data(kRowRole).toUInt());
        const int row = treeRowOf(id);
        if (row < 0) {
            statusBar()->showMessage(treeText(id) + QStringLiteral(" is not in this archive."),
                                     10000);
            return;
        }
        history_.clear();
        showTree(row, 0);
        showTab(Tab::Behaviour);
    });
    return page;
}

// The new chooser and table are handed back through the references, so the constructor can attach
// a model and connect the chooser.
QWidget* ObjectViewer::makeTableTab(QComboBox*& chooser, QTableView*& table, const QString& label) {
    auto* page = new QWidget(this);
    chooser = new QComboBox(page);
    auto* chooserLabel = new QLabel(label, page);
    chooserLabel->setBuddy(chooser);
    table = MakeTable(page, nullptr);
    auto* top = new QHBoxLayout;
    top->addWidget(chooserLabel);
    top->addWidget(chooser, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(table, 1);
    return page;
}

// The geometry is saved on every close, before the base class handles the event.
void ObjectViewer::closeEvent(QCloseEvent* event) {
    WriteUserSetting(kGeometryKey, saveGeometry());
    QMainWindow::closeEvent(event);
}

// Only key presses with no modifier besides Shift or keypad are taken, so Ctrl combinations still
// reach the menu shortcuts.
bool ObjectViewer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return QMainWindow::eventFilter(watched, event);
    // On the drawing, the arrows turn and zoom, and plus or minus zoom. A handled key returns
    // true, so the label gets no key press of its own.
    if (watched == drawingView) {
        switch (key->key()) {
        case Qt::Key_Left:
            turn(-1);
            return true;
        case Qt::Key_Right:
            turn(1);
            return true;
        case Qt::Key_Plus:
        case Qt::Key_Up:
            setZoom(zoom_ + 1);
            return true;
        case Qt::Key_Minus:
        case Qt::Key_Down:
            setZoom(zoom_ - 1);
            return true;
        default:
            break;
        }
    }
    // On the instruction list only T, F, Enter and Backspace are taken. Up and Down are not, and
    // keep moving the current instruction.
    if (watched == instructionTable) {
        switch (key->key()) {
        case Qt::Key_T:
            followTarget(true);
            return true;
        case Qt::Key_F:
            followTarget(false);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            openCalledTree();
            return true;
        case Qt::Key_Backspace:
            goBack();
            return true;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Reading -----------------------------------------------------------------------------------

void ObjectViewer::Reload() {
    // The title follows the document's file name, so a rename shows here after the next reload.
    setWindowTitle(document_->fileName() + QStringLiteral(" - Object Viewer - Tessilor"));
    // The snapshot is replaced whole. Every fill below reads the new one.
    viewed_ = ReadViewedArchive(document_->path(), document_->catalog());
    // Import is enabled only while the document can be written. Otherwise its tooltip gives the
    // same reason as the note above the tabs.
    importItem->setEnabled(document_->writable());
    importItem->setToolTip(document_->writable() ? QString() : ReadOnlyNote(*document_));
    // The note joins a read failure and the read-only reason, in that order. It is hidden when
    // neither applies.
    QStringList notes;
    if (!viewed_.problem.empty())
        notes << Utf(viewed_.problem);
    if (!document_->writable())
        notes << ReadOnlyNote(*document_) + QStringLiteral(". Import Sprite is off.");
    readOnlyNote->setText(notes.join(QLatin1Char(' ')));
    readOnlyNote->setVisible(!notes.isEmpty());
    // Objects are filled first, because showFunctions, called from fillTables, reads the
    // objectIndex_ clamped here.
    fillObjects();
    fillDrawGroups();
    fillFrames();
    fillPalettes();
    fillTrees();
    fillTables();
}

void ObjectViewer::fillObjects() {
    QStringList names;
    for (const ChunkEntry& entry : document_->catalog().objd.entries)
        names << ArchiveText(entry.objectName) + QStringLiteral("  ") + QString::number(entry.id);
    const QSignalBlocker quiet(objectChooser);
    objectChooser->clear();
    objectChooser->addItems(names);
    // objectIndex_ is clamped into the new list, so an object removed from the end moves the
    // choice to the new last one. With no objects it is 0 and nothing is selected.
    objectIndex_ = names.isEmpty() ? 0 : std::clamp(objectIndex_, 0, int(names.size()) - 1);
    objectChooser->setCurrentIndex(names.isEmpty() ? -1 : objectIndex_);
}

// Selects the draw group whose ID is the object's base graphic. The chooser's rows are built from
// the same drawGroups list, so index i names group i. With no base graphic read, or no group of
// that ID, the current group stays.
void ObjectViewer::chooseObjectsDrawGroup() {
    if (objectIndex_ < 0 || objectIndex_ >= static_cast<int>(viewed_.baseGraphics.size()) ||
        !viewed_.baseGraphics[static_cast<std::size_t>(objectIndex_)])
        return;
    const std::uint16_t base = *viewed_.baseGraphics[static_cast<std::size_t>(objectIndex_)];
    const auto& groups = viewed_.graphics.drawGroups;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].id == base) {
            drawGroupChooser->setCurrentIndex(static_cast<int>(i));
            return;
        }
}

// An index outside the chooser is ignored. A valid one goes through the chooser's signal, which
// sets objectIndex_, the draw group and the function table.
void ObjectViewer::selectObject(int objectIndex) {
    if (objectIndex >= 0 && objectIndex < objectChooser->count())
        objectChooser->setCurrentIndex(objectIndex);
}

// --- Drawing -----------------------------------------------------------------------------------

void ObjectViewer::fillDrawGroups() {
    QStringList names;
    for (const auto& group : viewed_.graphics.drawGroups)
        names << ChunkName("DGRP", group.id, group.label);
    // The group is kept by position. showDrawing is called directly because RefillChooser blocks
    // the chooser's signal.
    RefillChooser(drawGroupChooser, names);
    showDrawing();
}

SpriteDrawOptions ObjectViewer::drawOptions() const {
    SpriteDrawOptions options;
    // Unchecked Raw Alpha means the five-bit alpha reading.
    options.alpha = rawAlphaItem->isChecked() ? AlphaReading::Raw : AlphaReading::FiveBit;
    options.hideTransparentIndex = transparentIndexItem->isChecked();
    options.reverseLayers = reverseLayersItem->isChecked();
    return options;
}

void ObjectViewer::setDirection(int quarterTurn) {
    // Any integer becomes a quarter from 0 to 3, negatives included: -1 gives ((-1 % 4) + 4) % 4 =
    // 3, and 5 gives 1. The button is checked to match, then the drawing is redrawn.
    direction_ = ((quarterTurn % 4) + 4) % 4;
    directionButtons->button(direction_)->setChecked(true);
    showDrawing();
}

void ObjectViewer::turn(int quarterTurns) {
    setDirection(direction_ + quarterTurns);
}

void ObjectViewer::setZoom(int zoom) {
    // Clamped, so Zoom In at 3 stays at 3 and Zoom Out at 1 stays at 1.
    zoom_ = std::clamp(zoom, 1, 3);
    zoomButtons->button(zoom_)->setChecked(true);
    showDrawing();
}

void ObjectViewer::showDrawing() {
    // drawing_ is cleared first, so no earlier picture is left behind when nothing can be drawn.
    drawing_ = QImage();
    const int row = drawGroupChooser->currentIndex();
    const auto& groups = viewed_.graphics.drawGroups;
    QStringList notes;
    if (row < 0 || row >= static_cast<int>(groups.size())) {
        drawingView->setPixmap({});
        drawingView->setText(QStringLiteral("The archive holds no draw group to draw."));
        drawingNotes->clear();
        return;
    }
    const auto& group = groups[static_cast<std::size_t>(row)];
    // The image is looked up by the direction's bit, not its quarter number, together with the
    // zoom level. A group without that pair gives null.
    const DrawGroupImage* image =
        group.value.image(DirectionBit(direction_), static_cast<std::uint32_t>(zoom_));
    if (image == nullptr) {
        drawingView->setPixmap({});
        drawingView->setText(QStringLiteral("Draw group %1 has no image for direction %2 at zoom "
                                            "%3.")
                                 .arg(group.id)
                                 .arg(direction_ + 1)
                                 .arg(zoom_));
        drawingNotes->clear();
        return;
    }
    std::vector<std::string> notices;
    // The depth picture is shown as grey with no checkerboard. The colour picture goes on the
    // checkerboard so its transparency shows.
    if (depthItem->isChecked()) {
        const DrawnImage drawn =
            DrawDrawGroupImageWithDepth(viewed_.graphics, *image, drawOptions(), notices);
        drawing_ = ImageOf(drawn.depth);
        drawingView->setPixmap(QPixmap::fromImage(drawing_));
    } else {
        drawing_ = ImageOf(DrawDrawGroupImage(viewed_.graphics, *image, drawOptions(), notices));
        drawingView->setPixmap(OnCheckerboard(drawing_));
    }
    // The notes start with a summary, then add each drawing notice and each notice the draw group
    // carried from decoding, each ending in a full stop.
    notes << QStringLiteral("Draw group %1, direction %2 (bit %3), zoom %4: %5 layers.")
                 .arg(group.id)
                 .arg(direction_ + 1)
                 .arg(DirectionBit(direction_))
                 .arg(zoom_)
                 .arg(image->layers.size());
    for (const std::string& notice : notices)
        notes << Utf(notice) + QLatin1Char('.');
    for (const std::string& notice : group.value.notices)
        notes << Utf(notice) + QLatin1Char('.');
    drawingNotes->setText(notes.join(QLatin1Char(' ')));
}

// --- Sprites -----------------------------------------------------------------------------------

void ObjectViewer::fillFrames() {
    // The row number is kept, not the frame, and clamped into the new list: row 10 of a list now 4
    // rows long selects row 3, and no earlier row selects row 0.
    const int kept = frameTable->currentIndex().row();
    ResetModel(frameModel_,
               {QStringLiteral("Sprite"), QStringLiteral("Frame"), QStringLiteral("Size"),
                QStringLiteral("Channels"), QStringLiteral("Palette"), QStringLiteral("Position"),
                QStringLiteral("State")});
    const ArchiveGraphics& graphics = viewed_.graphics;
    for (std::size_t s = 0; s < graphics.sprites.size(); ++s) {
        const auto& chunk = graphics.sprites[s];
        const Sprite& sprite = chunk.value;
        // SPR2 chunks are labelled as such, and every other kind as SPR#.
        const char* type = sprite.kind == SpriteKind::Spr2 ? "SPR2" : "SPR#";
        for (std::size_t k = 0; k < sprite.frames.size(); ++k) {
            const SpriteFrame& frame = sprite.frames[k];
            // The palette column shows the ID of the palette the frame is drawn with, or "none"
            // when there is none.
            const auto palette = PaletteIdForFrame(graphics, sprite, frame);
            QList<QStandardItem*> row = Row(
                {ChunkName(type, chunk.id, chunk.label), QString::number(k),
                 QStringLiteral("%1 x %2").arg(frame.width).arg(frame.height), ChannelsText(frame),
                 palette ? QString::number(*palette) : QStringLiteral("none"),
                 QStringLiteral("%1, %2").arg(frame.x).arg(frame.y), StateText(frame)});
            // The sprite and frame indices go into the row's first two cells, so selectedSprite
            // and selectFrame can map a row back to its frame.
            row[0]->setData(static_cast<qulonglong>(s), kRowRole);
            row[1]->setData(static_cast<qulonglong>(k), kRowRole);
            frameModel_->appendRow(row);
        }
    }
    frameTable->resizeColumnsToContents();
    SelectTableRow(frameTable, std::clamp(kept, 0, std::max(0, frameModel_->rowCount() - 1)));
    // showFrame is called even when the row did not change, because the snapshot behind that row
    // is new.
    showFrame();
}

// Returns the current row's sprite chunk and writes its frame index through `frame`, which must
// not be null. It returns null when no row is current or the stored sprite index is past the list.
const GraphicsChunk<Sprite>* ObjectViewer::selectedSprite(std::size_t* frame) const {
    const int row = frameTable->currentIndex().row();
    if (row < 0 || row >= frameModel_->rowCount())
        return nullptr;
    const auto s = frameModel_->item(row, 0)->data(kRowRole).toULongLong();
    *frame = frameModel_->item(row, 1)->data(kRowRole).toULongLong();
    return s < viewed_.graphics.sprites.size() ? &viewed_.graphics.sprites[s] : nullptr;
}

// Finds the row of a sprite ID and frame index and makes it current. Returns true only when such a
// row exists.
bool ObjectViewer::selectFrame(std::uint32_t id, std::size_t frame) {
    for (int row = 0; row < frameModel_->rowCount(); ++row) {
        const auto s = frameModel_->item(row, 0)->data(kRowRole).toULongLong();
        if (viewed_.graphics.sprites[s].id == id &&
            frameModel_->item(row, 1)->data(kRowRole).toULongLong() == frame) {
            SelectTableRow(frameTable, row);
            return true;
        }
    }
    return false;
}

void ObjectViewer::showFrame() {
    std::size_t index = 0;
    const GraphicsChunk<Sprite>* chunk = selectedSprite(&index);
    if (chunk == nullptr) {
        framePreview->setPixmap({});
        framePreview->setText(QStringLiteral("The archive holds no sprite frame."));
        return;
    }
    const SpriteFrame& frame = chunk->value.frames[index];
    std::string notice;
    // The palette lookup may leave a notice, which becomes the preview's tooltip. An empty notice
    // clears the old one.
    const SpritePalette* palette = PaletteForFrame(viewed_.graphics, chunk->value, frame, &notice);
    const DrawnFrame drawn = DrawSpriteFrame(frame, palette, drawOptions());
    framePreview->setToolTip(Utf(notice));
    // A frame that draws no pixels shows its state as text instead.
    if (drawn.colour.pixels.empty()) {
        framePreview->setPixmap({});
        framePreview->setText(
            QStringLiteral("Frame %1 has nothing to draw: %2.").arg(index).arg(StateText(frame)));
        return;
    }
    // With the depth option on, a frame that has no depth still shows its colour picture.
    if (depthItem->isChecked() && drawn.depth)
        framePreview->setPixmap(QPixmap::fromImage(ImageOf(*drawn.depth)));
    else
        framePreview->setPixmap(OnCheckerboard(ImageOf(drawn.colour)));
}

// --- Palette -----------------------------------------------------------------------------------

void ObjectViewer::fillPalettes() {
    QStringList names;
    for (const auto& palette : viewed_.graphics.palettes)
        names << ChunkName("PALT", palette.id, palette.label) +
                     QStringLiteral(" (%1 colours)").arg(palette.value.colours.size());
    RefillChooser(paletteChooser, names);
    showPalette();
}

// Lays the colours out 16 to a row, and the last row may be shorter: 20 colours give a row of 16
// and a row of 4, headed 0 and 16. With no palette chosen, only the column titles remain.
void ObjectViewer::showPalette() {
    QStringList columns;
    for (int column = 0; column < 16; ++column)
        columns << QString::number(column);
    ResetModel(paletteModel_, columns);
    const int row = paletteChooser->currentIndex();
    if (row < 0 || row >= static_cast<int>(viewed_.graphics.palettes.size()))
        return;
    const auto& colours = viewed_.graphics.palettes[static_cast<std::size_t>(row)].value.colours;
    for (std::size_t first = 0; first < colours.size(); first += 16) {
        QList<QStandardItem*> cells;
        for (std::size_t at = first; at < std::min(first + 16, colours.size()); ++at) {
            const Rgba& colour = colours[at];
            auto* cell = new QStandardItem;
            cell->setEditable(false);
            // The swatch uses only red, green and blue.
            cell->setBackground(QColor(colour.red, colour.green, colour.blue));
            cell->setToolTip(QStringLiteral("%1: red %2, green %3, blue %4")
                                 .arg(at)
                                 .arg(colour.red)
                                 .arg(colour.green)
                                 .arg(colour.blue));
            // The cell has no display text, so its description is also given as the accessible
            // text.
            cell->setData(cell->toolTip(), Qt::AccessibleTextRole);
            cells << cell;
        }
        paletteModel_->appendRow(cells);
        paletteModel_->setHeaderData(static_cast<int>(first / 16), Qt::Vertical,
                                     QString::number(first));
    }
}

// --- Behaviour ---------------------------------------------------------------------------------

QString ObjectViewer::treeText(std::uint16_t id) const {
    // Gives OpcodeText of the ID, followed by the label of the first BHAV with that ID, in quotes,
    // when that BHAV has a label.
    QString text = Utf(OpcodeText(id));
    for (const auto& tree : viewed_.trees)
        if (tree.chunk.id == id && !tree.chunk.label.empty())
            return text + QStringLiteral(" \"") + ArchiveText(tree.chunk.label) + QLatin1Char('"');
    return text;
}

// Returns the first tree with this ID in walk order, or -1 when there is none. Tree list rows and
// viewed_.trees indices are the same numbers.
int ObjectViewer::treeRowOf(std::uint16_t id) const {
    for (std::size_t row = 0; row < viewed_.trees.size(); ++row)
        if (viewed_.trees[row].chunk.id == id)
            return static_cast<int>(row);
    return -1;
}

// The shown tree is kept by its chunk ID, not its row, so it stays shown when chunks before it are
// added or removed. Its instruction row is kept too, and clamped by showTree.
void ObjectViewer::fillTrees() {
    const int keptTree = shownTree();
    const int keptInstruction = currentInstruction();
    ResetModel(treeModel_, {QStringLiteral("Tree"), QStringLiteral("Instructions")});
    for (const auto& tree : viewed_.trees)
        treeModel_->appendRow(Row({ChunkName("BHAV", tree.chunk.id, tree.chunk.label),
                                   tree.value ? QString::number(tree.value->instructions.size())
                                              : QStringLiteral("unreadable")}));
    treeTable->resizeColumnsToContents();
    // The history is cleared, since its places are rows of the old lists.
    history_.clear();
    const int row = keptTree >= 0 ? treeRowOf(static_cast<std::uint16_t>(keptTree)) : -1;
    if (row >= 0) {
        showTree(row, keptInstruction);
        return;
    }
    // The first tree that decodes, else the first.
    const auto decoded = std::find_if(viewed_.trees.begin(), viewed_.trees.end(),
                                      [](const auto& tree) { return tree.value.has_value(); });
    showTree(decoded == viewed_.trees.end() ? 0 : static_cast<int>(decoded - viewed_.trees.begin()),
             0);
}

// Returns the current tree's chunk ID, or -1. IDs are 16-bit, so -1 never names one.
int ObjectViewer::shownTree() const {
    const int row = treeTable->currentIndex().row();
    return row >= 0 && row < static_cast<int>(viewed_.trees.size())
               ? viewed_.trees[static_cast<std::size_t>(row)].chunk.id
               : -1;
}

int ObjectViewer::currentInstruction() const {
    return instructionTable->currentIndex().row();
}

// Rebuilds the instruction list for one tree. An out-of-range row empties the list, and with it
// any row, and leaves the tree list's selection as it was.
void ObjectViewer::showTree(int treeRow, int instruction) {
    ResetModel(instructionModel_,
               {QStringLiteral("#"), QStringLiteral("Instruction"), QStringLiteral("True"),
                QStringLiteral("False"), QStringLiteral("Operands")});
    if (treeRow < 0 || treeRow >= static_cast<int>(viewed_.trees.size())) {
        shownTreeRow_ = -1;
        treeNote->setText(QStringLiteral("The archive holds no behaviour tree."));
        return;
    }
    // Set first: selecting the row comes back here through the list's signal.
    shownTreeRow_ = treeRow;
    SelectTableRow(treeTable, treeRow);
    const auto& tree = viewed_.trees[static_cast<std::size_t>(treeRow)];
    // A tree that did not decode stays selected, but its instruction list is empty and the note
    // gives the reason.
    if (!tree.value) {
        treeNote->setText(QStringLiteral("BHAV %1 cannot be decoded: %2.")
                              .arg(tree.chunk.id)
                              .arg(Utf(tree.problem)));
        return;
    }
    const BehaviourCode& code = *tree.value;
    treeNote->setText(QStringLiteral("%1: version 0x%2, %3 instructions, %4 arguments, %5 locals.")
                          .arg(treeText(tree.chunk.id))
                          .arg(Hex(code.header.version, 4))
                          .arg(code.instructions.size())
                          .arg(int{code.header.arguments})
                          .arg(int{code.header.locals}));
    for (std::size_t i = 0; i < code.instructions.size(); ++i) {
        const Instruction& step = code.instructions[i];
        QString name;
        QString operands;
        // An opcode that is not a primitive calls the tree with that ID. Such a call is named by
        // treeText and shows its four call arguments.
        if (KindOfTree(step.opcode) != TreeKind::Primitive) {
            name = QStringLiteral("Call ") + treeText(step.opcode);
            const auto arguments = CallArguments(step);
            operands = QStringLiteral("(%1, %2, %3, %4)")
                           .arg(arguments[0])
                           .arg(arguments[1])
                           .arg(arguments[2])
                           .arg(arguments[3]);
        } else {
            name = Utf(OpcodeText(step.opcode));
            OperandMeaning meaning = DescribeOperand(step);
            // For the opcode named Play Sound, the first operand field is looked up among the FWAV
            // chunks by ID, and a found name becomes that field's meaning.
            constexpr std::uint16_t kPlaySound = 23;
            if (step.opcode == kPlaySound && !meaning.fields.empty()) {
                const auto sound =
                    viewed_.soundEvents.find(static_cast<std::uint16_t>(meaning.fields[0].value));
                if (sound != viewed_.soundEvents.end())
                    meaning.fields[0].meaning = sound->second;
            }
            // The operands column uses the operand's expression first. Failing that it lists the
            // known fields as "name value (meaning)", and failing that it shows the operand's
            // bytes in hex.
            if (!meaning.expression.empty()) {
                operands = Utf(meaning.expression);
            } else if (meaning.layoutKnown) {
                QStringList fields;
                for (const OperandField& field : meaning.fields)
                    fields << Utf(field.name) + QStringLiteral(" ") + QString::number(field.value) +
                                  (field.meaning.empty()
                                       ? QString()
                                       : QStringLiteral(" (") + ArchiveText(field.meaning) +
                                             QLatin1Char(')'));
                operands = fields.join(QStringLiteral(", "));
            }
        }
        QStringList bytes;
        for (std::uint8_t byte : step.operand)
            bytes << Hex(byte, 2);
        if (operands.isEmpty())
            operands = bytes.join(QLatin1Char(' '));
        // The operands last, where a long one has the rest of the row.
        QList<QStandardItem*> row = Row({QString::number(i), name, TargetText(step.onTrue),
                                         TargetText(step.onFalse), operands});
        // The raw bytes are always in the tooltip, whatever form the cell shows.
        row[4]->setToolTip(QStringLiteral("Operand bytes: ") + bytes.join(QLatin1Char(' ')));
        instructionModel_->appendRow(row);
    }
    instructionTable->resizeColumnsToContents();
    // The instruction is clamped into the tree: asking for 9 in a tree of 5 selects 4, and a
    // negative one selects 0.
    SelectTableRow(instructionTable,
                   std::clamp(instruction, 0, std::max(0, instructionModel_->rowCount() - 1)));
}

// Moves within the current tree to the instruction that the true or false target names, and first
// pushes the place it leaves onto history_. Any other kind of target only explains itself in the
// status bar.
void ObjectViewer::followTarget(bool onTrue) {
    const int treeRow = treeTable->currentIndex().row();
    const int at = currentInstruction();
    // No tree, no current instruction, or a tree that did not decode leaves everything as it is.
    if (treeRow < 0 || at < 0 || !viewed_.trees[static_cast<std::size_t>(treeRow)].value)
        return;
    const auto& code = *viewed_.trees[static_cast<std::size_t>(treeRow)].value;
    const Target& target = onTrue ? code.instructions[static_cast<std::size_t>(at)].onTrue
                                  : code.instructions[static_cast<std::size_t>(at)].onFalse;
    if (target.kind != TargetKind::Instruction) {
        statusBar()->showMessage(QStringLiteral("The %1 target is %2: there is no instruction "
                                                "to go to.")
                                     .arg(onTrue ? QStringLiteral("true") : QStringLiteral("false"))
                                     .arg(TargetText(target)),
                                 10000);
        return;
    }
    history_.push_back({treeRow, at});
    SelectTableRow(instructionTable, target.value);
}

// Opens the tree the current instruction calls at its first instruction, and pushes the caller's
// place first so Back returns to it. A primitive, or a tree ID missing from the archive, gives a
// status message instead.
void ObjectViewer::openCalledTree() {
    const int treeRow = treeTable->currentIndex().row();
    const int at = currentInstruction();
    if (treeRow < 0 || at < 0 || !viewed_.trees[static_cast<std::size_t>(treeRow)].value)
        return;
    const std::uint16_t opcode = viewed_.trees[static_cast<std::size_t>(treeRow)]
                                     .value->instructions[std::size_t(at)]
                                     .opcode;
    if (KindOfTree(opcode) == TreeKind::Primitive) {
        statusBar()->showMessage(QStringLiteral("Instruction %1 runs a primitive and calls no "
                                                "tree.")
                                     .arg(at),
                                 10000);
        return;
    }
    const int called = treeRowOf(opcode);
    if (called < 0) {
        statusBar()->showMessage(treeText(opcode) + QStringLiteral(" is not in this archive."),
                                 10000);
        return;
    }
    history_.push_back({treeRow, at});
    showTree(called, 0);
}

// Pops the last place. The tree is rebuilt only when the place lies in another tree; within the
// same tree only the instruction row moves.
void ObjectViewer::goBack() {
    if (history_.empty())
        return;
    const Place place = history_.back();
    history_.pop_back();
    if (place.tree != treeTable->currentIndex().row())
        showTree(place.tree, place.instruction);
    else
        SelectTableRow(instructionTable, place.instruction);
}

// --- Tables ------------------------------------------------------------------------------------

void ObjectViewer::fillTables() {
    // Each chooser keeps its row number. The show calls follow because RefillChooser blocks the
    // signals that would otherwise make them.
    QStringList names;
    for (const auto& table : viewed_.constants)
        names << ChunkName("BCON", table.chunk.id, table.chunk.label);
    RefillChooser(constantsChooser, names);
    names.clear();
    for (const auto& table : viewed_.interactions)
        names << ChunkName("TTAB", table.chunk.id, table.chunk.label);
    RefillChooser(interactionsChooser, names);
    names.clear();
    for (const auto& table : viewed_.slotTables)
        names << ChunkName("SLOT", table.chunk.id, table.chunk.label);
    RefillChooser(slotsChooser, names);
    // The function list depends on objectIndex_, not on a chooser here, so it is refreshed with
    // the others.
    showFunctions();
    showConstants();
    showInteractions();
    showSlots();
}

// The first OBJf whose chunk ID equals the object's catalog ID is shown. A missing table and an
// undecodable table each leave only a note.
void ObjectViewer::showFunctions() {
    ResetModel(functionModel_, {QStringLiteral("#"), QStringLiteral("Entry Point"),
                                QStringLiteral("Guard Tree"), QStringLiteral("Action Tree")});
    const auto& objects = document_->catalog().objd.entries;
    if (objectIndex_ < 0 || objectIndex_ >= static_cast<int>(objects.size())) {
        functionNote->setText(QStringLiteral("The archive holds no object."));
        return;
    }
    // An object's function table has the object's own chunk ID.
    const ChunkEntry& object = objects[static_cast<std::size_t>(objectIndex_)];
    const auto found =
        std::find_if(viewed_.functionTables.begin(), viewed_.functionTables.end(),
                     [&](const auto& table) { return std::int32_t{table.chunk.id} == object.id; });
    if (found == viewed_.functionTables.end()) {
        functionNote->setText(QStringLiteral("%1 has no function table (OBJf %2).")
                                  .arg(ArchiveText(object.objectName))
                                  .arg(object.id));
        return;
    }
    if (!found->value) {
        functionNote->setText(QStringLiteral("OBJf %1 cannot be decoded: %2.")
                                  .arg(found->chunk.id)
                                  .arg(Utf(found->problem)));
        return;
    }
    functionNote->setText(QStringLiteral("OBJf %1, version %2: %3 entry points. Enter on one "
                                         "opens its action tree.")
                              .arg(found->chunk.id)
                              .arg(found->value->version)
                              .arg(found->value->entries.size()));
    // A tree ID of 0 means no tree.
    const auto treeCell = [this](std::uint16_t id) {
        return id == 0 ? QStringLiteral("none") : treeText(id);
    };
    for (std::size_t i = 0; i < found->value->entries.size(); ++i) {
        const EntryPoint& entry = found->value->entries[i];
        // EntryPointName gives the name of each position in the table, or null, shown as
        // "unnamed".
        const char* name = EntryPointName(i);
        QList<QStandardItem*> row =
            Row({QString::number(i), name ? QString::fromLatin1(name) : QStringLiteral("unnamed"),
                 treeCell(entry.guard), treeCell(entry.action)});
        // The row keeps the action tree's ID, or the guard's when the action is 0, for Enter to
        // open.
        row[0]->setData(static_cast<uint>(entry.action != 0 ? entry.action : entry.guard),
                        kRowRole);
        functionModel_->appendRow(row);
    }
    functionTable->resizeColumnsToContents();
    SelectTableRow(functionTable, 0);
}

// Lists the chosen BCON's values. A table that did not decode shows its reason as a single row.
void ObjectViewer::showConstants() {
    ResetModel(constantsModel_,
               {QStringLiteral("#"), QStringLiteral("Value"), QStringLiteral("Label"),
                QStringLiteral("Range"), QStringLiteral("Comment")});
    const int row = constantsChooser->currentIndex();
    if (row < 0 || row >= static_cast<int>(viewed_.constants.size()))
        return;
    const auto& table = viewed_.constants[static_cast<std::size_t>(row)];
    if (!table.value) {
        constantsModel_->appendRow(Row({QString(), QString(), Utf(table.problem)}));
        return;
    }
    // Labels come from the TRCN with the same ID, matched by position. Values past the labels'
    // count have no label, range or comment.
    const auto labels = viewed_.constantLabels.find(table.chunk.id);
    for (std::size_t i = 0; i < table.value->values.size(); ++i) {
        QString label, range, comment;
        if (labels != viewed_.constantLabels.end() && i < labels->second.entries.size()) {
            const ConstantLabel& entry = labels->second.entries[i];
            label = ArchiveText(entry.label);
            comment = ArchiveText(entry.comment);
            // rangeEnforced is optional. When it is absent, no range is shown; when it is false,
            // the range is marked "not enforced".
            if (entry.rangeEnforced)
                range =
                    QStringLiteral("%1 to %2%3")
                        .arg(entry.minimum)
                        .arg(entry.maximum)
                        .arg(*entry.rangeEnforced ? QString() : QStringLiteral(" (not enforced)"));
        }
        constantsModel_->appendRow(Row(
            {QString::number(i), QString::number(table.value->values[i]), label, range, comment}));
    }
    constantsTable->resizeColumnsToContents();
}

// Lists the chosen TTAB's interactions. When the chunk did not decode, or its table was not
// decoded, a single row gives the reason.
void ObjectViewer::showInteractions() {
    ResetModel(interactionsModel_,
               {QStringLiteral("#"), QStringLiteral("Menu Text"), QStringLiteral("Action"),
                QStringLiteral("Guard"), QStringLiteral("Flags"), QStringLiteral("Autonomy"),
                QStringLiteral("Advertisements")});
    const int row = interactionsChooser->currentIndex();
    if (row < 0 || row >= static_cast<int>(viewed_.interactions.size()))
        return;
    const auto& table = viewed_.interactions[static_cast<std::size_t>(row)];
    if (!table.value || !table.value->decoded) {
        interactionsModel_->appendRow(
            Row({QString(), table.value ? Utf(table.value->notDecoded) : Utf(table.problem)}));
        return;
    }
    // The menu text is the entry at the interaction's text index in the TTAs with the same ID. It
    // is blank when that chunk or entry is missing.
    const auto texts = viewed_.interactionTexts.find(table.chunk.id);
    for (std::size_t i = 0; i < table.value->interactions.size(); ++i) {
        const Interaction& entry = table.value->interactions[i];
        QString text;
        if (texts != viewed_.interactionTexts.end())
            if (const ListedString* listed = texts->second.text(entry.textIndex))
                text = ArchiveText(listed->value);
        // Each set bit of the 32 flag bits is listed by name, or as "bit n" where it has none:
        // flags 0x5 list bits 0 and 2.
        QStringList flags;
        for (unsigned bit = 0; bit < 32; ++bit)
            if ((entry.flags & (1u << bit)) != 0) {
                const char* name = InteractionFlagName(bit);
                flags << (name ? QString::fromLatin1(name) : QStringLiteral("bit %1").arg(bit));
            }
        QStringList ads;
        for (std::size_t m = 0; m < entry.motives.size(); ++m) {
            const MotiveAdvertisement& ad = entry.motives[m];
            // A motive with zero value and zero minimum is left out. The others show the range
            // that AdvertisedRange gives.
            if (ad.value == 0 && ad.minimum == 0)
                continue;
            const auto range = AdvertisedRange(ad);
            const char* motive = MotiveName(static_cast<unsigned>(m));
            ads << QStringLiteral("%1 %2..%3")
                       .arg(motive ? QString::fromLatin1(motive)
                                   : QStringLiteral("motive %1").arg(m))
                       .arg(range[0])
                       .arg(range[1]);
        }
        interactionsModel_->appendRow(
            Row({QString::number(i), text, treeText(entry.action),
                 entry.guard == 0 ? QStringLiteral("always") : treeText(entry.guard),
                 flags.join(QStringLiteral(", ")), QString::number(entry.autonomyThreshold),
                 ads.join(QStringLiteral("; "))}));
    }
    interactionsTable->resizeColumnsToContents();
}

// A slot table's records are its `slots`, which Qt's keywords would take for their own.
#pragma push_macro("slots")
#undef slots
// Lists the chosen SLOT table's records, one row each. An undecodable table shows its reason as a
// single row.
void ObjectViewer::showSlots() {
    ResetModel(slotsModel_, {QStringLiteral("#"), QStringLiteral("Type"), QStringLiteral("Offset"),
                             QStringLiteral("Standing"), QStringLiteral("Sitting"),
                             QStringLiteral("Ground"), QStringLiteral("Routing Flags"),
                             QStringLiteral("Snap Target"), QStringLiteral("Proximity")});
    const int row = slotsChooser->currentIndex();
    if (row < 0 || row >= static_cast<int>(viewed_.slotTables.size()))
        return;
    const auto& table = viewed_.slotTables[static_cast<std::size_t>(row)];
    if (!table.value) {
        slotsModel_->appendRow(Row({QString(), Utf(table.problem)}));
        return;
    }
    for (std::size_t i = 0; i < table.value->slots.size(); ++i) {
        const Slot& slot = table.value->slots[i];
        slotsModel_->appendRow(Row({QString::number(i), QString::number(slot.type),
                                    QStringLiteral("%1, %2, %3")
                                        .arg(slot.offset[0])
                                        .arg(slot.offset[1])
                                        .arg(slot.offset[2]),
                                    QString::number(slot.standing), QString::number(slot.sitting),
                                    QString::number(slot.ground),
                                    QStringLiteral("0x") + Hex(std::uint32_t(slot.routingFlags), 8),
                                    QString::number(slot.snapTarget),
                                    QStringLiteral("%1 to %2, best %3")
                                        .arg(slot.minProximity)
                                        .arg(slot.maxProximity)
                                        .arg(slot.optimalProximity)}));
    }
    slotsTable->resizeColumnsToContents();
}

#pragma pop_macro("slots")

// --- Tabs and chunks ---------------------------------------------------------------------------

void ObjectViewer::showTab(Tab tab) {
    // Relies on the tabs having been added in the order of the Tab values.
    tabs->setCurrentIndex(static_cast<int>(tab));
}

ObjectViewer::Tab ObjectViewer::currentTab() const {
    return static_cast<Tab>(tabs->currentIndex());
}

// Shows the chunk at a file offset in the tab that lists it. It tries sprites, palettes, draw
// groups, trees and function tables in turn, then constants, interactions and slots, and returns
// false when no list holds that offset.
bool ObjectViewer::showChunk(std::uint64_t offset) {
    const ArchiveGraphics& graphics = viewed_.graphics;
    for (const auto& sprite : graphics.sprites)
        if (sprite.offset == offset && selectFrame(sprite.id, 0)) {
            showTab(Tab::Sprites);
            return true;
        }
    for (std::size_t i = 0; i < graphics.palettes.size(); ++i)
        if (graphics.palettes[i].offset == offset) {
            paletteChooser->setCurrentIndex(static_cast<int>(i));
            showTab(Tab::Palette);
            return true;
        }
    for (std::size_t i = 0; i < graphics.drawGroups.size(); ++i)
        if (graphics.drawGroups[i].offset == offset) {
            drawGroupChooser->setCurrentIndex(static_cast<int>(i));
            showTab(Tab::Drawing);
            return true;
        }
    for (std::size_t i = 0; i < viewed_.trees.size(); ++i)
        if (viewed_.trees[i].chunk.offset == offset) {
            // Jumping to a tree starts a new history, as opening from the function list does.
            history_.clear();
            showTree(static_cast<int>(i), 0);
            showTab(Tab::Behaviour);
            return true;
        }
    for (std::size_t i = 0; i < viewed_.functionTables.size(); ++i)
        if (viewed_.functionTables[i].chunk.offset == offset) {
            // The object of the table's ID, when the archive has one.
            const auto& objects = document_->catalog().objd.entries;
            // The loop does not stop at a match, so when several objects share the ID the last one
            // stays selected. With none, the current object's table is shown.
            for (std::size_t o = 0; o < objects.size(); ++o)
                if (objects[o].id == std::int32_t{viewed_.functionTables[i].chunk.id})
                    selectObject(static_cast<int>(o));
            showTab(Tab::Functions);
            return true;
        }
    // Picks the entry at this offset in one list, selects it in that list's chooser and shows its
    // tab. The chooser's signal redraws the table.
    const auto choose = [&](const auto& list, QComboBox* chooser, Tab tab) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].chunk.offset == offset) {
                chooser->setCurrentIndex(static_cast<int>(i));
                showTab(tab);
                return true;
            }
        return false;
    };
    return choose(viewed_.constants, constantsChooser, Tab::Constants) ||
           choose(viewed_.interactions, interactionsChooser, Tab::Interactions) ||
           choose(viewed_.slotTables, slotsChooser, Tab::Slots);
}

// --- Export and import -------------------------------------------------------------------------

namespace {

// "sprite-256-2.png" -> "sprite-256-2-depth.png".
QString DepthFileName(const QString& path) {
    // completeBaseName keeps every dot but the last, so "a.b.png" becomes "a.b-depth.png" in the
    // same folder.
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .filePath(info.completeBaseName() + QStringLiteral("-depth.") + info.suffix());
}

} // namespace

// On failure it tells the user, with a note that nothing was written, and returns nothing. Both
// callers then stop.
std::optional<Picture> ObjectViewer::ReadPicture(const QString& path, const QString& title) {
    Result<Picture> picture = LoadPictureFile(SystemFileName(path));
    if (!picture) {
        ShowMessage(this,
                    Utf(DescribeFailure(picture.failure(), path.toStdString())) +
                        QStringLiteral(" Nothing was written."),
                    title);
        return std::nullopt;
    }
    return std::move(picture).value();
}

// Writes the selected frame, drawn with the current options, as a PNG. A frame with depth also
// gets a "-depth" grey PNG beside it.
void ObjectViewer::exportSprite() {
    const QString title = QStringLiteral("Export Sprite");
    std::size_t index = 0;
    const GraphicsChunk<Sprite>* chunk = selectedSprite(&index);
    if (chunk == nullptr) {
        ShowMessage(this, QStringLiteral("The archive holds no sprite frame to export."), title);
        return;
    }
    const SpriteFrame& frame = chunk->value.frames[index];
    const DrawnFrame drawn = DrawSpriteFrame(
        frame, PaletteForFrame(viewed_.graphics, chunk->value, frame, nullptr), drawOptions());
    if (drawn.colour.pixels.empty()) {
        ShowMessage(this,
                    QStringLiteral("Frame %1 of sprite %2 has nothing to draw (%3); nothing was "
                                   "exported.")
                        .arg(index)
                        .arg(chunk->id)
                        .arg(StateText(frame)),
                    title);
        return;
    }
    // The dialog is shared with the rest of the program. Its filter, suffix and proposed name are
    // set on each use, and the proposed name is "sprite-ID-frame.png" beside the archive.
    fileDialog_.filter = QStringLiteral("PNG Pictures (*.png)|*.png|All Files (*.*)|*.*");
    fileDialog_.defaultSuffix = QStringLiteral("png");
    fileDialog_.initialFolder =
        QDir(QFileInfo(document_->shownPath()).absolutePath())
            .filePath(QStringLiteral("sprite-%1-%2.png").arg(chunk->id).arg(index));
    if (!fileDialog_.ShowSave(this))
        return;
    const QString chosen =
        QDir::toNativeSeparators(QFileInfo(fileDialog_.fileName).absoluteFilePath());
    QStringList targets{chosen};
    std::vector<std::vector<std::uint8_t>> contents{EncodeRgbaPng(drawn.colour)};
    if (drawn.depth) {
        targets << QDir::toNativeSeparators(DepthFileName(chosen));
        contents.push_back(EncodeGreyPng(*drawn.depth));
    }
    // An empty encoding means this build has no PNG writer, so nothing is written.
    if (std::any_of(contents.begin(), contents.end(),
                    [](const auto& png) { return png.empty(); })) {
        ShowMessage(this, QStringLiteral("This build of Tessilor writes no PNG files."), title);
        return;
    }
    // Every target that exists must be confirmed before any file is written. Declining one writes
    // none.
    for (const QString& target : targets)
        if (QFileInfo::exists(target) && !ConfirmReplace(this, target, title))
            return;
    // The files are written in order. If the depth file fails, the colour file written before it
    // stays.
    for (int i = 0; i < targets.size(); ++i) {
        const Status written =
            WriteWholeFile(SystemFileName(targets[i]), contents[static_cast<std::size_t>(i)],
                           OutputFile(ExistingTarget::Replace));
        if (!written) {
            ShowMessage(this,
                        QStringLiteral("The sprite was not exported. ") +
                            Utf(DescribeFailure(written.failure(), targets[i].toStdString())),
                        title);
            return;
        }
    }
    statusBar()->showMessage(QStringLiteral("Frame %1 of sprite %2 was written to %3.")
                                 .arg(index)
                                 .arg(chunk->id)
                                 .arg(targets.join(QStringLiteral(" and "))),
                             15000);
}

// Replaces one frame of a version 1000 SPR2 with a picture file. The order is: the writability
// check, the sprite, the palette, the file, the size limits, the optional depth picture, the
// encoding, the user's consent, a fresh read of the body, and the write.
void ObjectViewer::importSprite() {
    const QString title = QStringLiteral("Import Sprite");
    if (!document_->writable()) {
        ShowMessage(this, ReadOnlyNote(*document_) + QStringLiteral(". Nothing was written."),
                    title);
        return;
    }
    std::size_t index = 0;
    const GraphicsChunk<Sprite>* selected = selectedSprite(&index);
    if (selected == nullptr) {
        ShowMessage(this, QStringLiteral("The archive holds no sprite frame to replace."), title);
        return;
    }
    const GraphicsChunk<Sprite> chunk = *selected; // the archive is read anew after the write
    // Any other sprite kind or version is refused before a file is chosen.
    if (chunk.value.kind != SpriteKind::Spr2 || chunk.value.version != 1000) {
        ShowMessage(this,
                    QStringLiteral("Sprite %1 is not a version 1000 SPR2, the only sprites "
                                   "Tessilor writes; nothing was written.")
                        .arg(chunk.id),
                    title);
        return;
    }
    const SpriteFrame& old = chunk.value.frames[index];
    // Picture colours are mapped to the palette the old frame is drawn with, so a frame with no
    // palette, or an empty one, cannot be imported.
    const SpritePalette* palette = PaletteForFrame(viewed_.graphics, chunk.value, old, nullptr);
    if (palette == nullptr || palette->colours.empty()) {
        ShowMessage(this,
                    QStringLiteral("The archive holds no palette to map the picture's colours "
                                   "to; nothing was written."),
                    title);
        return;
    }
    fileDialog_.filter = QStringLiteral(
        "Pictures (*.png *.bmp *.jpg *.jpeg)|*.png;*.bmp;*.jpg;*.jpeg|All Files (*.*)|*.*");
    fileDialog_.defaultSuffix.clear();
    fileDialog_.initialFolder = QFileInfo(document_->shownPath()).absolutePath();
    fileDialog_.fileName.clear();
    if (!fileDialog_.ShowOpen(this))
        return;
    const QString chosen =
        QDir::toNativeSeparators(QFileInfo(fileDialog_.fileName).absoluteFilePath());
    std::optional<Picture> read = ReadPicture(chosen, title);
    if (!read)
        return;
    const Picture& picture = *read;
    // The width and height are multiplied in 64 bits, so the pixel-count check cannot overflow:
    // 70000 × 70000 stays exact.
    if (picture.width > kLargestFrameSide || picture.height > kLargestFrameSide ||
        std::uint64_t(picture.width) * std::uint64_t(picture.height) > kLargestFramePixels) {
        ShowMessage(this,
                    QStringLiteral("A sprite frame is at most %1 pixels wide and high, and holds "
                                   "at most %2 pixels; %3 is %4 x %5. Nothing was written.")
                        .arg(kLargestFrameSide)
                        .arg(kLargestFramePixels)
                        .arg(chosen)
                        .arg(picture.width)
                        .arg(picture.height),
                    title);
        return;
    }
    // The depth picture that Export Sprite wrote beside it goes with it, when its size matches.
    std::optional<Picture> depth;
    const QString depthName = QDir::toNativeSeparators(DepthFileName(chosen));
    // A depth file that exists but cannot be read stops the import. One of another size is
    // dropped, and MakeSpriteFrame then works without it.
    if (QFileInfo::exists(depthName)) {
        depth = ReadPicture(depthName, title);
        if (!depth)
            return;
        if (depth->width != picture.width || depth->height != picture.height)
            depth.reset();
    }
    const MadeSpriteFrame made = MakeSpriteFrame(old, picture, *palette, depth);
    auto encoded = EncodeSpr2Frame(made.frame);
    if (!encoded) {
        ShowMessage(this,
                    QStringLiteral("The picture cannot be stored as a frame: %1; nothing was "
                                   "written.")
                        .arg(Utf(encoded.failure().reason)),
                    title);
        return;
    }
    const QString backup =
        document_->backedUp()
            ? QStringLiteral("The backup made earlier keeps the archive as it was when opened.")
            : QStringLiteral("The archive as it is now is kept first in its .bak copy.");
    const QString depthNote =
        depth ? QStringLiteral("Its depth comes from %1.").arg(depthName)
              : QStringLiteral("Its depth is the old frame's where the size is the same, else "
                               "flat.");
    // Cancel is the default answer, so Enter on the question writes nothing.
    if (AskQuestion(this,
                    QStringLiteral("Replace frame %1 of sprite %2 (%3 x %4) in %5 with %6 (%7 x "
                                   "%8)?\n\nColours the palette lacks become its nearest "
                                   "colours. %9 %10")
                        .arg(index)
                        .arg(chunk.id)
                        .arg(old.width)
                        .arg(old.height)
                        .arg(document_->fileName(), chosen)
                        .arg(picture.width)
                        .arg(picture.height)
                        .arg(depthNote, backup),
                    QStringLiteral("Replace Frame"), QStringLiteral("Cancel"), title,
                    MessageAnswer::Cancel) != MessageAnswer::Ok)
        return;

    // The other frames keep their bytes exactly, as read from the file the graphics came from.
    std::vector<std::uint8_t> body(static_cast<std::size_t>(chunk.bodySize));
    {
        // The body is read anew rather than kept from the snapshot, and the file's stamp must
        // still be the snapshot's. Otherwise the offset, size and frames in viewed_ may describe a
        // different file.
        Result<ArchiveFile> file = ArchiveFile::Open(document_->path());
        if (!file || !(file->stamp() == viewed_.stamp) ||
            !file->read(chunk.offset + kChunkHeaderSize, body.size(), body.data())) {
            ShowMessage(this,
                        QStringLiteral("The archive changed since it was read; nothing was "
                                       "written. F5 reads it again."),
                        title);
            return;
        }
    }
    // Builds the new chunk body with frame `index` replaced by the encoded one, from the body just
    // read.
    auto newBody = Spr2BodyWithFrame(chunk.value, body, index, encoded.value());
    if (!newBody) {
        ShowMessage(this, Utf(newBody.failure().reason) + QStringLiteral("; nothing was written."),
                    title);
        return;
    }
    // Records the chunk as it was read (offset, type, ID and the snapshot's stamp) for
    // ImportChunkData.
    const ChunkAsRead asRead{chunk.offset, ChunkCode("SPR2"), chunk.id, viewed_.stamp};
    const QString what = QStringLiteral("Frame %1 of sprite %2").arg(index).arg(chunk.id);
    // The write runs off the GUI thread: it takes the path, not the document.
    const std::string path = document_->path();
    // The document decides whether a backup is made first and passes that as backUpFirst. The
    // lambda moves newBody out, so it is meant to run once.
    const Status written = document_->Rewrite(what, [&](bool backUpFirst) {
        return ImportChunkData(path, asRead, std::move(newBody).value(), backUpFirst);
    });
    if (!written) {
        ShowMessage(
            this,
            QStringLiteral("The sprite was not imported. ") +
                Utf(DescribeFailure(written.failure(), document_->shownPath().toStdString())),
            title);
        return;
    }
    // The lists may have been rebuilt since the write, so the frame is selected again by sprite ID
    // and frame index rather than by row.
    selectFrame(chunk.id, index);
    statusBar()->showMessage(
        QStringLiteral("%1 is now %2 (%3 pixels given the palette's nearest colour).")
            .arg(what, chosen)
            .arg(made.changedColours),
        15000);
}

} // namespace tessilor
