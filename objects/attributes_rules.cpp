// The Object Attributes dialog's rules, without its window.

#include "objects/attributes_rules.h"

#include <algorithm>
#include <climits>

namespace tessilor {

namespace {

// Bounds of a signed 16-bit word: every number box must convert into this range or the save is
// refused.
constexpr std::int32_t kLowest = -32768;
constexpr std::int32_t kHighest = 32767;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a digit in base 16 or 8, or -1.
int DigitIn(char c, int base) {
    // Starts at -1 so that a character that is no digit at all stays rejected. A digit valid in
    // hex but not in the requested base is rejected by the final comparison: '8' in base 8 gives
    // 8, which is not below 8, so -1.
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    return value < base ? value : -1;
}

// Checks the wide value before narrowing, so 40000 yields nullopt rather than a wrapped negative
// word.
std::optional<std::int16_t> InRange(std::int64_t value) {
    if (value < kLowest || value > kHighest)
        return std::nullopt;
    return static_cast<std::int16_t>(value);
}

// &H / &O: the run of digits after the prefix; a run longer than a word is simply too large.
std::optional<std::int16_t> ConvertRadix(std::string_view digits, int base) {
    // Conversion stops quietly at the first character that is not a digit of the base, so "1FZ" in
    // base 16 reads as 0x1F = 31, and an empty run reads as 0. No result is ever negative: "FFFF"
    // passes 32767 at the fourth digit and is refused.
    std::int64_t value = 0;
    for (const char c : digits) {
        const int digit = DigitIn(c, base);
        if (digit < 0)
            break;
        value = value * base + digit;
        // Checked after every digit, so a long run is refused before the 64-bit accumulator could
        // overflow.
        if (value > kHighest)
            return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
}

// A decimal number, rounded exactly from its digits: no binary fraction can turn a half that is
// not exact into one that is.
std::optional<std::int16_t> ConvertDecimal(std::string_view s) {
    // Example: "-2.5" sets negative, gathers digits "25" with one integer digit, and leaves i
    // after the 5.
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    std::string digits; // every mantissa digit, without the point
    std::int64_t integerDigits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        digits += s[i++];
        ++integerDigits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            digits += s[i++];
    }
    // Text with no leading digit, such as "", "." or "abc", reads as 0, and an exponent is never
    // looked for.
    if (digits.empty())
        return 0; // no leading number
    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            negativeExponent = s[j++] == '-';
        // The exponent counts only when a digit follows the 'e' and its optional sign, so "12e"
        // and "12e+" both read as 12.
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) {
                // Far beyond any word either way; stop growing.
                if (exponent < 1'000'000)
                    exponent = exponent * 10 + (s[j] - '0');
                ++j;
            }
            if (negativeExponent)
                exponent = -exponent;
        }
    }

    // The value is 0.<digits> x 10^point.
    std::int64_t point = integerDigits + exponent;
    // Each leading zero moves the point one place left: "0.05" has digits "005" and point 1, and
    // after stripping it has digits "5" and point -1.
    std::size_t first = 0;
    while (first < digits.size() && digits[first] == '0') {
        ++first;
        --point;
    }
    // All-zero mantissas such as "000.00" are 0 whatever the sign or exponent.
    if (first == digits.size())
        return 0;
    digits.erase(0, first);
    // A point of 6 or more means six or more integer digits, so the value is refused before
    // accumulating; a point of 5 can still be up to 99999 and is left to InRange.
    if (point > 5)
        return std::nullopt; // at least 100000
    // The first `point` digits form the integer part, padded with zeros past the last digit:
    // "12e2" has digits "12" and point 4, giving 1200. A point of 0 or below leaves 0.
    std::int64_t magnitude = 0;
    for (std::int64_t k = 0; k < point; ++k) {
        const auto at = static_cast<std::size_t>(k);
        magnitude = magnitude * 10 + (at < digits.size() ? digits[at] - '0' : 0);
    }
    // The fraction's digits decide the rounding; a point below 0 leaves less than a tenth.
    if (point >= 0 && static_cast<std::size_t>(point) < digits.size()) {
        const std::string_view fraction =
            std::string_view(digits).substr(static_cast<std::size_t>(point));
        bool up = false;
        if (fraction[0] > '5') {
            up = true;
        } else if (fraction[0] == '5') {
            const bool exactHalf = fraction.find_first_not_of('0', 1) == std::string_view::npos;
            up = !exactHalf || magnitude % 2 == 1;
        }
        if (up)
            ++magnitude;
    }
    // The sign is applied after rounding, so "-2.5" gives -2. Because the magnitude is checked
    // only after negation, "-32768" is accepted while "32768" is refused.
    return InRange(negative ? -magnitude : magnitude);
}

