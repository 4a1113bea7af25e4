#pragma once
// The rules of the Object Attributes dialog, kept apart from its window: how a number box's text
// becomes a word, the GUID keypad, the skill boxes, the rows of the room and type lists, and what
// OK writes and reports. The window only copies its controls in and the results out.

#include "objects/object_definition.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessilor {

// --- Number boxes ------------------------------------------------------------------------

// The word a number box's text stands for. Blanks, tabs and line feeds are ignored; the longest
// leading decimal number (sign, digits, point and digits, exponent) is taken, or after &H / &O
// the longest run of hex or octal digits; a text without a leading number gives 0. The number is
// rounded to the nearest integer, an exact half to the even neighbour. Nothing when the rounded
// number lies outside -32768..32767: such a box is refused, never clamped.
std::optional<std::int16_t> ConvertNumberBox(std::string_view text);

// --- GUID workshop -----------------------------------------------------------------------

inline constexpr int kGuidBoxCount = 6;
inline constexpr std::size_t kGuidBoxLength = 4;

// The six locked GUID boxes and the keypad that writes into them.
struct GuidWorkshop {
    std::array<std::string, kGuidBoxCount> boxes; // txtguid(0..5)
    int activeGuidBox = -1;                       // none until a box is clicked or a key pressed
    int keypadPosition = 0;                       // the character the next key overwrites

    // A click on box i makes it the active box and starts again at its first character.
    void clickBox(int box);
    // Key v (0..15) writes "0".."9", "A".."F" over the character at keypadPosition of the
    // active box (box 0 when none is), then moves on by one. Past the fourth character the text
    // stays as it is while the position still moves on. Returns the box it acted on.
    int pressKey(int key);
    // "Clear GUID": the active box (box 0 when none is) becomes "0000"; the position stays.
    int clearGuid();

  private:
    std::string& active();
};

// --- Skill boxes -------------------------------------------------------------------------

inline constexpr int kSkillCount = 7;
// The Check1 boxes, indexed by their bit value, with their labels.
inline constexpr std::array<std::int16_t, kSkillCount> kSkillBits = {1, 2, 4, 8, 16, 32, 64};
extern const std::array<const char*, kSkillCount> kSkillLabels;

// Which boxes are ticked at load: each box whose bit is set.
std::array<bool, kSkillCount> SkillBoxesFor(std::int16_t skillFlags);
// What a save stores: the ticked boxes plus the stored bits that no box shows (128 and above),
// so that bits the dialog cannot show survive a save.
std::int16_t SkillFlagsFrom(const std::array<bool, kSkillCount>& ticked, std::int16_t stored);

// --- Self Depreciating -------------------------------------------------------------------

// What the three-state selfdep box shows for a stored word: 0 unticked, 1 ticked, anything else
// greyed ("as stored").
int SelfDepBoxState(std::int16_t selfDepreciating);
// What a save stores for a box state: 0 or 1, or for a greyed box the stored word unchanged.
std::int16_t SelfDepreciatingFrom(int state, std::int16_t stored);

// --- Room and type lists -----------------------------------------------------------------

enum class BuyModeList { Room, Type };

struct ComboRow {
    std::string text;
    std::uint8_t bits; // the row's item data, what selecting it puts into the record
};

struct ComboRows {
    std::vector<ComboRow> rows;
    int selected = 0; // the row that holds the stored byte
};

// The dialog's own texts for the nine rows of a list (row 0 the value 0, then bits 1..128).
extern const std::array<const char*, 9> kDialogRoomRows;
extern const std::array<const char*, 9> kDialogTypeRows;

// The rows of Combo1 (Room) or Combo2 (Type) for a stored byte: the nine fixed rows and, for a
// byte with several bits set, one more row named as the main window names the combination and
// carrying the stored byte, so that selecting it at load keeps the byte as it is.
ComboRows BuyModeRows(BuyModeList list, std::uint8_t stored);

// --- Saving ------------------------------------------------------------------------------

// The five change flags, one per field group.
struct ChangeFlags {
    bool scoreschanged = false;
    bool buymodechanged = false;
    bool valuechanged = false;
    bool SkillChanged = false;
    bool GUIDchanged = false;
    bool any() const {
        return scoreschanged || buymodechanged || valuechanged || SkillChanged || GUIDchanged;
    }
};

// Score boxes in dialog order: hungscore, comscore, hygscore, bladscore, enerscore, funscore,
// roomscore; value boxes: txtprice, saleprice, InitDep, DailyDep, Deplimit.
inline constexpr int kScoreBoxCount = 7;
inline constexpr int kValueBoxCount = 5;
extern const std::array<const char*, kScoreBoxCount> kScoreLabels;
extern const std::array<const char*, kValueBoxCount> kValueLabels;

// What the dialog's controls hold when OK is pressed.
struct AttributesInput {
    ChangeFlags flags;
    std::array<std::string, kScoreBoxCount> scoreBoxes;
    std::array<std::string, kValueBoxCount> valueBoxes;
    int selfdep = 0; // 0 unticked, 1 ticked, 2 greyed
    std::int16_t storedSelfDepreciating = 0;
    std::array<bool, kSkillCount> skillBoxes{};
    std::int16_t storedSkillFlags = 0; // as read when the dialog loaded
    std::uint8_t roomFlags = 0;        // the item data of the selected rows
    std::uint8_t typeFlags = 0;
    std::array<std::string, kGuidBoxCount> guidBoxes;
};

// What OK does: the groups to write, in the order Scores, BuyMode, Value, Skills, Guids, with the
// record's fields of those groups filled from the controls. Every box of every group to be
// written is converted before anything is written; when one is out of range the plan writes
// nothing and `refusal` says which box.
struct SavePlan {
    std::vector<FieldGroup> groups;
    ObjectDefinition record;
    std::optional<std::string> refusal;
};

// `record` is the object's entry; fields outside the planned groups are kept as they are.
SavePlan PlanSave(const AttributesInput& input, const ObjectDefinition& record);

// The message after the groups written: none gives "No Changes were made!", one its own message,
// two or more "All Changes were Updated!".
std::string SavedMessage(std::span<const FieldGroup> written);

// The one-group messages: "Scores Updated!" and so on.
const char* GroupSavedMessage(FieldGroup group);

// What is shown instead of "Success!" when writing `failed` did not happen: why, and which
// groups had been written before it.
std::string SaveFailedMessage(FieldGroup failed, const std::string& why,
                              std::span<const FieldGroup> written);

// The titles of the dialog's message boxes.
inline constexpr const char* kSuccessTitle = "Success!";
inline constexpr const char* kWarningTitle = "WARNING!";
inline constexpr const char* kNotSavedTitle = "Not Saved";
inline constexpr const char* kWarningText =
    "You are about to save changes to this object.\nDo you wish to continue?";

} // namespace tessilor
