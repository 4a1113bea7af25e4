/*
 * A non-modal Qt dialog that shows and edits one archived object's attributes: seven motive
 * scores, price and depreciation, skill bits, the buy-mode room and type bytes, and three GUIDs
 * typed through a hex keypad. load() stamps the archive, reads each field group into record_ and
 * the boxes, and keeps a copy in readRecord_. Edits set one changed flag per group. OK gathers the
 * boxes into an AttributesInput and plans the save. It then writes in the background only the
 * words that differ from readRecord_, checked against the stamp. Cancel asks before it drops typed
 * values. Document signals renew the stamp, the read-only state and the reload button.
 */
#include "objects/ScoreFrm.h"

#include "app/archive_document.h"
#include "app/archive_text.h"
#include "app/message_box.h"
#include "app/screen_fit.h"
#include "iff/file_path.h"
#include "viewers/text_editing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace tessilor {

namespace {

// The "Self Depreciating" box: it shows a stored 2 (or any other word) greyed, but a click only
// ever ticks or unticks it, so greyed always means "as stored".
class SelfDepBox : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    // A click moves only between Checked and Unchecked. The PartiallyChecked state that load()
    // sets for a stored value other than 0 or 1 can be left by a click but never reached again.
    void nextCheckState() override {
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

QLineEdit* NumberBox(const char* name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Wide enough for a sign and six digits, plus room for the frame.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("-000000")) + 12);
    return box;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Turns the box into the stored word's form: 0 unticked, 1 ticked, 2 greyed. The return after the
// switch also covers any other state value.
int StateOf(const QCheckBox* box) {
    switch (box->checkState()) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        break;
    }
    return 2;
}

} // namespace

// The controls are built before load() fills them, and the dialog deletes itself once closed.
ScoreFrm::ScoreFrm(QWidget* owner, std::shared_ptr<ArchiveDocument> document, int objectIndex)
    : QDialog(owner), document_(std::move(document)), objectIndex_(objectIndex) {
    setObjectName(QStringLiteral("ScoreFrm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Object Attributes"));
    // A fixed border without minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(false);
    createControls();
    // When the load fails, loaded_ stays false and setVisible deletes the dialog instead of
    // showing it.
    loaded_ = load();
    // A rewrite by this program only renews the stamp; the boxes keep what was typed.
    connect(document_.get(), &ArchiveDocument::rewritten, this, &ScoreFrm::reload);
    // Another program's change is not taken into the boxes: a save checks every word against the
    // value read and refuses what moved. The dialog says so.
    connect(document_.get(), &ArchiveDocument::changedOnDisk, this, [this] {
        if (!loaded_)
            return;
        Label27->setText(QStringLiteral("Current Object: ") + objectName_ +
                         QStringLiteral(" (the archive changed on the disk)"));
        // Reload is offered only while the archive's file still exists.
        reloadButton->setVisible(!document_->missing());
    });
    // An archive that may not be written is shown read-only from the start, with the reason, and
    // turns so when its file is removed; a map given to it by another program makes it writable.
    for (const auto changed :
         {&ArchiveDocument::rewritten, &ArchiveDocument::changedOnDisk, &ArchiveDocument::removed})
        connect(document_.get(), changed, this, &ScoreFrm::showWritable);
    // Sets the starting state; after this, only the three signals above change it.
    showWritable();
    if (loaded_)
        FitToScreen(*this); // scrolls where the screen is smaller than the dialog
}

// Finds a skill bit's box by the bit's place in kSkillBits. A bit that is not listed gives
// nullptr.
QCheckBox* ScoreFrm::Check1At(int bit) const {
    for (std::size_t i = 0; i < kSkillBits.size(); ++i) {
        if (kSkillBits[i] == bit)
            return Check1[i];
    }
    return nullptr;
}

// --- Controls ------------------------------------------------------------------------------

