/*
 * Checks the rules behind the attributes editor: reading a number box into a signed 16-bit word,
 * the GUID keypad, mapping skill flags and the self-depreciating state to boxes and back, building
 * the buy-mode combo rows, and planning and reporting a save. Each test builds plain values, calls
 * one rule and compares the result with expected values. The save tests share StoredRecord and
 * InputShowing. Together these give an input that exactly mirrors a stored record, so each test
 * changes only the boxes and change flags it is about.
 */
#include "objects/attributes_rules.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessilor;

namespace {

// Ties round to the even neighbour, so "2.5" gives 2 and "3.5" gives 4. The exponent is applied
// before rounding, so "25e-1" is 2.5 and also gives 2. Blanks are skipped even inside the digits,
// which is why "  1 2\t3\n" reads as 123. A hex or octal number stops at the first character
// outside its base: "&H1G" gives 1 and "&o78" gives 7.
TEST(NumberBoxTest, TakesTheLeadingNumberAndRoundsHalvesToEven) {
    struct Case {
        const char* text;
        std::int16_t expected;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {".", 0},
        {"12abc", 12},
        {"  1 2\t3\n", 123}, // blanks, tabs and line feeds count for nothing
        {"-25536", -25536},
        {"+7", 7},
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"-3.5", -4},
        {"0.5", 0},
        {"1.5", 2},
        {"2.4999", 2},
        {"2.5000000000000000000001", 3}, // above the half however close: up
        {".5", 0},
        {".51", 1},
        {"7.", 7},
        {"1e3", 1000},
        {"1.5E2", 150},
        {"25e-1", 2},
        {"35e-1", 4},
        {"12e", 12}, // an exponent without digits is not part of the number
        {"12e+x", 12},
        {"1e-999999999999", 0},
        {"0000000000000000000000042", 42},
        {"32767", 32767},
        {"-32768", -32768},
        {"32767.4", 32767},
        {"-32768.5", -32768}, // the even neighbour of -32768.5 is -32768
        {"&H7FFF", 32767},
        {"&hff", 255},
        {"&H1G", 1},
        {"&H", 0},
        {"&O17", 15},
        {"&o78", 7},
        {"& H10", 16},
        {"-&H10", 0},
        {"&X10", 0},
        {"\r5", 0}, // a carriage return is not ignored
    };
    // Every case must parse, even pure text, which reads as 0. Only values outside the word range
    // give an empty result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = ConvertNumberBox(c.text);
        // ASSERT rather than EXPECT, so an empty optional is never dereferenced on the next line.
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.expected);
    }
}

// The range is checked after rounding. "32767.5" ties to the even 32768 and "-32768.51" rounds to
// -32769, so both are refused. Hex is read as a positive value and not wrapped, so "&H8000" is
// refused although it fits in 16 unsigned bits.
TEST(NumberBoxTest, RefusesNumbersOutsideAWordInsteadOfClamping) {
    for (const char* text :
         {"32768", "-32769", "32767.5", "-32768.51", "1e5", "99999999999999999999",
          "1e999999999999", "&H8000", "&HFFFF", "&H0000000000010000", "&O100000"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ConvertNumberBox(text).has_value());
    }
}

// clickBox selects a box and resets keypadPosition to 0. Each pressKey writes the key's hex digit
// at that position and returns the active box index. Keys 1, 2 and 10 overwrite the first three
// characters of "3456", giving "12A6".
TEST(GuidWorkshopTest, KeypadOverwritesFromThePositionAndStopsAtFourCharacters) {
    GuidWorkshop workshop;
    workshop.boxes = {"0AB0", "1111", "3456", "7777", "8888", "9999"};
    workshop.clickBox(2);
    for (const int key : {1, 2, 10}) {
        EXPECT_EQ(workshop.pressKey(key), 2);
    }
    EXPECT_EQ(workshop.boxes[2], "12A6");
    workshop.pressKey(15);
    EXPECT_EQ(workshop.boxes[2], "12AF");
    workshop.pressKey(3); // a fifth press changes nothing but still moves on
    EXPECT_EQ(workshop.boxes[2], "12AF");
    // The position keeps counting past the last character, so the fifth press leaves it at 5.
    EXPECT_EQ(workshop.keypadPosition, 5);
    workshop.clickBox(2); // a click starts the box again
    EXPECT_EQ(workshop.keypadPosition, 0);
    workshop.pressKey(0);
    EXPECT_EQ(workshop.boxes[2], "02AF");
    // The keypad wrote only to the clicked box, so its neighbours keep their text.
    EXPECT_EQ(workshop.boxes[1], "1111");
}

