#include "viewers/MenuEditor.h"

#include "app/archive_document.h"
#include "app/archive_text.h"
#include "app/message_box.h"
#include "iff/code_page.h"
#include "viewers/string_table_edit.h"
#include "viewers/text_editing.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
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

MenuEditor::MenuEditor(QWidget* owner, std::shared_ptr<ArchiveDocument> document)
    : QDialog(owner), document_(std::move(document)), catalog_(document_->catalog()) {
    connect(document_.get(), &ArchiveDocument::rewritten, this, &MenuEditor::reload);
    // Another program's change: shown at once, unless texts were typed, which stay.
    connect(document_.get(), &ArchiveDocument::changedOnDisk, this, [this] {
        keepTypedText();
        if (pendingEdits() == 0)
            reload();
        else
            offerReload();
    });
    // A file removed or moved away: what is shown and typed stays, read-only.
    connect(document_.get(), &ArchiveDocument::removed, this,
            [this] { checkEditable(Combo1->currentIndex()); });
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Menu Options Editor"));
    setModal(false);
    resize(480, 360);

    Label5 = new QLabel(QStringLiteral("ID Number"), this);
    Combo1 = new QComboBox(this);
    Combo1->setToolTip(QStringLiteral("The pie menu's text table (TTAs chunk), by chunk ID"));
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
    Text2 = new QPlainTextEdit(this);
    Text2->setReadOnly(true);
    textLabel = new QLabel(QStringLiteral("Menu Text:"), this);
    menuText = new QLineEdit(this);
    menuText->setReadOnly(true);
    reason = new QLabel(this);
    reason->setWordWrap(true);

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
    auto* right = new QVBoxLayout;
    right->addWidget(Text2, 1);
    right->addWidget(textLabel);
    right->addWidget(menuText);
    right->addWidget(reason);
    reloadButton = MakeReloadButton(this);
    connect(reloadButton, &QPushButton::clicked, this, [this] {
        texts_.texts.clear();
        notes_.texts.clear();
        reload();
    });
    right->addWidget(reloadButton, 0, Qt::AlignLeft);
    layout->addWidget(tv1, 3, 0, 2, 1);
    layout->addLayout(right, 3, 1);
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
    connect(Command3, &QPushButton::clicked, this, &MenuEditor::Save);
    // Closing the window any other way drops the changes, as Cancel does.
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
    connect(menuText, &QLineEdit::editingFinished, this, &MenuEditor::keepTypedText);
    connect(Text2, &QPlainTextEdit::textChanged, this, &MenuEditor::keepTypedNote);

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
    Result<PieMenuStrings> read = ReadPieMenuStrings(document_->path(), catalog_, tableIndex);
    if (!read) {
        // The archive has gone or cannot be read since it was opened: the tree stays empty.
        ShowMessage(this, QString::fromStdString(DescribeFailure(
                              read.failure(), document_->shownPath().toStdString())));
        checkEditable(-1);
        return;
    }
    entries_ = std::move(read->entries);
    // The chunk ID in the chunk header replaces the map's in the main window's catalog, so a
    // later opening of this window lists it; only while that catalog is still this archive's.
    if (const ChunkEntry* mine = catalog_.ttas.entry(tableIndex))
        document_->KeepHeaderId(ChunkType::TTAs, tableIndex, mine->offset, read->id);
    checkEditable(tableIndex);
    fillTree(-1);
}

void MenuEditor::fillTree(int selectEntry) {
    // The tree shows the texts as they would be written: each typed text in place of its entry's.
    std::vector<PieMenuEntry> shown = entries_;
    for (const auto& [where, typed] : texts_.texts) {
        if (where.first != Combo1->currentIndex() || where.second >= static_cast<int>(shown.size()))
            continue;
        // A character the code page lacks shows as "?" until OK refuses it.
        std::string refused;
        shown[static_cast<std::size_t>(where.second)].text =
            Utf8ToWindows1252(typed.toStdString(), refused).value_or(std::string("?"));
    }
    const QSignalBlocker quiet(tv1);
    tv1->clear();
    QList<QTreeWidgetItem*> topLevel;
    QTreeWidgetItem* selected = nullptr;
    const auto remember = [&](QTreeWidgetItem* item, const MenuNode& node) {
        if (selected == nullptr && selectEntry >= 0 && node.entryIndex == selectEntry)
            selected = item;
    };
    for (const MenuNode& node : tessilor::BuildMenuTree(shown)) {
        QTreeWidgetItem* item = MakeNode(node);
        remember(item, node);
        for (const MenuNode& command : node.children) {
            QTreeWidgetItem* child = MakeNode(command);
            remember(child, command);
            item->addChild(child);
        }
        topLevel.append(item);
    }
    tv1->addTopLevelItems(topLevel);
    tv1->expandAll();
    if (selected != nullptr) {
        tv1->setCurrentItem(selected);
        return;
    }
    // No node is chosen yet: no text to show or edit.
    const QSignalBlocker quietNote(Text2);
    const QSignalBlocker quietText(menuText);
    Text2->clear();
    menuText->clear();
    Text2->setReadOnly(true);
    menuText->setReadOnly(true);
}

