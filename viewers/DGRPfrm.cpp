#include "viewers/DGRPfrm.h"

#include "viewers/draw_groups.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdint>

namespace tessilor {

DGRPfrm::DGRPfrm(QWidget* owner, std::shared_ptr<ArchiveDocument> document)
    : TableChooserWindow(owner, std::move(document),
                         {QStringLiteral("DrawGroups Editor"), 520, 300,
                          QStringLiteral("Choose a DrawGroup:"), 8}) {
    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(Combo1, 1);
    rows().addLayout(top);

    Finish(catalog().dgrp, 0);
}

Result<DGRPfrm::GridRows> DGRPfrm::ReadEntry(int index) {
    const Result<DrawGroupListing> read = ReadDrawGroup(archive(), catalog(), index);
    if (!read)
        return read.failure();
    // One row per row read: a count past the end of the file or with its top bit set gives only
    // the rows the file holds.
    GridRows rows;
    for (const std::array<std::int16_t, 8>& numbers : read->rows) {
        QStringList& cells = rows.emplace_back();
        for (const std::int16_t number : numbers)
            cells.append(QString::number(number));
    }
    return rows;
}

} // namespace tessilor
