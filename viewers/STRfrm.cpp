/*
 * Runs a string-table window over its own copy of the document's chunk catalog. The constructor
 * builds the controls, lists every STR# chunk in Combo1 and shows the first. Each table change
 * reads that table into strings_, checks whether it can be edited and fills List1. Choosing a row
 * shows the text typed earlier from edits_, or else the stored one; typing keeps it in edits_
 * under (table, row), so edits survive a switch of tables. Save encodes every kept text, asks
 * once, then writes table by table, and reload copies the catalog again. Every change the code
 * makes to Text1 happens with its signals blocked, so only typing reaches keepTypedText.
 */
#include "viewers/STRfrm.h"

#include "app/archive_document.h"
#include "app/archive_text.h"
#include "app/file_dialog.h"
#include "app/file_names.h"
#include "app/message_box.h"
#include "iff/file_path.h"
#include "viewers/string_table_edit.h"
#include "viewers/string_tables.h"
#include "viewers/text_editing.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tessilor {

// document_ is declared before catalog_, so it has already been moved in when catalog_ is copied
// from it; reordering those members would read through an empty pointer.
STRfrm::STRfrm(QWidget* owner, std::shared_ptr<ArchiveDocument> document)
    : QDialog(owner, Qt::Window), document_(std::move(document)), catalog_(document_->catalog()) {
    connect(document_.get(), &ArchiveDocument::rewritten, this, &STRfrm::reload);
    // Another program's change: shown at once, unless strings were typed, which stay.
    connect(document_.get(), &ArchiveDocument::changedOnDisk, this, [this] {
        // With nothing typed, the file's texts are shown at once; otherwise offerReload keeps the
        // typed texts and leaves the choice to the user.
        if (pendingEdits() == 0)
            reload();
        else
            offerReload();
    });
    // A file removed or moved away: what is shown and typed stays, read-only.
    connect(document_.get(), &ArchiveDocument::removed, this,
            [this] { checkEditable(Combo1->currentIndex()); });
    // Closing destroys the window, along with its catalog copy and any typed texts.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Strings Editor"));
    resize(500, 320);

    Label2 = new QLabel(QStringLiteral("Select STR#:"), this);
    Combo1 = new QComboBox(this);
    Combo1->setToolTip(QStringLiteral("The string table (STR# chunk): \"#\", its chunk ID, then "
                                      "its name"));
    List1 = new QListWidget(this);
    Label1 = new QLabel(QStringLiteral("Select Language (If availible):"), this);
    // Shows the one language the program offers; it has no entries to choose from.
    Combo2 = new QComboBox(this);
    Combo2->setEditable(true);
    // An editable combo with a read-only line edit shows a text with no entry to pick.
    Combo2->lineEdit()->setReadOnly(true);
    Combo2->setEditText(QStringLiteral("01 - US/English"));
    Label4 = new QLabel(QStringLiteral("String Contents:"), this);
    Text1 = new QPlainTextEdit(this);
    // Starts read-only; checkEditable unlocks it per table.
    Text1->setReadOnly(true);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Command3 = new QPushButton(QStringLiteral("Extract as text"), this);
    Command2 = new QPushButton(QStringLiteral("OK"), this);
    Command1 = new QPushButton(QStringLiteral("Cancel"), this);
    Command1->setDefault(true); // Enter; Esc closes the window as a dialog's cancel does
    reason = new QLabel(this);
    reason->setWordWrap(true);
    connect(Command3, &QPushButton::clicked, this, &STRfrm::extractAsText);
    connect(Command2, &QPushButton::clicked, this, &STRfrm::Save);
    // Closing the window any other way drops the changes, as Cancel does.
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    connect(Text1, &QPlainTextEdit::textChanged, this, &STRfrm::keepTypedText);
    reloadButton = MakeReloadButton(this);
    connect(reloadButton, &QPushButton::clicked, this, [this] {
        // The typed texts are dropped first, so the table read again shows the file's strings and
        // pendingEdits falls to zero.
        edits_.texts.clear();
        reload();
    });

    auto* left = new QVBoxLayout;
    left->addWidget(Label2);
    left->addWidget(Combo1);
    left->addWidget(List1, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(Label1);
    right->addWidget(Combo2);
    right->addWidget(Label4);
    right->addWidget(Text1, 1);
    right->addWidget(reason);
    right->addWidget(reloadButton, 0, Qt::AlignLeft);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 2);
    columns->addLayout(right, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command3);
    buttons->addStretch();
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);

    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Clearing the combo reports index -1, which has no table to show.
        if (index >= 0)
            showTable(index);
    });
    connect(List1, &QListWidget::currentRowChanged, this, &STRfrm::showString);

    {
        // Blocked while filling and while selecting 0, so the first table is read once, by the
        // direct call below.
        const QSignalBlocker quiet(Combo1);
        Combo1->clear();
        for (const ChunkEntry& table : catalog_.strs.entries)
            Combo1->addItem(QStringLiteral("#") + QString::number(table.id) +
                            QStringLiteral(" - ") + ArchiveText(table.name));
    }
    // Without a STR# chunk there is no table to choose, and nothing to extract.
    Command3->setEnabled(Combo1->count() > 0);
    if (Combo1->count() > 0) {
        {
            const QSignalBlocker quiet(Combo1);
            Combo1->setCurrentIndex(0);
        }
        showTable(0);
    }
}