// A label without the colon and blanks that end it: "Price:" names the box "Price".
std::string BoxName(std::string_view label) {
    // Strips any mix of trailing blanks and colons: "Hunger: " becomes "Hunger".
    while (!label.empty() && (label.back() == ' ' || label.back() == ':'))
        label.remove_suffix(1);
    return std::string(label);
}

// Gives, for instance: The number in "Price" lies outside -32768..32767. Nothing was saved.
std::string RefusalFor(const char* label) {
    return "The number in \"" + BoxName(label) + "\" lies outside " + std::to_string(kLowest) +
           ".." + std::to_string(kHighest) + ". Nothing was saved.";
}

// Names a group in failure messages; a value outside the enumeration gives an empty name.
const char* GroupName(FieldGroup group) {
    switch (group) {
    case FieldGroup::Scores:
        return "Scores";
    case FieldGroup::BuyMode:
        return "Buy Mode";
    case FieldGroup::Value:
        return "Monetary Value";
    case FieldGroup::Skills:
        return "Skills";
    case FieldGroup::Guids:
        return "GUIDS";
    }
    return "";
}

using OD = ObjectDefinition;
// Member pointers let ConvertBoxes write box i into field i, so this order must match kScoreLabels
// and the order of the score boxes.
constexpr std::array<std::int16_t OD::*, kScoreBoxCount> kScoreFields = {
    &OD::hungerScore, &OD::comfortScore, &OD::hygieneScore, &OD::bladderScore,
    &OD::energyScore, &OD::funScore,     &OD::roomScore};
constexpr std::array<std::int16_t OD::*, kValueBoxCount> kValueFields = {
    &OD::price, &OD::salePrice, &OD::initialDepreciation, &OD::dailyDepreciation,
    &OD::depreciationLimit};

// Converts every box into its field; the label of the first box out of range otherwise.
template <std::size_t N>
const char* ConvertBoxes(const std::array<std::string, N>& boxes,
                         const std::array<std::int16_t OD::*, N>& fields,
                         const std::array<const char*, N>& labels, ObjectDefinition& record) {
    // Stops at the first refused box, leaving the earlier fields already written into record;
    // PlanSave undoes them by restoring the record it was given.
    for (std::size_t i = 0; i < N; ++i) {
        const auto value = ConvertNumberBox(boxes[i]);
        if (!value)
            return labels[i];
        record.*fields[i] = *value;
    }
    return nullptr;
}

} // namespace

// Spaces, tabs and newlines are dropped anywhere in the text, so "1 2" reads as 12 and "& H 1F" as
// hex 31. "&" followed by anything other than H or O goes to the decimal path and reads as 0,
// since it has no leading digit.
std::optional<std::int16_t> ConvertNumberBox(std::string_view text) {
    std::string s;
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n')
            s += c;
    }
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h')
            return ConvertRadix(std::string_view(s).substr(2), 16);
        if (s[1] == 'O' || s[1] == 'o')
            return ConvertRadix(std::string_view(s).substr(2), 8);
    }
    return ConvertDecimal(s);
}

// --- GUID workshop -----------------------------------------------------------------------

std::string& GuidWorkshop::active() {
    // An active box outside the range is reset to the first, so the returned reference always lies
    // inside boxes.
    if (activeGuidBox < 0 || activeGuidBox >= kGuidBoxCount)
        activeGuidBox = 0;
    return boxes[static_cast<std::size_t>(activeGuidBox)];
}

// Indexes outside the boxes are ignored; a valid click restarts typing at the box's first
// character.
void GuidWorkshop::clickBox(int box) {
    if (box < 0 || box >= kGuidBoxCount)
        return;
    activeGuidBox = box;
    keypadPosition = 0;
}

