#pragma once
// The DrawGroups Editor: picks a DGRP chunk and shows its rows of eight signed 16-bit numbers in
// a grid. It interprets nothing and writes nothing back.

#include "viewers/table_chooser_window.h"
#include <memory>

namespace tessilor {

// Label1 reads "Choose a DrawGroup:"; Combo1 lists the DGRP chunks; Grid has eight columns.
class DGRPfrm : public TableChooserWindow {
    Q_OBJECT

  public:
    // Shows the table's first entry, over `owner` (the main window).
    DGRPfrm(QWidget* owner, std::shared_ptr<ArchiveDocument> document);

  protected:
    Result<GridRows> ReadEntry(int index) override;
};

} // namespace tessilor