void ScoreFrm::createControls() {
    auto* whole = new QVBoxLayout(this);
    // The dialog keeps its layout's size, to match the fixed border.
    whole->setSizeConstraint(QLayout::SetFixedSize);

    Label27 = new QLabel(QStringLiteral("Current Object: "), this);
    Label27->setObjectName(QStringLiteral("Label27"));
    Label27->setAutoFillBackground(true);
    QPalette yellow = Label27->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 128));
    yellow.setColor(QPalette::WindowText, Qt::black);
    Label27->setPalette(yellow);
    Label27->setContentsMargins(4, 2, 4, 2);
    Label27->setWordWrap(true);
    whole->addWidget(Label27);

    auto* columns = new QHBoxLayout;
    whole->addLayout(columns);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    // Buy Mode: the room and type lists.
    auto* buyMode = new QGroupBox(QStringLiteral("Buy Mode:"), this);
    auto* buyGrid = new QGridLayout(buyMode);
    Combo1 = new QComboBox(buyMode);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo2 = new QComboBox(buyMode);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    for (QComboBox* combo : {Combo1, Combo2}) {
        // Wide enough for the fixed rows; the row of a combination of bits can be long, and
        // only its list widens for it.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(16);
        connect(combo, &QComboBox::activated, this,
                [this, combo](int row) { selectRow(combo, row); });
    }
    buyGrid->addWidget(new QLabel(QStringLiteral("Room ID"), buyMode), 0, 0);
    buyGrid->addWidget(Combo1, 1, 0);
    buyGrid->addWidget(new QLabel(QStringLiteral("Type ID"), buyMode), 0, 1);
    buyGrid->addWidget(Combo2, 1, 1);
    buyGrid->setColumnStretch(2, 1);
    left->addWidget(buyMode);

    // Object Value: price and depreciation.
    auto* value = new QGroupBox(QStringLiteral("Object Value:"), this);
    auto* valueGrid = new QGridLayout(value);
    txtprice = NumberBox("txtprice", value);
    saleprice = NumberBox("saleprice", value);
    InitDep = NumberBox("InitDep", value);
    DailyDep = NumberBox("DailyDep", value);
    Deplimit = NumberBox("Deplimit", value);
    // Same order as kValueLabels and valuePlaces. collectInput sends the texts in this order too.
    valueBoxes_ = {txtprice, saleprice, InitDep, DailyDep, Deplimit};
    // Row and column of each label; its box goes one column to the right. Labels sit in columns 0
    // and 2, boxes in 1 and 3.
    const QPoint valuePlaces[kValueBoxCount] = {{0, 0}, {0, 2}, {1, 0}, {1, 2}, {2, 0}};
    for (std::size_t i = 0; i < valueBoxes_.size(); ++i) {
        const QPoint at = valuePlaces[i];
        valueGrid->addWidget(new QLabel(QString::fromLatin1(kValueLabels[i]), value), at.x(),
                             at.y());
        valueGrid->addWidget(valueBoxes_[i], at.x(), at.y() + 1);
        // textChanged also fires for load()'s setText calls, so the flag is set while loading.
        // load() clears every flag at its end.
        connect(valueBoxes_[i], &QLineEdit::textChanged, this, [this] { valuechanged = true; });
    }
    selfdep = new SelfDepBox(QStringLiteral("Self Depreciating"), value);
    // What the terse boxes hold, for a user who meets them first.
    txtprice->setToolTip(QStringLiteral("The price in buy mode"));
    saleprice->setToolTip(QStringLiteral("The price the object sells for"));
    InitDep->setToolTip(QStringLiteral("Initial depreciation: the value lost as soon as the "
                                       "object is bought"));
    DailyDep->setToolTip(QStringLiteral("Daily depreciation: the value lost each day"));
    Deplimit->setToolTip(QStringLiteral("Depreciation limit: the value the object never falls "
                                        "below"));
    selfdep->setToolTip(QStringLiteral("Whether the object loses value by itself each day; "
                                       "greyed when the archive holds another number"));
    selfdep->setObjectName(QStringLiteral("selfdep"));
    // Tristate lets load() show a stored value other than 0 or 1 greyed. SelfDepBox keeps clicks
    // away from that state.
    selfdep->setTristate(true);
    // clicked fires only for the user, never for setCheckState in load().
    connect(selfdep, &QCheckBox::clicked, this, [this] { valuechanged = true; });
    valueGrid->addWidget(selfdep, 2, 2, 1, 2);
    valueGrid->setColumnMinimumWidth(2, 8);
    left->addWidget(value);

    // Object Scores: the seven motive scores beside the seven skill boxes.
    auto* scores = new QGroupBox(QStringLiteral("Object Scores:"), this);
    auto* scoreGrid = new QGridLayout(scores);
    const char* scoreNames[kScoreBoxCount] = {"hungscore", "comscore", "hygscore", "bladscore",
                                              "enerscore", "funscore", "roomscore"};
    for (std::size_t i = 0; i < scoreBoxes_.size(); ++i) {
        scoreBoxes_[i] = NumberBox(scoreNames[i], scores);
        const int row = static_cast<int>(i);
        scoreGrid->addWidget(new QLabel(QString::fromLatin1(kScoreLabels[i]), scores), row, 0);
        scoreGrid->addWidget(scoreBoxes_[i], row, 1);
        connect(scoreBoxes_[i], &QLineEdit::textChanged, this, [this] { scoreschanged = true; });
    }
    // The named pointers alias scoreBoxes_ in the order of scoreNames.
    hungscore = scoreBoxes_[0];
    comscore = scoreBoxes_[1];
    hygscore = scoreBoxes_[2];
    bladscore = scoreBoxes_[3];
    enerscore = scoreBoxes_[4];
    funscore = scoreBoxes_[5];
    roomscore = scoreBoxes_[6];
    scoreGrid->setColumnMinimumWidth(2, 24);
    for (std::size_t i = 0; i < Check1.size(); ++i) {
        // A bare box to the right of its label.
        Check1[i] = new QCheckBox(scores);
        // The object name carries the skill bit, not the box's index.
        Check1[i]->setObjectName(QStringLiteral("Check1_%1").arg(kSkillBits[i]));
        auto* label = new QLabel(QString::fromLatin1(kSkillLabels[i]), scores);
        label->setBuddy(Check1[i]);
        const int row = static_cast<int>(i);
        scoreGrid->addWidget(label, row, 3);
        scoreGrid->addWidget(Check1[i], row, 4);
        // clicked rather than toggled, so load()'s setChecked does not set the flag.
        connect(Check1[i], &QCheckBox::clicked, this, [this] { SkillChanged = true; });
    }
    scoreGrid->setColumnStretch(5, 1);
    left->addWidget(scores);

    // GUID Workshop: six locked boxes, the keypad and "Clear GUID".
    auto* workshop = new QGroupBox(QStringLiteral("GUID Workshop:"), this);
    auto* guidGrid = new QGridLayout(workshop);
    for (std::size_t i = 0; i < txtguid.size(); ++i) {
        txtguid[i] = new QLineEdit(workshop);
        txtguid[i]->setObjectName(QStringLiteral("txtguid_%1").arg(i));
        txtguid[i]->setReadOnly(true);
        txtguid[i]->setMaxLength(static_cast<int>(kGuidBoxLength));
        txtguid[i]->setFixedWidth(
            txtguid[i]->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 16);
        // The dialog sees mouse presses on each box, so that a click chooses the box in the
        // workshop while the box stays read-only.
        txtguid[i]->installEventFilter(this);
        static const char* const kGuidHalves[] = {
            "The object's own GUID, first half (four hex digits, low byte first)",
            "The object's own GUID, second half",
            "The GUID of the object this one was cloned from, first half",
            "The GUID of the object this one was cloned from, second half",
            "The GUID whose attributes this object takes, first half",
            "The GUID whose attributes this object takes, second half"};
        txtguid[i]->setToolTip(QString::fromLatin1(kGuidHalves[i]) +
                               QStringLiteral(". Click a box, then type with the keypad."));
    }
    guidGrid->addWidget(new QLabel(QStringLiteral("Artist:"), workshop), 0, 0, 1, 2);
    guidGrid->addWidget(new QLabel(QStringLiteral("Object #:"), workshop), 0, 2, 1, 2);
    guidGrid->addWidget(txtguid[0], 1, 0, 1, 2);
    guidGrid->addWidget(txtguid[1], 1, 2, 1, 2);
    cmdNewGuid = new QPushButton(QStringLiteral("New GUID"), workshop);
    cmdNewGuid->setObjectName(QStringLiteral("cmdNewGuid"));
    cmdNewGuid->setToolTip(QStringLiteral("Fill Artist and Object # with a GUID that no object "
                                          "in the archives of this folder holds"));
    connect(cmdNewGuid, &QPushButton::clicked, this, [this] { newGuid(); });
    guidGrid->addWidget(cmdNewGuid, 1, 4);
    guidGrid->addWidget(new QLabel(QStringLiteral("Cloned from:"), workshop), 2, 0, 1, 4);
    guidGrid->addWidget(txtguid[2], 3, 0, 1, 2);
    guidGrid->addWidget(txtguid[3], 3, 2, 1, 2);
    guidGrid->addWidget(new QLabel(QStringLiteral("Attribute Clone:"), workshop), 4, 0, 1, 4);
    guidGrid->addWidget(txtguid[4], 5, 0, 1, 2);
    guidGrid->addWidget(txtguid[5], 5, 2, 1, 2);
    guidGrid->setRowMinimumHeight(6, 6);
    for (int key = 0; key < 16; ++key) {
        // Key k shows the k-th hex digit and calls pressKey(k). The keys sit four to a row from
        // row 7: key 13 (D) goes to row 7 + 13/4 = 10, column 13%4 = 1.
        auto* button = new QPushButton(QString(QChar(u"0123456789ABCDEF"[key])), workshop);
        button->setObjectName(QStringLiteral("Command1_%1").arg(key));
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 16);
        connect(button, &QPushButton::clicked, this, [this, key] { pressKey(key); });
        Command1[static_cast<std::size_t>(key)] = button;
        guidGrid->addWidget(button, 7 + key / 4, key % 4);
    }
    Command3 = new QPushButton(QStringLiteral("Clear GUID"), workshop);
    Command3->setObjectName(QStringLiteral("Command3"));
    connect(Command3, &QPushButton::clicked, this, [this] { clearGuid(); });
    guidGrid->addWidget(Command3, 11, 0, 1, 4);
    right->addWidget(workshop);

    auto* comingSoon = new QGroupBox(QStringLiteral("Coming Soon - More Attributes!"), this);
    comingSoon->setMinimumHeight(60);
    right->addWidget(comingSoon, 1);

    // Shown only while the archive may not be written, with the reason.
    readOnlyNote = new QLabel(this);
    readOnlyNote->setWordWrap(true);
    readOnlyNote->hide();
    right->addWidget(readOnlyNote);
    // OK and Cancel at the bottom right; Enter presses Cancel.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    reloadButton = MakeReloadButton(this);
    reloadButton->setObjectName(QStringLiteral("cmdReload"));
    connect(reloadButton, &QPushButton::clicked, this, &ScoreFrm::readAnew);
    buttons->addWidget(reloadButton);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Enter presses Cancel, which asks before it discards, rather than OK, which writes.
    cmdCancel->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &ScoreFrm::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &ScoreFrm::cmdCancel_Click);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    right->addLayout(buttons);
}

