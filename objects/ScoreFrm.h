#pragma once
// The Object Attributes dialog: changes the selected object's buy-mode room and type, price and
// depreciation, motive scores, skills and GUIDs. It loads the object the main window has
// selected, records which groups of controls the user touched, and on OK writes the words of
// those groups whose values the user changed back into the archive, provided the archive is
// still the one it read. Modeless: the main window stays usable while it is open.

#include "objects/attributes_rules.h"
#include "objects/guid_clone.h"

#include <QDialog>

#include <array>
#include <memory>
#include <span>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tessilor {

class ArchiveDocument;

class ScoreFrm : public QDialog {
    Q_OBJECT

  public:
    // Loads object `objectIndex` of the document's archive, over `owner` (the main window). When
    // it cannot be read the reason is shown and the form never appears.
    ScoreFrm(QWidget* owner, std::shared_ptr<ArchiveDocument> document, int objectIndex);

    // The archive the form shows and writes.
    const std::shared_ptr<ArchiveDocument>& document() const { return document_; }

    // Which groups the user touched since loading.
    bool scoreschanged = false;
    bool buymodechanged = false;
    bool valuechanged = false;
    bool SkillChanged = false;
    bool GUIDchanged = false;

    // --- Controls ----------------------------------------------------------------------
    QLabel* Label27 = nullptr;   // "Current Object: " and the object's name
    QComboBox* Combo1 = nullptr; // room rows, the bit value as item data
    QComboBox* Combo2 = nullptr; // type rows
    QLineEdit* txtprice = nullptr;
    QLineEdit* saleprice = nullptr;
    QLineEdit* InitDep = nullptr;
    QLineEdit* DailyDep = nullptr;
    QLineEdit* Deplimit = nullptr;
    QCheckBox* selfdep = nullptr; // three states: 0 unticked, 1 ticked, 2 greyed
    QLineEdit* hungscore = nullptr;
    QLineEdit* comscore = nullptr;
    QLineEdit* hygscore = nullptr;
    QLineEdit* bladscore = nullptr;
    QLineEdit* enerscore = nullptr;
    QLineEdit* funscore = nullptr;
    QLineEdit* roomscore = nullptr;
    std::array<QCheckBox*, kSkillCount> Check1{};    // in the order of kSkillBits: 1, 2, ... 64
    std::array<QLineEdit*, kGuidBoxCount> txtguid{}; // locked: only the keypad changes them
    std::array<QPushButton*, 16> Command1{};         // the keypad "0" to "F"
    QPushButton* Command3 = nullptr;                 // "Clear GUID"
    QPushButton* cmdNewGuid = nullptr; // "New GUID": a fresh GUID unique in the archive's folder
    RandomSource guidSource;           // what "New GUID" draws from; empty: the system's source
    QPushButton* cmdOK = nullptr;
    QLabel* readOnlyNote = nullptr; // why the archive is read-only; hidden while it is not
    // "Reload", shown once another program changed the archive: drops what was typed and reads
    // the object anew. Keeping the typed values (to copy them elsewhere) needs no button.
    QPushButton* reloadButton = nullptr;
    QPushButton* cmdCancel = nullptr; // the default button: Enter presses Cancel

    // The box a skill bit (1, 2, 4 ... 64) is shown in, or nullptr.
    QCheckBox* Check1At(int bit) const;

    // The object every read and write of this form goes to.
    int objectIndex() const { return objectIndex_; }
    // activeGuidBox and keypadPosition of the GUID workshop.
    const GuidWorkshop& guidWorkshop() const { return workshop_; }

    void setVisible(bool visible) override;

  public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    // Cancel, Escape and the title bar's close: after a question when values were typed.
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createControls();
    bool load();
    void selectRow(QComboBox* combo, int row);
    void pressKey(int key);
    void clearGuid();
    void newGuid();
    void showGuidBox(int box);
    void clearFlags();
    AttributesInput collectInput() const;
    void finish(const QString& message);
    void closeWithoutSaving();
    void reportFailedSave(std::span<const FieldGroup> groups, std::span<const WordWrite> words,
                          const ObjectWriteReport& report);

    // After a rewrite of the archive by another window: the new catalog and the archive's new
    // stamp, so that a save is not refused for it. What the boxes hold stays, and a save still
    // checks every word against the value read. A change by another program is not taken: the
    // save refuses it.
    void reload();
    // Another program changed the archive: the boxes take the object's values as it now holds
    // them, and what was typed is gone.
    void readAnew();
    // Whether the boxes take typing and OK writes follows whether the archive may be written.
    void showWritable();

    std::shared_ptr<ArchiveDocument> document_;
    int objectIndex_ = 0;
    // The object's values as the boxes and lists hold them; the archive gets them only on OK.
    ObjectDefinition record_;
    QString objectName_;
    bool loaded_ = false;
    // The archive and the object's values as they were read when the form loaded.
    ReadStamp stamp_;
    ObjectDefinition readRecord_;
    std::int16_t storedSkillFlags_ = 0;
    std::int16_t storedSelfDepreciating_ = 0;
    GuidWorkshop workshop_;
    std::array<QLineEdit*, kScoreBoxCount> scoreBoxes_{};
    std::array<QLineEdit*, kValueBoxCount> valueBoxes_{};
};

} // namespace tessilor