void MenuEditor::checkEditable(int tableIndex) {
    editable_ = false;
    QString why;
    if (tableIndex < 0) {
        // nothing shown
    } else if (!document_->writable()) {
        why = ReadOnlyNote(*document_);
    } else if (const Result<StringTableBody> table =
                   ReadEditableTable(document_->path(), catalog_, ChunkType::TTAs, tableIndex);
               !table) {
        why = ReadOnlyReason(table.failure(), document_->path());
    } else {
        // A text is written to the entry the tree shows as its number, or not at all.
        std::vector<std::string> shown;
        for (const PieMenuEntry& entry : entries_)
            shown.push_back(entry.text);
        const auto matched = MatchShownTexts(ChunkType::TTAs, table.value(), shown);
        editable_ = matched.ok();
        if (!matched)
            why = ReadOnlyReason(matched.failure(), document_->path());
    }
    reason->setText(why);
    menuText->setReadOnly(true);
    Text2->setReadOnly(true);
}

int MenuEditor::shownEntry() const {
    const QTreeWidgetItem* node = tv1->currentItem();
    if (node == nullptr)
        return -1;
    const int index = node->data(0, kEntryIndexRole).toInt();
    return index >= 0 && static_cast<std::size_t>(index) < entries_.size() ? index : -1;
}

void MenuEditor::keepTypedText() {
    const int entry = shownEntry();
    if (!editable_ || entry < 0)
        return;
    texts_.keep({Combo1->currentIndex(), entry}, menuText->text(),
                ArchiveText(entries_[static_cast<std::size_t>(entry)].text));
    fillTree(entry);
}

void MenuEditor::keepTypedNote() {
    const int entry = shownEntry();
    if (!editable_ || entry < 0)
        return;
    notes_.keep({Combo1->currentIndex(), entry}, Text2->toPlainText(),
                ArchiveLines(entries_[static_cast<std::size_t>(entry)].note));
}

void MenuEditor::reject() {
    keepTypedText(); // the text being typed counts too
    if (pendingEdits() > 0 && !ConfirmDiscard(this, QStringLiteral("the menu texts")))
        return;
    QDialog::reject();
}

void MenuEditor::Save() {
    keepTypedText(); // the text being typed counts too
    if (pendingEdits() == 0) {
        close();
        return;
    }
    // Every text is encoded before the question, and the question comes before any write.
    std::map<int, std::vector<TextEdit>> byTable;
    const auto encode = [&](const TypedTexts& typed, EntryText kind) {
        for (const auto& [where, text] : typed.texts) {
            const QString what =
                QStringLiteral("%1 of entry %2 of menu %3")
                    .arg(kind == EntryText::Value ? QStringLiteral("text") : QStringLiteral("note"),
                         QString::number(where.second), Combo1->itemText(where.first));
            auto bytes = EncodeTypedText(
                this, what, kind == EntryText::Value ? text : StoredLines(text), ChunkType::TTAs);
            if (!bytes)
                return false;
            byTable[where.first].push_back(TextEdit{where.second, kind, std::move(*bytes)});
        }
        return true;
    };
    if (!encode(texts_, EntryText::Value) || !encode(notes_, EntryText::Comment))
        return;
    if (!AskBeforeTextWrite(this, document_->backedUp()))
        return;
    for (const auto& [table, edits] : byTable) {
        if (!WriteTextsOfTable(this, *document_, catalog_, ChunkType::TTAs, table, edits,
                               QStringLiteral("menu ") + Combo1->itemText(table)))
            return; // the chunks written so far are in the file; the rest stay to be saved
        texts_.forgetTable(table);
        notes_.forgetTable(table); // the document's signal has shown the file's texts
    }
    close();
}

void MenuEditor::keyPressEvent(QKeyEvent* event) {
    // Enter in the text box finishes the text; it does not press Cancel.
    if (menuText->hasFocus() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        keepTypedText();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MenuEditor::offerReload() {
    reason->setText(ChangedOnDiskNote());
    reloadButton->show();
}

void MenuEditor::reload() {
    reloadButton->hide();
    catalog_ = document_->catalog();
    if (Combo1->currentIndex() >= 0)
        BuildMenuTree(Combo1->currentIndex());
}

void MenuEditor::ShowNote(const QTreeWidgetItem* node) {
    const int index = node->data(0, kEntryIndexRole).toInt();
    const QSignalBlocker quietNote(Text2);
    const QSignalBlocker quietText(menuText);
    const bool entry = index >= 0 && static_cast<std::size_t>(index) < entries_.size();
    menuText->setReadOnly(!editable_ || !entry);
    Text2->setReadOnly(!editable_ || !entry);
    if (!entry) {
        Text2->clear(); // a group node
        menuText->clear();
        return;
    }
    const std::pair<int, int> where{Combo1->currentIndex(), index};
    const PieMenuEntry& stored = entries_[static_cast<std::size_t>(index)];
    Text2->setPlainText(notes_.shown(where, ArchiveLines(stored.note)));
    menuText->setText(texts_.shown(where, ArchiveText(stored.text)));
}

} // namespace tessilor