// --- Loading -------------------------------------------------------------------------------

bool ScoreFrm::load() {
    // entry gives null for an index that holds no object. The load then fails and the dialog is
    // never shown.
    const ChunkEntry* object = document_->catalog().objd.entry(objectIndex_);
    if (object == nullptr)
        return false; // no object selected in this archive
    objectName_ = ArchiveText(object->objectName);
    Label27->setText(QStringLiteral("Current Object: ") + objectName_);

    // Taken before the reads: a change to the archive after it keeps a save from writing.
    auto stamp = StampObjectArchive(document_->path(), document_->catalog(), objectIndex_);
    if (!stamp) {
        ShowMessage(parentWidget(), Text(DescribeFailure(stamp.failure(), document_->path())));
        return false;
    }
    stamp_ = std::move(stamp.value());

    // entry aliases record_, so each group's read fills the dialog's working record directly.
    ObjectDefinition& entry = record_;
    BuyModeNames names;
    // Each group is read on its own. A read that fails shows its reason, and load() stops at that
    // group.
    const auto read = [&](FieldGroup group) {
        const Status status = ReadObjectDefinition(document_->path(), document_->catalog(),
                                                   objectIndex_, group, entry, names);
        if (!status)
            ShowMessage(parentWidget(), Text(DescribeFailure(status.failure(), document_->path())));
        return status.ok();
    };

    if (!read(FieldGroup::Scores))
        return false;
    const std::int16_t ObjectDefinition::*scoreFields[kScoreBoxCount] = {
        &ObjectDefinition::hungerScore,  &ObjectDefinition::comfortScore,
        &ObjectDefinition::hygieneScore, &ObjectDefinition::bladderScore,
        &ObjectDefinition::energyScore,  &ObjectDefinition::funScore,
        &ObjectDefinition::roomScore};
    for (std::size_t i = 0; i < scoreBoxes_.size(); ++i)
        scoreBoxes_[i]->setText(QString::number(entry.*scoreFields[i]));

    if (!read(FieldGroup::Value))
        return false;
    txtprice->setText(QString::number(entry.price));
    saleprice->setText(QString::number(entry.salePrice));
    InitDep->setText(QString::number(entry.initialDepreciation));
    DailyDep->setText(QString::number(entry.dailyDepreciation));
    Deplimit->setText(QString::number(entry.depreciationLimit));
    storedSelfDepreciating_ = entry.selfDepreciating;
    const Qt::CheckState states[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
    // SelfDepBoxState gives the index into states: 2 shows the box greyed.
    selfdep->setCheckState(states[SelfDepBoxState(entry.selfDepreciating)]);

    if (!read(FieldGroup::Skills))
        return false;
    storedSkillFlags_ = entry.skillFlags;
    // One bool per box, in kSkillBits order.
    const auto ticked = SkillBoxesFor(entry.skillFlags);
    for (std::size_t i = 0; i < Check1.size(); ++i)
        Check1[i]->setChecked(ticked[i]);

    if (!read(FieldGroup::BuyMode))
        return false;
    // The lists are filled once the stored bytes are known: a byte with several bits set gets
    // a row of its own.
    const std::uint8_t stored[] = {entry.roomFlags, entry.typeFlags};
    const BuyModeList lists[] = {BuyModeList::Room, BuyModeList::Type};
    QComboBox* combos[] = {Combo1, Combo2};
    for (std::size_t i = 0; i < 2; ++i) {
        // Gives this list's rows for the stored byte and the row to select. Each row's bits go
        // into its item data, read back by selectRow and collectInput.
        const ComboRows rows = BuyModeRows(lists[i], stored[i]);
        for (const ComboRow& row : rows.rows)
            combos[i]->addItem(ArchiveText(row.text), int{row.bits});
        // Only the drop-down list widens to its longest row; the combo keeps its minimum width.
        combos[i]->view()->setMinimumWidth(combos[i]->view()->sizeHintForColumn(0) + 24);
        combos[i]->setCurrentIndex(rows.selected);
        // setCurrentIndex does not emit activated, so selectRow is called here to copy the row's
        // bits into record_. The buymodechanged it sets is cleared at the end.
        selectRow(combos[i], rows.selected);
    }

    if (!read(FieldGroup::Guids))
        return false;
    // A fresh workshop, so no box chosen before a reload carries over.
    workshop_ = GuidWorkshop{};
    workshop_.boxes = entry.guidText;
    for (int box = 0; box < kGuidBoxCount; ++box)
        showGuidBox(box);

    // Taken only after every group has been read.
    readRecord_ = entry; // the values a save is checked against
    // Clears the flags that the setText and selectRow calls above set.
    clearFlags();
    return true;
}

// Every line edit, list, check box and button among the children follows the document's
// writability. Cancel stays enabled so the dialog can always be left.
void ScoreFrm::showWritable() {
    const bool writable = document_->writable();
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        // The GUID's boxes are typed into through the keypad only.
        const bool guidBox = std::find(txtguid.begin(), txtguid.end(), box) != txtguid.end();
        box->setReadOnly(guidBox || !writable);
    }
    for (QComboBox* list : findChildren<QComboBox*>())
        list->setEnabled(writable);
    for (QCheckBox* box : findChildren<QCheckBox*>())
        box->setEnabled(writable);
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setEnabled(writable || button == cmdCancel);
    readOnlyNote->setText(writable ? QString() : ReadOnlyNote(*document_));
    readOnlyNote->setVisible(!writable);
}

