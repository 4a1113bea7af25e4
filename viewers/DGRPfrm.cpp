#include "viewers/DGRPfrm.h"

#include "app/FrmMain.h"
#include "app/archive_text.h"
#include "app/message_box.h"
#include "viewers/draw_groups.h"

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

namespace {
constexpr int kColumns = 8;
} // namespace

DGRPfrm::DGRPfrm(FrmMain& main)
    : QDialog(&main, Qt::Window), main_(main), archive_(main.ArchivePath()),
      catalog_(main.catalog) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("DrawGroups Editor"));
    resize(520, 300);

    Label1 = new QLabel(QStringLiteral("Choose a DrawGroup:"), this);
    Combo1 = new QComboBox(this);
    Grid = new QTableWidget(0, kColumns, this);
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Command2 = new QPushButton(QStringLiteral("OK"), this);
    Command1 = new QPushButton(QStringLiteral("Cancel"), this);
    Command1->setDefault(true);
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(Combo1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Grid, 1);
    layout->addLayout(buttons);

    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            showDrawGroup(index);
    });

    {
        const QSignalBlocker quiet(Combo1);
        for (const ChunkEntry& chunk : catalog_.dgrp.entries)
            Combo1->addItem(ArchiveText(chunk.name) + QStringLiteral(" - ") +
                            QString::number(chunk.id));
    }
    if (Combo1->count() > 0) {
        {
            const QSignalBlocker quiet(Combo1);
            Combo1->setCurrentIndex(0);
        }
        showDrawGroup(0);
    }
}

void DGRPfrm::showDrawGroup(int index) {
    const Result<DrawGroupListing> read = ReadDrawGroup(archive_, catalog_, index);
    Grid->setRowCount(0);
    if (!read) {
        ShowMessage(this, QString::fromStdString(DescribeFailure(read.failure(), archive_)));
        return;
    }
    // One row per row read: a count past the end of the file or with its top bit set gives only
    // the rows the file holds.
    Grid->setRowCount(static_cast<int>(read->rows.size()));
    for (std::size_t r = 0; r < read->rows.size(); ++r)
        for (std::size_t k = 0; k < kColumns; ++k)
            Grid->setItem(static_cast<int>(r), static_cast<int>(k),
                          new QTableWidgetItem(QString::number(read->rows[r][k])));
}

void DGRPfrm::Reload() {
    if (main_.ArchivePath() == archive_)
        catalog_ = main_.catalog;
}

void DGRPfrm::keyPressEvent(QKeyEvent* event) {
    // Enter presses the default button; the window has no cancel button for Esc.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tessilor
