#include "viewers/BHAVfrm.h"

#include "viewers/behaviours.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tessilor {

BHAVfrm::BHAVfrm(QWidget* owner, std::shared_ptr<ArchiveDocument> document, int selected)
    : TableChooserWindow(
          owner, std::move(document),
          {QStringLiteral("BHAV Editor"), 420, 360, QStringLiteral("Choose a BHAV Module:"), 3}) {
    Text1 = new QLineEdit(this);
    Text2 = new QLineEdit(this);
    Text1->setToolTip(QStringLiteral("Header word at data offset 6, in hex"));
    Text2->setToolTip(QStringLiteral("Header word at data offset 8, in hex"));

    auto* headerWords = new QHBoxLayout;
    headerWords->addWidget(Text1);
    headerWords->addWidget(Text2);
    headerWords->addStretch();
    rows().addWidget(Label1);
    rows().addWidget(Combo1);
    rows().addLayout(headerWords);

    // The chunk at the selected object's position; the first one when that position names no
    // chunk (more objects than BHAV chunks, or no object selected).
    Finish(catalog().bhav, selected);
}

Result<BHAVfrm::GridRows> BHAVfrm::ReadEntry(int index) {
    const Result<BehaviourListing> read = ReadBehaviour(archive(), catalog(), index);
    if (!read) {
        Text1->clear();
        Text2->clear();
        return read.failure();
    }
    Text1->setText(QString::fromStdString(read->header6Hex));
    Text2->setText(QString::fromStdString(read->header8Hex));
    // One row per instruction read: a count past the end of the file or with its top bit set
    // gives only the rows the file holds.
    GridRows rows;
    for (const std::array<std::string, 3>& cells : read->cells)
        rows.push_back({QString::fromStdString(cells[0]), QString::fromStdString(cells[1]),
                        QString::fromStdString(cells[2])});
    return rows;
}

} // namespace tessilor