// Only the stamp is renewed, so the next save is checked against the rewritten file. When the
// stamp fails, the old one is kept and the save's check decides.
void ScoreFrm::reload() {
    if (!loaded_)
        return;
    if (auto stamp = StampObjectArchive(document_->path(), document_->catalog(), objectIndex_))
        stamp_ = std::move(stamp.value());
}

// Reads the object again after another program changed the archive, dropping what was typed.
void ScoreFrm::readAnew() {
    reloadButton->hide();
    // load() adds rows; without clearing, each reload would repeat them.
    for (QComboBox* list : {Combo1, Combo2})
        list->clear(); // the stored bytes decide the lists' rows again
    loaded_ = load();
    if (!loaded_) {
        closeWithoutSaving(); // the object is gone from the archive; load() said why
        return;
    }
    showWritable();
}

void ScoreFrm::setVisible(bool visible) {
    // A form whose object could not be read is never shown.
    if (visible && !loaded_) {
        deleteLater();
        return;
    }
    QDialog::setVisible(visible);
}

// --- Change tracking and the GUID workshop --------------------------------------------------

void ScoreFrm::selectRow(QComboBox* combo, int row) {
    if (row < 0)
        return;
    // The item data holds the row's bits as an int; here it is cast back to the stored byte.
    const auto bits = static_cast<std::uint8_t>(combo->itemData(row).toInt());
    (combo == Combo1 ? record_.roomFlags : record_.typeFlags) = bits;
    buymodechanged = true;
}

