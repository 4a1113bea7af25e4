#include "viewers/MenuEditor.h"

#include "app/FrmMain.h"
#include "app/archive_text.h"
#include "app/message_box.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace tessilor {

namespace {

QTreeWidgetItem* MakeNode(const MenuNode& node) {
    auto* item = new QTreeWidgetItem(QStringList{ArchiveText(node.text)});
    item->setData(0, MenuEditor::kEntryIndexRole, node.entryIndex);
    return item;
}

} // namespace

MenuEditor::MenuEditor(FrmMain& main)
    : QDialog(&main), main_(main), archivePath_(main.ArchivePath()), archiveName_(main.iffname),
      catalog_(main.catalog) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Menu Options Editor"));
    setModal(false);
    resize(480, 360);

    Label5 = new QLabel(QStringLiteral("ID Number"), this);
    Combo1 = new QComboBox(this);
    Combo1->setEditable(false);
    Label4 = new QLabel(QStringLiteral("Language"), this);
    Combo2 = new QComboBox(this);
    // Locked: it shows its one language as usual but takes no input.
    Combo2->setFocusPolicy(Qt::NoFocus);
    Combo2->setAttribute(Qt::WA_TransparentForMouseEvents);

    Label1 = new QLabel(QStringLiteral("Menu Commands:"), this);
    tv1 = new QTreeWidget(this);
    tv1->setHeaderHidden(true);
    tv1->setColumnCount(1);
    tv1->setSelectionMode(QAbstractItemView::SingleSelection);
    Label3 = new QLabel(QStringLiteral("Developer Notes:"), this);
    Text2 = new QPlainTextEdit(this); // the user may type in it; nothing is kept

    Command3 = new QPushButton(QStringLiteral("OK"), this);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Command3->setAutoDefault(false);
    Command2->setAutoDefault(false);
    Command2->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command3);
    buttons->addWidget(Command2);
    auto* layout = new QGridLayout(this);
    layout->addWidget(Label5, 0, 0);
    layout->addWidget(Label4, 0, 1);
    layout->addWidget(Combo1, 1, 0);
    layout->addWidget(Combo2, 1, 1);
    layout->addWidget(Label1, 2, 0);
    layout->addWidget(Label3, 2, 1);
    layout->addWidget(tv1, 3, 0, 2, 1);
    layout->addWidget(Text2, 3, 1);
    layout->addLayout(buttons, 4, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(3, 1);

    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            BuildMenuTree(index);
    });
    connect(tv1, &QTreeWidget::itemClicked, this,
            [this](const QTreeWidgetItem* node) { ShowNote(node); });
    // Moving through the tree with the keyboard shows the notes as clicking does.
    connect(tv1, &QTreeWidget::currentItemChanged, this, [this](const QTreeWidgetItem* node) {
        if (node != nullptr)
            ShowNote(node);
    });
    connect(Command3, &QPushButton::clicked, this, &QWidget::close);
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);

    load();
}

void MenuEditor::load() {
    const ChunkTable& menus = catalog_.ttas;
    if (menus.count <= 0)
        return; // empty lists and an empty tree
    {
        // Adding the first ID would select it already; the tree is built once, below.
        const QSignalBlocker quiet(Combo1);
        for (int i = 0; i < menus.count; ++i)
            Combo1->addItem(QString::number(menus.entry(i)->id));
        Combo1->setCurrentIndex(0);
    }
    BuildMenuTree(0);
    Combo2->addItem(QStringLiteral("01 - US/English"));
    Combo2->setCurrentIndex(0);
}

void MenuEditor::BuildMenuTree(int tableIndex) {
    tv1->clear();
    entries_.clear();
    Result<PieMenuStrings> read = ReadPieMenuStrings(archivePath_, catalog_, tableIndex);
    if (!read) {
        // The archive has gone or cannot be read since it was opened: the tree stays empty.
        ShowMessage(this, QString::fromStdString(
                              DescribeFailure(read.failure(), archiveName_.toStdString())));
        return;
    }
    entries_ = std::move(read->entries);
    // The chunk ID in the chunk header replaces the map's in the main window's catalog, so a
    // later opening of this window lists it; only while that catalog is still this archive's.
    const ChunkEntry* mine = catalog_.ttas.entry(tableIndex);
    ChunkEntry* shared = main_.catalog.ttas.entry(tableIndex);
    if (mine != nullptr && shared != nullptr && shared->offset == mine->offset &&
        main_.ArchivePath() == archivePath_)
        shared->id = read->id;

    QList<QTreeWidgetItem*> topLevel;
    for (const MenuNode& node : tessilor::BuildMenuTree(entries_)) {
        QTreeWidgetItem* item = MakeNode(node);
        for (const MenuNode& command : node.children)
            item->addChild(MakeNode(command));
        topLevel.append(item);
    }
    tv1->addTopLevelItems(topLevel);
    tv1->expandAll();
}

void MenuEditor::Reload() {
    // A window of an archive the main window no longer has open keeps what it shows.
    if (main_.ArchivePath() != archivePath_)
        return;
    catalog_ = main_.catalog;
    if (Combo1->currentIndex() >= 0)
        BuildMenuTree(Combo1->currentIndex());
}

void MenuEditor::ShowNote(const QTreeWidgetItem* node) {
    const int index = node->data(0, kEntryIndexRole).toInt();
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) {
        Text2->clear(); // a group node
        return;
    }
    Text2->setPlainText(ArchiveText(entries_[static_cast<std::size_t>(index)].note));
}

} // namespace tessilor