void STRfrm::showTable(int index) {
    {
        const QSignalBlocker quiet(Text1);
        // Blocked so that emptying the box is not taken for typing and kept as an edit.
        Text1->clear();
    }
    strings_.clear();
    const Result<StringTable> read = ReadStringTable(document_->path(), catalog_, index);
    // Hands the ID that the read refreshed in catalog_ on to the document; this runs even when the
    // read failed.
    shareRefreshedId(index);
    {
        const QSignalBlocker quiet(List1);
        // Clearing with signals on would call showString with -1; the rows are refilled quietly
        // below.
        List1->clear();
    }
    if (!read) {
        editable_ = false; // no strings: nothing to type into
        Text1->setReadOnly(true);
        ShowMessage(this,
                    QString::fromStdString(DescribeFailure(read.failure(), document_->path())));
        return;
    }
    strings_ = read->strings;
    checkEditable(index);
    {
        const QSignalBlocker quiet(List1);
        for (std::size_t i = 0; i < strings_.size(); ++i)
            List1->addItem(rowLabel(static_cast<int>(i)));
    }
    // Not blocked: selecting row 0 calls showString for the first string. For a table without
    // strings the list stays without a current row and Text1 stays empty.
    List1->setCurrentRow(0);
}

void STRfrm::checkEditable(int index) {
    editable_ = false;
    QString why;
    // Three checks in turn, and the first that fails gives the reason: the document must be
    // writable, the table must read in the editable layout, and the strings shown must match its
    // entries one to one.
    if (!document_->writable()) {
        why = ReadOnlyNote(*document_);
    } else if (const Result<StringTableBody> table =
                   ReadEditableTable(document_->path(), catalog_, ChunkType::STRs, index);
               !table) {
        why = ReadOnlyReason(table.failure(), document_->path());
    } else {
        // A string is written to the entry the list shows as its number, or not at all.
        std::vector<std::string> shown;
        for (const std::string& string : strings_)
            shown.push_back(ShownString(string));
        const auto matched = MatchShownTexts(ChunkType::STRs, table.value(), shown);
        // When every check passes, why stays empty and clears any earlier reason.
        editable_ = matched.ok();
        if (!matched)
            why = ReadOnlyReason(matched.failure(), document_->path());
    }
    Text1->setReadOnly(!editable_);
    reason->setText(why);
}

QString STRfrm::rowLabel(int row) const {
    // Example: string 0 of a table with a kept edit is labelled "String# 1 *"; the number shown is
    // the row plus one.
    const bool edited = edits_.texts.count({Combo1->currentIndex(), row}) > 0;
    return QStringLiteral("String# ") + QString::number(row + 1) +
           (edited ? QStringLiteral(" *") : QString());
}

void STRfrm::keepTypedText() {
    const int table = Combo1->currentIndex();
    const int row = List1->currentRow();
    // Ignored while read-only and while no valid row is current, as during a rebuild of the list.
    if (!editable_ || row < 0 || static_cast<std::size_t>(row) >= strings_.size())
        return;
    // Keyed by the current table and row; the stored string, converted as it is shown, goes in
    // beside the typed text.
    edits_.keep({table, row}, Text1->toPlainText(),
                ArchiveLines(ShownString(strings_[static_cast<std::size_t>(row)])));
    // Refreshes the row's label so its asterisk follows what edits_ holds.
    List1->item(row)->setText(rowLabel(row));
}

void STRfrm::reject() {
    // Returning before QDialog::reject keeps the window open with everything that was typed.
    if (pendingEdits() > 0 && !ConfirmDiscard(this, QStringLiteral("the strings")))
        return;
    QDialog::reject();
}