// Example: box "12AB" at position 1 with key 15 becomes "1FAB", and the position moves to 2. At
// position 4 of a four-character box the result would be five characters long, so the box is left
// as it was, but the position still advances. Keys outside 0..15 only advance the position.
// Returns the box that needs redrawing.
int GuidWorkshop::pressKey(int key) {
    std::string& text = active();
    if (key >= 0 && key < 16) {
        // The digit replaces a selection of one character at the position; at the end of a full
        // box it would make a fifth character, which the box does not take.
        const std::size_t at = std::min(static_cast<std::size_t>(keypadPosition), text.size());
        std::string changed = text.substr(0, at) + "0123456789ABCDEF"[key];
        if (at < text.size())
            changed += text.substr(at + 1);
        if (changed.size() <= kGuidBoxLength)
            text = std::move(changed);
    }
    // Capped so that endless presses cannot overflow the position.
    if (keypadPosition < INT_MAX)
        ++keypadPosition;
    return activeGuidBox;
}

// Resets only the active box; the keypad position is left where it was.
int GuidWorkshop::clearGuid() {
    active() = "0000";
    return activeGuidBox;
}

// --- Skill boxes -------------------------------------------------------------------------

const std::array<const char*, kSkillCount> kSkillLabels = {
    "Cooking:", "Mechanical:", "Logic:", "Body:", "Creativity", "Charisma:", "Study:"};

// Box i is ticked when bit kSkillBits[i] is set, so flags 5 tick the boxes for bits 1 and 4.
std::array<bool, kSkillCount> SkillBoxesFor(std::int16_t skillFlags) {
    std::array<bool, kSkillCount> ticked{};
    for (std::size_t i = 0; i < ticked.size(); ++i)
        ticked[i] = (skillFlags & kSkillBits[i]) != 0;
    return ticked;
}

// Keeps the stored bits above the seven boxes and rebuilds the low seven from the ticks: stored
// 0x0181 with the boxes for 2 and 4 ticked gives 0x0186. Working in unsigned keeps the mask and OR
// well defined when the top bit is set.
std::int16_t SkillFlagsFrom(const std::array<bool, kSkillCount>& ticked, std::int16_t stored) {
    std::uint16_t flags = static_cast<std::uint16_t>(stored) & 0xFF80u; // no box shows these
    for (std::size_t i = 0; i < ticked.size(); ++i) {
        if (ticked[i])
            flags = static_cast<std::uint16_t>(flags | static_cast<std::uint16_t>(kSkillBits[i]));
    }
    return static_cast<std::int16_t>(flags);
}

// --- Self Depreciating -------------------------------------------------------------------

int SelfDepBoxState(std::int16_t selfDepreciating) {
    // Only 0 and 1 show as themselves; any other stored value shows the greyed state 2.
    return selfDepreciating == 0 || selfDepreciating == 1 ? selfDepreciating : 2;
}

// A greyed box writes back a stored value that was already other than 0 and 1, so a stored 7
// survives; a stored 0 or 1 becomes 2.
std::int16_t SelfDepreciatingFrom(int state, std::int16_t stored) {
    if (state == 0 || state == 1)
        return static_cast<std::int16_t>(state);
    return SelfDepBoxState(stored) == 2 ? stored : std::int16_t{2};
}

// --- Room and type lists -----------------------------------------------------------------

const std::array<const char*, 9> kDialogRoomRows = {"Not in buy mode", "Kitchen",     "Bedroom",
                                                    "Bathroom",        "Living Room", "Outside",
                                                    "Dining Room",     "Misc",        "Study"};
const std::array<const char*, 9> kDialogTypeRows = {"Not in buy mode", "Seating",    "Surface",
                                                    "Appliances",      "Electonics", "Plumbing",
                                                    "Decorative",      "Misc",       "Lighting"};

// Row 0 carries 0 and row r carries bit 1 << (r - 1), so Kitchen is 1 and Study is 128. When
// NameFlags finds no index, the stored value is appended as an extra row and selected, which keeps
// it selectable unchanged.
ComboRows BuyModeRows(BuyModeList list, std::uint8_t stored) {
    const auto& texts = list == BuyModeList::Room ? kDialogRoomRows : kDialogTypeRows;
    ComboRows result;
    for (std::size_t row = 0; row < texts.size(); ++row)
        result.rows.push_back(
            {texts[row], static_cast<std::uint8_t>(row == 0 ? 0 : 1u << (row - 1))});
    const FlagName name = NameFlags(stored, list == BuyModeList::Room ? kRoomNames : kTypeNames);
    if (name.index >= 0) {
        result.selected = name.index;
    } else {
        result.rows.push_back({name.name, stored});
        result.selected = static_cast<int>(result.rows.size()) - 1;
    }
    return result;
}

