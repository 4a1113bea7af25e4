/*
 * Base of windows that pick one chunk of a table in a combo box and fill a read-only grid from the
 * subclass's ReadEntry. The subclass adds its own rows under the constructor's layout, then calls
 * Finish, which appends the grid and buttons, fills the chooser and shows one entry. Each later
 * choice clears the grid and reads again; a failed read shows a message instead.
 */
#include "viewers/table_chooser_window.h"

#include "app/archive_document.h"
#include "app/archive_text.h"
#include "app/message_box.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tessilor {

TableChooserWindow::TableChooserWindow(QWidget* owner, std::shared_ptr<ArchiveDocument> document,
                                       const Looks& looks)
    : QDialog(owner, Qt::Window), document_(std::move(document)), columns_(looks.columns) {
    // A rewrite or an outside change calls reload.
    connect(document_.get(), &ArchiveDocument::rewritten, this, &TableChooserWindow::reload);
    connect(document_.get(), &ArchiveDocument::changedOnDisk, this, &TableChooserWindow::reload);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(looks.title);
    resize(looks.width, looks.height);

    Label1 = new QLabel(looks.prompt, this);
    Combo1 = new QComboBox(this);
    Combo1->setToolTip(QStringLiteral("The chunk shown: its name and chunk ID"));
    rows_ = new QVBoxLayout(this);
}

void TableChooserWindow::Finish(const ChunkTable& table, int wanted) {
    Grid = new QTableWidget(0, columns_, this);
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Command2 = new QPushButton(QStringLiteral("OK"), this);
    Command1 = new QPushButton(QStringLiteral("Cancel"), this);
    Command1->setDefault(true);
    // OK and Cancel both just close the window, and nothing is written back.
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    rows_->addWidget(Grid, 1);
    rows_->addLayout(buttons);

    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means the chooser was emptied.
        if (index >= 0)
            showEntry(index);
    });

    {
        // Blocked so that adding the first item, which makes it current, does not read an entry
        // before the choice below.
        const QSignalBlocker quiet(Combo1);
        for (const ChunkEntry& chunk : table.entries)
            Combo1->addItem(ArchiveText(chunk.name) + QStringLiteral(" - ") +
                            QString::number(chunk.id));
    }
    // A wanted index the table lacks shows the first entry: wanted 7 in a three-entry table shows
    // 0; an empty table shows nothing.
    const int shown = table.entry(wanted) != nullptr ? wanted : 0;
    if (table.entry(shown) != nullptr) {
        {
            const QSignalBlocker quiet(Combo1);
            Combo1->setCurrentIndex(shown);
        }
        // The signal is blocked and the entry read here, so it is read once whether or not the
        // index changed.
        showEntry(shown);
    }
}

void TableChooserWindow::showEntry(int index) {
    // Cleared first so a failed read leaves an empty grid, not the last entry's rows.
    Grid->setRowCount(0);
    const Result<GridRows> read = ReadEntry(index);
    if (!read) {
        ShowMessage(this,
                    QString::fromStdString(DescribeFailure(read.failure(), document_->path())));
        return;
    }
    const GridRows& rows = read.value();
    Grid->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (qsizetype k = 0; k < rows[r].size(); ++k)
            Grid->setItem(static_cast<int>(r), static_cast<int>(k),
                          new QTableWidgetItem(rows[r][k]));
}

const std::string& TableChooserWindow::archive() const {
    return document_->path();
}

const ChunkCatalog& TableChooserWindow::catalog() const {
    return document_->catalog();
}

void TableChooserWindow::reload() {
    // The catalog is the document's: the next table chosen is read where its chunk is now.
}

void TableChooserWindow::keyPressEvent(QKeyEvent* event) {
    // Enter presses the default button, Cancel; Escape closes the window as Cancel does.
    QDialog::keyPressEvent(event);
}

} // namespace tessilor