void STRfrm::Save() {
    // Nothing typed: closes without a question, since the close passes through reject with nothing
    // pending.
    if (edits_.texts.empty()) {
        close();
        return;
    }
    // Every text is encoded before the question, and the question comes before any write.
    std::map<int, std::vector<TextEdit>> byTable;
    // The keys of edits_.texts are (table, row) pairs; byTable groups them in ascending table
    // order, so each table is written in one call.
    for (const auto& [where, typed] : edits_.texts) {
        const auto [table, row] = where;
        const QString what = QStringLiteral("String# %1 of %2")
                                 .arg(QString::number(row + 1), Combo1->itemText(table));
        auto bytes = EncodeTypedText(this, what, StoredLines(typed), ChunkType::STRs);
        // A text that cannot be encoded stops the save before any write. Its table and string are
        // selected so the user sees it; changing the combo reads that table again through its
        // signal.
        if (!bytes) {
            Combo1->setCurrentIndex(table);
            List1->setCurrentRow(row);
            return;
        }
        byTable[table].push_back(TextEdit{row, EntryText::Value, std::move(*bytes)});
    }
    // Asked once, and only after every text has been encoded.
    if (!AskBeforeTextWrite(this, document_->backedUp()))
        return;
    for (const auto& [table, edits] : byTable) {
        if (!WriteTextsOfTable(this, *document_, catalog_, ChunkType::STRs, table, edits,
                               Combo1->itemText(table)))
            return; // the tables written so far are in the file; the rest stay to be saved
        edits_.forgetTable(table); // the document's signal has shown the file's texts
    }
    // Every written table was forgotten, so this close meets no pending edits and asks nothing.
    close();
}

void STRfrm::offerReload() {
    // The changed-on-disk note replaces the read-only reason; the typed texts stay in edits_.
    reason->setText(ChangedOnDiskNote());
    reloadButton->show();
}

void STRfrm::reload() {
    reloadButton->hide();
    // A rewrite may move chunks, so the catalog is copied again before the table is read.
    catalog_ = document_->catalog();
    const int table = Combo1->currentIndex();
    // The row is taken before showTable, which always moves to row 0, and is restored when the
    // table still has that many strings.
    const int row = List1->currentRow();
    if (table < 0)
        return;
    showTable(table);
    if (row >= 0 && row < List1->count())
        List1->setCurrentRow(row);
}

void STRfrm::showString(int position) {
    // currentRowChanged sends -1 when the list is cleared, and a stale row may be past the end of
    // strings_.
    if (position < 0 || static_cast<std::size_t>(position) >= strings_.size())
        return;
    // Blocked so that showing a string is not recorded as typing.
    const QSignalBlocker quiet(Text1);
    Text1->setPlainText(
        edits_.shown({Combo1->currentIndex(), position},
                     ArchiveLines(ShownString(strings_[static_cast<std::size_t>(position)]))));
}

void STRfrm::extractAsText() {
    const int index = Combo1->currentIndex();
    // No table at this index, as with an empty combo: nothing to export.
    if (catalog_.strs.entry(index) == nullptr)
        return;
    // Never into the program's own folder: an installed program's folder is the system's (run as
    // root, the export would land among the system's programs). The user chooses, starting
    // beside the archive under the export's name.
    const std::filesystem::path beside =
        StringTableExportPath(catalog_, index, PathFromUtf8(document_->path()).parent_path());
    CommonDialog dialog;
    dialog.filter = QStringLiteral("Text Exports (*.cst)|*.cst|All Files (*.*)|*.*");
    dialog.defaultSuffix = QStringLiteral("cst");
    dialog.initialFolder = ShownFileName(Utf8FromPath(beside));
    if (!dialog.ShowSave(this))
        return;
    // The dialog replaces nothing by itself: an existing file goes only when the user says so.
    const QString chosen = QDir::toNativeSeparators(QFileInfo(dialog.fileName).absoluteFilePath());
    // An existing file is replaced only after ConfirmReplace says yes; a no writes nothing.
    if (QFileInfo::exists(chosen) && !ConfirmReplace(this, chosen, QString()))
        return;
    const std::filesystem::path exportPath = PathFromUtf8(SystemFileName(chosen));
    const Result<std::filesystem::path> written =
        ExportStringTableAs(document_->path(), catalog_, index, exportPath);
    // The export's read refreshes the table's ID just as showTable's read does, so it is passed on
    // here too.
    shareRefreshedId(index);
    if (!written) {
        // An archive that cannot be read is named; otherwise the export file is.
        const std::string named = written.error() == ArchiveError::CannotOpen
                                      ? document_->path()
                                      : Utf8FromPath(exportPath);
        ShowMessage(this,
                    QStringLiteral("The strings of %1 were not extracted. %2")
                        .arg(Combo1->currentText(),
                             QString::fromStdString(DescribeFailure(written.failure(), named))));
        return;
    }
    ShowMessage(this, QStringLiteral("The strings of %1 were extracted to:\n%2")
                          .arg(Combo1->currentText(),
                               QDir::toNativeSeparators(QFileInfo(written.value()).filePath())));
}

void STRfrm::shareRefreshedId(int index) {
    // Only for an index the catalog has; the chunk's offset and refreshed ID go to the document
    // together with its type and table index.
    if (const ChunkEntry* mine = catalog_.strs.entry(index))
        document_->KeepHeaderId(ChunkType::STRs, index, mine->offset, mine->id);
}

} // namespace tessilor