// A press on a GUID box tells the workshop which box is active and gives that box focus. The event
// then goes on, so the box handles it as usual.
bool ScoreFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        for (int box = 0; box < kGuidBoxCount; ++box) {
            if (watched == txtguid[static_cast<std::size_t>(box)]) {
                workshop_.clickBox(box);
                txtguid[static_cast<std::size_t>(box)]->setFocus(Qt::MouseFocusReason);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ScoreFrm::pressKey(int key) {
    // The workshop's pressKey returns the box it changed, and only that box is redrawn.
    showGuidBox(workshop_.pressKey(key));
    GUIDchanged = true;
}

void ScoreFrm::clearGuid() {
    showGuidBox(workshop_.clearGuid());
    GUIDchanged = true;
}

void ScoreFrm::newGuid() {
    // Unique among the archives of the folder, this one included; written only by OK.
    const std::filesystem::path folder = PathFromUtf8(document_->path()).parent_path();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // guidSource, when it is set, replaces the system's random source.
    const std::optional<Guid> fresh =
        FreshGuidFor({folder.empty() ? std::string(".") : Utf8FromPath(folder)},
                     guidSource ? guidSource : SystemRandomSource());
    QApplication::restoreOverrideCursor();
    if (!fresh) {
        ShowMessage(this, QStringLiteral("No GUID could be found that no other object holds."));
        return;
    }
    // The new GUID fills boxes 0 and 1, Artist and Object #; the other four are left as they are.
    const std::array<std::string, 2> halves = GuidHalves(*fresh);
    for (int box = 0; box < 2; ++box) {
        workshop_.boxes[static_cast<std::size_t>(box)] = halves[static_cast<std::size_t>(box)];
        showGuidBox(box);
    }
    GUIDchanged = true;
}

void ScoreFrm::showGuidBox(int box) {
    txtguid[static_cast<std::size_t>(box)]->setText(
        Text(workshop_.boxes[static_cast<std::size_t>(box)]));
}

void ScoreFrm::clearFlags() {
    scoreschanged = buymodechanged = valuechanged = SkillChanged = GUIDchanged = false;
}

// --- OK and Cancel -------------------------------------------------------------------------

AttributesInput ScoreFrm::collectInput() const {
    AttributesInput input;
    // Same order as the AttributesInput flags: scores, buy mode, value, skills, GUID.
    input.flags = {scoreschanged, buymodechanged, valuechanged, SkillChanged, GUIDchanged};
    for (std::size_t i = 0; i < scoreBoxes_.size(); ++i)
        input.scoreBoxes[i] = scoreBoxes_[i]->text().toStdString();
    for (std::size_t i = 0; i < valueBoxes_.size(); ++i)
        input.valueBoxes[i] = valueBoxes_[i]->text().toStdString();
    input.selfdep = StateOf(selfdep);
    input.storedSelfDepreciating = storedSelfDepreciating_;
    for (std::size_t i = 0; i < Check1.size(); ++i)
        input.skillBoxes[i] = Check1[i]->checkState() == Qt::Checked; // greyed does not count
    input.storedSkillFlags = storedSkillFlags_;
    // The selected row's bits, from the item data that load() gave each row.
    input.roomFlags = static_cast<std::uint8_t>(Combo1->currentData().toInt());
    input.typeFlags = static_cast<std::uint8_t>(Combo2->currentData().toInt());
    for (std::size_t i = 0; i < txtguid.size(); ++i)
        input.guidBoxes[i] = txtguid[i]->text().toStdString();
    return input;
}

void ScoreFrm::cmdOK_Click() {
    const AttributesInput input = collectInput();
    // The dialog is hidden first, so finish() shows its message over the parent window.
    if (!input.flags.any()) {
        // Nothing to save: closed as by Cancel, without the question.
        clearFlags();
        hide();
        document_->NotePatched();
        finish(Text(SavedMessage({})));
        return;
    }

    // An archive read without a resource map is shown, never written: what was typed stays.
    if (document_->withoutMap()) {
        ShowMessage(this, QStringLiteral("This archive has no resource map, and Tessilor shows it "
                                         "read-only. File > Add Resource Map... in the main "
                                         "window gives it one; nothing was written."));
        return;
    }
    // A refusal keeps the dialog open with what was typed, so the user can correct it.
    const SavePlan plan = PlanSave(input, record_);
    if (plan.refusal) {
        ShowMessage(this, Text(*plan.refusal));
        return;
    }
    if (ShowMessage(this, QString::fromLatin1(kWarningText), QString::fromLatin1(kWarningTitle),
                    MessageButtons::OkCancel) != MessageAnswer::Ok) {
        // The user said no to the save: the dialog closes without a second question.
        closeWithoutSaving();
        return;
    }
    // Only the words whose values differ from those read are written, into the archive as it
    // was read: a value another program stored while the dialog was open is never put back.
    // The backup is made once the write's checks have passed: an archive that is gone or changed
    // is reported as such, and its backup is left as it was.
    const std::vector<WordWrite> words = ChangedWords(readRecord_, plan.record, plan.groups);
    const ObjectWriteReport report =
        document_->WriteInBackground<ObjectWriteReport>([this, &words] {
            return WriteObjectDefinition(document_->path(), document_->catalog(), objectIndex_,
                                         stamp_, words, [this] { return document_->BackUpOnce(); });
        });
    if (!report.ok()) {
        reportFailedSave(plan.groups, words, report);
        return;
    }
    // The flags are cleared before finish() closes the dialog, so reject() does not ask about
    // discarding.
    record_ = plan.record;
    clearFlags();
    document_->NotePatched();
    document_->NoteWritten(QStringLiteral("The attributes of ") + objectName_);
    finish(Text(SavedMessage(plan.groups)));
}

// Words are matched to the written ones by their dataOffset. For example, with Scores and Value
// changed, if every Scores word is written and one Value word is not, written is {Scores} and
// failed is Value. A failedWord in the report overrides the group chosen by the loop.
void ScoreFrm::reportFailedSave(std::span<const FieldGroup> groups,
                                std::span<const WordWrite> words, const ObjectWriteReport& report) {
    const auto isWritten = [&](const WordWrite& word) {
        return std::any_of(report.written.begin(), report.written.end(),
                           [&](const WordWrite& w) { return w.dataOffset == word.dataOffset; });
    };
    // The groups whose every changed word is now in the file, and the first one that is not.
    std::vector<FieldGroup> written;
    std::optional<FieldGroup> failed;
    for (const FieldGroup group : groups) {
        bool complete = true;
        bool any = false;
        for (const WordWrite& word : words) {
            if (GroupOfWord(word) != group)
                continue;
            any = true;
            complete = complete && isWritten(word);
        }
        if (any && complete)
            written.push_back(group);
        else if (any && !failed)
            failed = group;
    }
    if (report.failedWord)
        failed = GroupOfWord(*report.failedWord);
    // The document is told of a patch only when at least one word reached the file.
    if (!report.written.empty())
        document_->NotePatched();
    ShowMessage(this,
                Text(SaveFailedMessage(failed.value_or(groups.front()),
                                       DescribeWriteFailure(report, document_->path()), written)),
                QString::fromLatin1(kNotSavedTitle));
}

void ScoreFrm::finish(const QString& message) {
    // Parented to the dialog only while it is still shown.
    ShowMessage(isVisible() ? static_cast<QWidget*>(this) : parentWidget(), message,
                QString::fromLatin1(kSuccessTitle));
    close();
}

void ScoreFrm::cmdCancel_Click() {
    reject();
}

// Escape and closing the window also come through here.
void ScoreFrm::reject() {
    // Typed values are never dropped without a word.
    if (collectInput().flags.any() &&
        !ConfirmDiscard(this, QStringLiteral("the attributes of ") + objectName_))
        return;
    closeWithoutSaving();
}

// Clearing the flags first means the close that follows asks no question.
void ScoreFrm::closeWithoutSaving() {
    clearFlags();
    QDialog::reject();
}

} // namespace tessilor
