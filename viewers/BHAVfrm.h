#pragma once
// The BHAV Editor: picks a BHAV chunk and shows its two header words and every instruction as raw
// bytes, three cells of four bytes per row. It interprets nothing and writes nothing back.

#include "viewers/table_chooser_window.h"
#include <memory>

class QLineEdit;

namespace tessilor {

// Label1 reads "Choose a BHAV Module:"; Combo1 lists the BHAV chunks; Grid has three columns.
class BHAVfrm : public TableChooserWindow {
    Q_OBJECT

  public:
    // Shows the entry at object `selected`'s position of the table, over `owner`.
    BHAVfrm(QWidget* owner, std::shared_ptr<ArchiveDocument> document, int selected);

    QLineEdit* Text1 = nullptr; // header bytes 6 and 7; editable, never read back
    QLineEdit* Text2 = nullptr; // header bytes 8 and 9

  protected:
    Result<GridRows> ReadEntry(int index) override;
};

} // namespace tessilor