// --- Saving ------------------------------------------------------------------------------

const std::array<const char*, kScoreBoxCount> kScoreLabels = {
    "Hunger: ", "Comfort: ", "Hygene: ", "Bladder: ", "Energy: ", "Fun: ", "Room: "};
const std::array<const char*, kValueBoxCount> kValueLabels = {
    "Price:", "Sale Price", "Initial Deprec:", "Daily Deprec:", "Deprec Limit:"};

// The plan starts from the record as read, and each touched group overwrites only its own fields,
// in kGroupWriteOrder.
SavePlan PlanSave(const AttributesInput& input, const ObjectDefinition& record) {
    SavePlan plan{{}, record, std::nullopt};
    const ChangeFlags& flags = input.flags;
    const char* refused = nullptr;
    for (const FieldGroup group : kGroupWriteOrder) {
        switch (group) {
        case FieldGroup::Scores:
            if (!flags.scoreschanged)
                continue;
            refused = ConvertBoxes(input.scoreBoxes, kScoreFields, kScoreLabels, plan.record);
            break;
        case FieldGroup::BuyMode:
            if (!flags.buymodechanged)
                continue;
            plan.record.roomFlags = input.roomFlags;
            plan.record.typeFlags = input.typeFlags;
            break;
        case FieldGroup::Value:
            // Skipped once an earlier group was refused; otherwise a successful conversion here
            // would reset refused to nullptr and lose that refusal.
            if (!flags.valuechanged || refused != nullptr)
                continue;
            refused = ConvertBoxes(input.valueBoxes, kValueFields, kValueLabels, plan.record);
            plan.record.selfDepreciating =
                SelfDepreciatingFrom(input.selfdep, input.storedSelfDepreciating);
            break;
        case FieldGroup::Skills:
            if (!flags.SkillChanged)
                continue;
            plan.record.skillFlags = SkillFlagsFrom(input.skillBoxes, input.storedSkillFlags);
            break;
        case FieldGroup::Guids:
            if (!flags.GUIDchanged)
                continue;
            // Each GUID box yields both its parsed word and its text.
            for (std::size_t i = 0; i < input.guidBoxes.size(); ++i) {
                plan.record.guidWord[i] = ParseGuidBox(input.guidBoxes[i]);
                plan.record.guidText[i] = input.guidBoxes[i];
            }
            break;
        }
        // Reached only by groups that were not skipped, so groups lists the touched groups in
        // write order.
        plan.groups.push_back(group);
    }
    // Any refusal drops every group and restores the record as read, so a plan either saves every
    // touched group or saves nothing.
    if (refused != nullptr) {
        plan.groups.clear();
        plan.record = record;
        plan.refusal = RefusalFor(refused);
    }
    return plan;
}

const char* GroupSavedMessage(FieldGroup group) {
    switch (group) {
    case FieldGroup::Scores:
        return "Scores Updated!";
    case FieldGroup::BuyMode:
        return "Buy Mode Updated!";
    case FieldGroup::Value:
        return "Monetary Value Updated!";
    case FieldGroup::Skills:
        return "Skills were Updated!";
    case FieldGroup::Guids:
        return "GUIDS were Updated!";
    }
    return "";
}

// Returns no message for an empty list, the group's own message for one group, and a combined
// message for two or more.
std::string SavedMessage(std::span<const FieldGroup> written) {
    if (written.empty())
        return "No Changes were made!";
    if (written.size() == 1)
        return GroupSavedMessage(written.front());
    return "All Changes were Updated!";
}

// Example: Skills failing after Scores and Buy Mode gives "Could not save the Skills. <why>",
// followed by a new line with "Saved before it: Scores, Buy Mode."
std::string SaveFailedMessage(FieldGroup failed, const std::string& why,
                              std::span<const FieldGroup> written) {
    std::string text = std::string("Could not save the ") + GroupName(failed) + ". " + why;
    if (written.empty()) {
        text += "\nNothing was saved.";
    } else {
        text += "\nSaved before it: ";
        for (std::size_t i = 0; i < written.size(); ++i)
            text += (i > 0 ? ", " : "") + std::string(GroupName(written[i]));
        text += ".";
    }
    return text;
}

} // namespace tessilor