// activeGuidBox starts at 0, so keys go to box 0 without any click. Key 12 writes 'C' at position
// 0. In the clear case the box is "0000" first, which gives "C000".
TEST(GuidWorkshopTest, WithoutAClickedBoxKeysAndClearActOnBoxZero) {
    struct Case {
        const char* name;
        bool clearFirst;
        std::string expected;
    };
    const Case cases[] = {{"key", false, "CAB0"}, {"clear", true, "C000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuidWorkshop workshop;
        workshop.boxes = {"0AB0", "1111", "2222", "3333", "4444", "5555"};
        if (c.clearFirst) {
            EXPECT_EQ(workshop.clearGuid(), 0);
        }
        EXPECT_EQ(workshop.pressKey(12), 0);
        EXPECT_EQ(workshop.activeGuidBox, 0);
        EXPECT_EQ(workshop.boxes[0], c.expected);
    }
}

// Clearing only resets the text to "0000". After three presses keypadPosition stays 3, so the next
// key lands on the fourth character.
TEST(GuidWorkshopTest, ClearKeepsThePosition) {
    GuidWorkshop workshop;
    workshop.boxes = {"ABCD", "", "", "", "", ""};
    workshop.clickBox(0);
    workshop.pressKey(1);
    workshop.pressKey(2);
    workshop.pressKey(3);
    workshop.clearGuid();
    EXPECT_EQ(workshop.boxes[0], "0000");
    EXPECT_EQ(workshop.keypadPosition, 3);
    workshop.pressKey(9); // the next press overwrites the fourth character
    EXPECT_EQ(workshop.boxes[0], "0009");
}

// The seven initialisers of each array fix kSkillCount at 7 here. Bits 0 to 6 map to boxes 0 to 6.
// Higher bits have no box and survive a round trip. For example, 0x8104 ticks only box 2 (bit 2),
// and bits 8 and 15 are carried back unchanged.
TEST(SkillBoxesTest, TickEachSetBitAndKeepBitsWithoutABox) {
    using Ticks = std::array<bool, kSkillCount>;
    struct Case {
        std::int16_t stored;
        Ticks ticked;
    };
    const Case cases[] = {
        {0, {}},
        {3, {true, true, false, false, false, false, false}}, // Cooking and Mechanical
        {16, {false, false, false, false, true, false, false}},
        {65, {true, false, false, false, false, false, true}},
        {127, {true, true, true, true, true, true, true}},
        {static_cast<std::int16_t>(0x8104), {false, false, true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(SkillBoxesFor(c.stored), c.ticked);
        // Saving what was shown stores the same word.
        EXPECT_EQ(SkillFlagsFrom(c.ticked, c.stored), c.stored);
    }
    Ticks logicOnly{};
    logicOnly[2] = true;
    // With stored 3, bits 0 and 1 are cleared because their boxes are unticked, and bit 2 is set,
    // giving 4. For 0x8183, bits 7 and up (0x8180) are kept and 0x04 is added, giving 0x8184.
    EXPECT_EQ(SkillFlagsFrom(logicOnly, 3), 4);
    EXPECT_EQ(SkillFlagsFrom(logicOnly, static_cast<std::int16_t>(0x8183)),
              static_cast<std::int16_t>(0x8184));
}

// Stored 0 and 1 show as that box state, and any other value (2, 7, -1) shows as state 2. Saving
// in state 2 returns the stored value untouched, so 7 stays 7. Saving in state 0 or 1 writes that
// state, which drops the 7.
TEST(SelfDepTest, GreyedBoxKeepsWhatIsStored) {
    struct Case {
        std::int16_t stored;
        int shown;
        int stateAtSave;
        std::int16_t saved;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2},   {2, 2, 1, 1},
        {1, 1, 0, 0}, {7, 2, 2, 7}, {-1, 2, 2, -1}, {7, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(SelfDepBoxState(c.stored), c.shown);
        EXPECT_EQ(SelfDepreciatingFrom(c.stateAtSave, c.stored), c.saved);
    }
}

// Row 0 means not in buy mode, and row n carries bit 1 << (n - 1). The selected row is the one
// whose bits equal the stored byte. A type of 8 is bit 3, so row 4 is selected, and room 128 is
// bit 7, so row 8. "Electonics" is the row text as the code produces it.
TEST(BuyModeRowsTest, DialogTextsBitValuesAndTheStoredRow) {
    const ComboRows rooms = BuyModeRows(BuyModeList::Room, 0);
    ASSERT_EQ(rooms.rows.size(), 9u);
    EXPECT_EQ(rooms.selected, 0);
    EXPECT_EQ(rooms.rows[0].text, "Not in buy mode");
    EXPECT_EQ(rooms.rows[8].text, "Study");
    for (std::size_t row = 1; row < 9; ++row)
        EXPECT_EQ(rooms.rows[row].bits, 1u << (row - 1));

    const ComboRows types = BuyModeRows(BuyModeList::Type, 8);
    ASSERT_EQ(types.rows.size(), 9u);
    EXPECT_EQ(types.selected, 4);
    EXPECT_EQ(types.rows[0].text, "Not in buy mode");
    EXPECT_EQ(types.rows[2].text, "Surface");
    EXPECT_EQ(types.rows[4].text, "Electonics");
    EXPECT_EQ(types.rows[8].text, "Lighting");
    EXPECT_EQ(BuyModeRows(BuyModeList::Room, 128).selected, 8);
}

// A byte with more than one bit set matches no single row, so a tenth row is added and selected.
// Its text joins the names of the set bits with ", ", and its bits are the whole stored byte.
// These names can differ from the single-row texts: row 2 reads "Surface", while the joined name
// is "Surfaces".
TEST(BuyModeRowsTest, SeveralBitsGetARowOfTheirOwnHoldingTheStoredByte) {
    struct Case {
        BuyModeList list;
        std::uint8_t stored;
        const char* name;
    };
    const Case cases[] = {
        {BuyModeList::Room, 3, "Kitchen, Bedroom"},
        {BuyModeList::Type, 0x8A, "Surfaces, Electronics, Lighting"},
        {BuyModeList::Room, 0xFF,
         "Kitchen, Bedroom, Bathroom, Living Room, Outside, Dining Room, Misc, Study"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComboRows combo = BuyModeRows(c.list, c.stored);
        ASSERT_EQ(combo.rows.size(), 10u);
        EXPECT_EQ(combo.selected, 9);
        EXPECT_EQ(combo.rows[9].text, c.name);
        EXPECT_EQ(combo.rows[9].bits, c.stored);
    }
}

// A record whose every field is distinct, so that a plan touching the wrong field shows.
ObjectDefinition StoredRecord() {
    // All values are distinct, so a plan that copies one field into another shows up as a wrong
    // value.
    ObjectDefinition record;
    record.price = 100;
    record.salePrice = 90;
    record.initialDepreciation = 5;
    record.dailyDepreciation = 1;
    record.selfDepreciating = 2;
    record.depreciationLimit = 10;
    record.roomFlags = 3;
    record.typeFlags = 8;
    record.hungerScore = 11;
    record.roomScore = 17;
    record.skillFlags = 0x0101;
    record.guidText = {"0AB0", "0000", "1111", "2222", "3333", "4444"};
    return record;
}

AttributesInput InputShowing(const ObjectDefinition& record) {
    // Builds the boxes from the record's own fields. The score and value box texts are written out
    // by hand to match those fields, so a plan from this input alone changes nothing.
    AttributesInput input;
    // Box 0 matches hungerScore (11) and box 6 matches roomScore (17).
    input.scoreBoxes = {"11", "0", "0", "0", "0", "0", "17"};
    input.valueBoxes = {"100", "90", "5", "1", "10"};
    input.selfdep = SelfDepBoxState(record.selfDepreciating);
    input.storedSelfDepreciating = record.selfDepreciating;
    input.skillBoxes = SkillBoxesFor(record.skillFlags);
    input.storedSkillFlags = record.skillFlags;
    input.roomFlags = record.roomFlags;
    input.typeFlags = record.typeFlags;
    input.guidBoxes = record.guidText;
    return input;
}

// Groups come out in the fixed order Scores, BuyMode, Value, Skills, Guids, whatever order the
// flags were set in. "2.5" ties to an even price of 2. Ticking skill box 0 leaves 0x0101 as it
// was, since bit 0 was already set. GUID text becomes a word with its first two hex characters as
// the low byte, so "12AF" is 0xAF12 and "0AB0" is 0xB00A.
TEST(SavePlanTest, WritesTheChangedGroupsInOrder) {
    const ObjectDefinition stored = StoredRecord();
    AttributesInput input = InputShowing(stored);
    input.flags.GUIDchanged = true;
    input.flags.valuechanged = true;
    input.flags.scoreschanged = true;
    input.flags.buymodechanged = true;
    input.flags.SkillChanged = true;
    input.valueBoxes[0] = "2.5";
    input.scoreBoxes[6] = "-3";
    input.guidBoxes[2] = "12AF";
    input.skillBoxes[0] = true;
    const SavePlan plan = PlanSave(input, stored);
    ASSERT_FALSE(plan.refusal);
    EXPECT_EQ(plan.groups,
              (std::vector<FieldGroup>{FieldGroup::Scores, FieldGroup::BuyMode, FieldGroup::Value,
                                       FieldGroup::Skills, FieldGroup::Guids}));
    EXPECT_EQ(plan.record.price, 2);
    EXPECT_EQ(plan.record.roomScore, -3);
    // The self-depreciating box shows state 2 for the stored 2, so the stored value is kept.
    EXPECT_EQ(plan.record.selfDepreciating, 2);
    EXPECT_EQ(plan.record.roomFlags, 3);
    EXPECT_EQ(plan.record.skillFlags, 0x0101);
    EXPECT_EQ(plan.record.guidWord[2], static_cast<std::int16_t>(0xAF12));
    EXPECT_EQ(plan.record.guidWord[0], static_cast<std::int16_t>(0xB00A));
}

// Only groups whose flag is set are parsed and copied. The out-of-range hunger box and the cleared
// skill boxes therefore cause no refusal and leave their fields as stored.
TEST(SavePlanTest, TakesOnlyTheGroupsThatChanged) {
    const ObjectDefinition stored = StoredRecord();
    AttributesInput input = InputShowing(stored);
    input.flags.valuechanged = true;
    input.valueBoxes[0] = "250";
    input.scoreBoxes[0] = "99999"; // not saved, so not checked
    input.skillBoxes = {};
    const SavePlan plan = PlanSave(input, stored);
    ASSERT_FALSE(plan.refusal);
    EXPECT_EQ(plan.groups, std::vector<FieldGroup>{FieldGroup::Value});
    EXPECT_EQ(plan.record.price, 250);
    EXPECT_EQ(plan.record.hungerScore, 11);
    EXPECT_EQ(plan.record.skillFlags, 0x0101);
    // With no flags set, even identical input yields an empty group list.
    EXPECT_TRUE(PlanSave(InputShowing(stored), stored).groups.empty());
}

// All five change flags are set, and one box at a time is pushed out of range. The refusal must
// name that box in quotes and give the allowed range. No group is planned, and the record keeps
// its stored values.
TEST(SavePlanTest, AnyBoxOutOfRangeRefusesTheWholeSave) {
    struct Case {
        bool scoreBox;
        std::size_t box;
        const char* name;
    };
    const Case cases[] = {
        {false, 0, "\"Price\""}, {false, 1, "\"Sale Price\""}, {false, 4, "\"Deprec Limit\""},
        {true, 0, "\"Hunger\""}, {true, 2, "\"Hygene\""},      {true, 6, "\"Room\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectDefinition stored = StoredRecord();
        AttributesInput input = InputShowing(stored);
        input.flags = {true, true, true, true, true};
        if (c.scoreBox)
            input.scoreBoxes[c.box] = "40000";
        else
            input.valueBoxes[c.box] = "-40000";
        const SavePlan plan = PlanSave(input, stored);
        ASSERT_TRUE(plan.refusal);
        EXPECT_NE(plan.refusal->find(c.name), std::string::npos) << *plan.refusal;
        EXPECT_NE(plan.refusal->find("-32768..32767"), std::string::npos);
        EXPECT_TRUE(plan.groups.empty());
        EXPECT_EQ(plan.record.hungerScore, stored.hungerScore);
    }
}

// An empty list, one group, or several groups each get their own wording; several groups never
// name themselves.
TEST(SaveMessagesTest, OneGroupNamesItselfSeveralSayAll) {
    using G = FieldGroup;
    struct Case {
        std::vector<G> written;
        const char* message;
    };
    const Case cases[] = {
        {{}, "No Changes were made!"},
        {{G::Scores}, "Scores Updated!"},
        {{G::BuyMode}, "Buy Mode Updated!"},
        {{G::Value}, "Monetary Value Updated!"},
        {{G::Skills}, "Skills were Updated!"},
        {{G::Guids}, "GUIDS were Updated!"},
        {{G::Scores, G::Value}, "All Changes were Updated!"},
        {{G::Scores, G::BuyMode, G::Value, G::Skills, G::Guids}, "All Changes were Updated!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SavedMessage(c.written), c.message);
}

// The message names the failing group, appends the given reason, and then lists the groups written
// before it, or says that nothing was saved.
TEST(SaveMessagesTest, AFailureSaysWhatWasSavedBeforeIt) {
    using G = FieldGroup;
    const std::string none = SaveFailedMessage(G::Scores, "Cannot open a.iff for writing.", {});
    EXPECT_EQ(none,
              "Could not save the Scores. Cannot open a.iff for writing.\nNothing was saved.");
    const std::vector<G> before{G::Scores, G::BuyMode};
    const std::string some = SaveFailedMessage(G::Value, "Writing to a.iff failed.", before);
    EXPECT_EQ(some, "Could not save the Monetary Value. Writing to a.iff failed.\n"
                    "Saved before it: Scores, Buy Mode.");
}

} // namespace
