#include "viewers/BHAVfrm.h"

#include "app/FrmMain.h"
#include "app/archive_text.h"
#include "app/message_box.h"
#include "viewers/behaviours.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tessilor {

BHAVfrm::BHAVfrm(FrmMain& main)
    : QDialog(&main, Qt::Window), main_(main), archive_(main.ArchivePath()),
      catalog_(main.catalog) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("BHAV Editor"));
    resize(420, 360);

    Label1 = new QLabel(QStringLiteral("Choose a BHAV Module:"), this);
    Combo1 = new QComboBox(this);
    Text1 = new QLineEdit(this);
    Text2 = new QLineEdit(this);
    Grid = new QTableWidget(0, 3, this);
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Command2 = new QPushButton(QStringLiteral("OK"), this);
    Command1 = new QPushButton(QStringLiteral("Cancel"), this);
    Command1->setDefault(true);
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);

    auto* headerWords = new QHBoxLayout;
    headerWords->addWidget(Text1);
    headerWords->addWidget(Text2);
    headerWords->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Combo1);
    layout->addLayout(headerWords);
    layout->addWidget(Grid, 1);
    layout->addLayout(buttons);

    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            showBehaviour(index);
    });

    {
        const QSignalBlocker quiet(Combo1);
        for (const ChunkEntry& chunk : catalog_.bhav.entries)
            Combo1->addItem(ArchiveText(chunk.name) + QStringLiteral(" - ") +
                            QString::number(chunk.id));
    }
    // The chunk at the selected object's position; the first one when that position names no
    // chunk (more objects than BHAV chunks, or no object selected).
    const int wanted = catalog_.bhav.entry(main.itemnum) != nullptr ? main.itemnum : 0;
    if (catalog_.bhav.entry(wanted) != nullptr) {
        {
            const QSignalBlocker quiet(Combo1);
            Combo1->setCurrentIndex(wanted);
        }
        showBehaviour(wanted);
    }
}

void BHAVfrm::showBehaviour(int index) {
    const Result<BehaviourListing> read = ReadBehaviour(archive_, catalog_, index);
    Grid->setRowCount(0);
    Text1->clear();
    Text2->clear();
    if (!read) {
        ShowMessage(this, QString::fromStdString(DescribeFailure(read.failure(), archive_)));
        return;
    }
    // One row per instruction read: a count past the end of the file or with its top bit set
    // gives only the rows the file holds.
    Grid->setRowCount(static_cast<int>(read->cells.size()));
    for (std::size_t r = 0; r < read->cells.size(); ++r)
        for (std::size_t k = 0; k < 3; ++k)
            Grid->setItem(static_cast<int>(r), static_cast<int>(k),
                          new QTableWidgetItem(QString::fromStdString(read->cells[r][k])));
    Text1->setText(QString::fromStdString(read->header6Hex));
    Text2->setText(QString::fromStdString(read->header8Hex));
}

void BHAVfrm::Reload() {
    if (main_.ArchivePath() == archive_)
        catalog_ = main_.catalog;
}

void BHAVfrm::keyPressEvent(QKeyEvent* event) {
    // Enter presses the default button; the window has no cancel button for Esc.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tessilor
