// The tree-code decoder and the tables that go with it, on small bodies of known values.

#include "objects/behaviour_code.h"
#include "objects/behaviour_tables.h"
#include "tests/support/behaviour_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessilor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The shared fixture holds a 0x8002 tree with a 12-byte header and two instructions. The first
// one's false branch decodes as the Error target kind, and the second returns true or false.
// Expression texts are rebuilt from the operand bytes.
TEST(BehaviourCode, DecodesHeaderTargetsAndExpressions) {
    const auto code = DecodeBehaviour(testing::kBehaviourFixture);
    ASSERT_TRUE(code) << code.failure().reason;
    EXPECT_EQ(code->header.version, 0x8002);
    EXPECT_EQ(code->header.instructionCount, 2u);
    EXPECT_EQ(code->header.treeType, 0);
    EXPECT_EQ(code->header.arguments, 1);
    EXPECT_EQ(code->header.locals, 1);
    EXPECT_EQ(code->header.treeVersion, 0);
    EXPECT_EQ(code->header.bytes.size(), 12u);
    ASSERT_EQ(code->instructions.size(), 2u);

    const Instruction& first = code->instructions[0];
    EXPECT_EQ(OpcodeText(first.opcode), "Expression");
    EXPECT_EQ(DescribeTarget(first.onTrue), "instruction 1");
    EXPECT_EQ(first.onFalse.kind, TargetKind::Error);
    EXPECT_EQ(DescribeOperand(first).expression, "temps[0] := 5");

    const Instruction& second = code->instructions[1];
    EXPECT_EQ(second.onTrue.kind, TargetKind::ReturnTrue);
    EXPECT_EQ(second.onFalse.kind, TargetKind::ReturnFalse);
    EXPECT_EQ(DescribeOperand(second).expression, "temps[0] == 5");
}

// A header of the given version with `count` instructions, followed by the instructions.
Bytes Tree(std::uint16_t version, std::uint8_t count,
           std::vector<std::array<std::uint8_t, 12>> code) {
    // Writes the version little-endian, then the count byte, then nine zero bytes to make a
    // 12-byte header. The count is written as given, not taken from the instructions that follow,
    // so a test can declare more instructions than it supplies.
    Bytes body = {static_cast<std::uint8_t>(version),
                  static_cast<std::uint8_t>(version >> 8),
                  count,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0};
    // Each instruction is appended as its fixed 12 bytes.
    for (const auto& instruction : code)
        body.insert(body.end(), instruction.begin(), instruction.end());
    return body;
}

// The header still reports 4 arguments although this version stores no counts. Call opcodes are
// named as global or semi-global trees. An opcode with no known operand layout still keeps its raw
// operand bytes. A branch target past the last of the five instructions is described as lying
// outside the tree.
TEST(BehaviourCode, NamesCallsPrimitivesAndJumpsOutsideTheTree) {
    // A call to global tree 256 passing temps, a sleep, an animation, an unnamed primitive and a
    // jump past the last instruction, in a 0x8000 tree that stores no counts.
    const Bytes body =
        Tree(0x8000, 5,
             {{0x00, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
              {0x00, 0x00, 0x02, 0xFD, 0x00, 0x00, 0, 0, 0, 0, 0, 0},
              {0x2C, 0x00, 0x03, 0x09, 0x22, 0x00, 0x01, 0, 0x02, 0x04, 0x01, 0},
              {0x3C, 0x00, 0xFE, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8},
              {0x01, 0x20, 0xFE, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0}});
    const auto code = DecodeBehaviour(body);
    ASSERT_TRUE(code) << code.failure().reason;
    EXPECT_FALSE(code->header.countsStored);
    EXPECT_EQ(code->header.arguments, 4);
    const auto& instructions = code->instructions;

    EXPECT_EQ(OpcodeText(instructions[0].opcode), "global tree 256");
    EXPECT_EQ(CallArguments(instructions[0]), (std::array<std::int16_t, 4>{-1, -1, -1, -1}));

    EXPECT_EQ(OpcodeText(instructions[1].opcode), "Sleep");
    EXPECT_EQ(DescribeOperand(instructions[1]).fields.at(0).name,
              "parameter holding the tick count");

    EXPECT_EQ(OpcodeText(instructions[2].opcode), "Animate person");
    const OperandMeaning animate = DescribeOperand(instructions[2]);
    ASSERT_EQ(animate.fields.size(), 5u);
    EXPECT_EQ(animate.fields[0].value, 34); // animation ID
    EXPECT_EQ(animate.fields[4].value, 1);  // expected events
    EXPECT_EQ(DescribeTarget(instructions[2].onFalse), "instruction 9 (outside the tree)");

    EXPECT_EQ(OpcodeText(instructions[3].opcode), "primitive 60");
    EXPECT_FALSE(DescribeOperand(instructions[3]).layoutKnown);
    EXPECT_EQ(instructions[3].operand[7], 8);

    EXPECT_EQ(OpcodeText(instructions[4].opcode), "semi-global tree 8193");
}

// The 0x8003 header is 13 bytes. One 12-byte instruction brings that to 25, so the 26-byte body
// leaves 1 trailing byte.
TEST(BehaviourCode, ReadsTheLaterVariantsThirteenByteHeader) {
    Bytes body = {0x03, 0x80, 0x02, 0x03, 0x04, 0xAA, 0xBB, 0x07, 0x00, 0x01, 0x00, 0x00, 0x00,
                  0x02, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x05, 0x00, 0x00, 0x02, 0x08, 0x07, 0xA3};
    const auto code = DecodeBehaviour(body);
    ASSERT_TRUE(code) << code.failure().reason;
    EXPECT_EQ(code->header.size, 13u);
    EXPECT_EQ(code->header.treeType, 2);
    EXPECT_EQ(code->header.arguments, 3);
    EXPECT_EQ(code->header.locals, 4);
    EXPECT_EQ(code->header.flags, 7);
    EXPECT_EQ(code->instructions.size(), 1u);
    EXPECT_EQ(code->trailingBytes, 1u);
}

// Every refusal reports ChunkUnreadable, and the test matches only a part of each reason. The
// instruction limit also applies to the wider count of the 0x8003 header, so a count of four
// billion is refused as above 253.
TEST(BehaviourCode, RefusesWhatItCannotRead) {
    struct Case {
        const char* what;
        Bytes body;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", {}, "too short"},
        {"unknown version", {0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "version 1"},
        {"cut header", {0x02, 0x80, 0x00, 0x00, 0x00}, "header"},
        {"count above 253", Tree(0x8002, 254, {}), "above 253"},
        {"count past the body", Tree(0x8002, 2, {{0x02, 0, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}}),
         "too few"},
        {"0x8003 count of four billion",
         {0x03, 0x80, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
         "above 253"},
    };
    // ASSERT_FALSE stops a case before error() and failure() are read from a result that decoded.
    for (const Case& c : cases) {
        const auto code = DecodeBehaviour(c.body);
        ASSERT_FALSE(code) << c.what;
        EXPECT_EQ(code.error(), ArchiveError::ChunkUnreadable) << c.what;
        EXPECT_NE(code.failure().reason.find(c.reason), std::string::npos)
            << c.what << ": " << code.failure().reason;
    }
}

// Both decodes use the same body. The default limit of 253 refuses 255 instructions, and passing
// kMostStoredInstructions raises the limit so all 255 decode.
TEST(BehaviourCode, TakesUpToTwoHundredFiftyFiveInstructionsWhenAskedTo) {
    std::vector<std::array<std::uint8_t, 12>> code(255,
                                                   {0x02, 0, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0});
    const Bytes body = Tree(0x8002, 255, code);
    EXPECT_FALSE(DecodeBehaviour(body));
    const auto lenient = DecodeBehaviour(body, kMostStoredInstructions);
    ASSERT_TRUE(lenient) << lenient.failure().reason;
    EXPECT_EQ(lenient->instructions.size(), 255u);
}

// Each decoder is checked on its own fixture. Lookups past the end return nullptr rather than
// failing: EntryPointName(30) and text(1) on a one-string list both do this.
TEST(BehaviourTables, FixturesDecodeToTheirValues) {
    const auto constants = DecodeConstants(testing::kConstantsFixture);
    ASSERT_TRUE(constants);
    EXPECT_EQ(constants->flags, 0);
    EXPECT_EQ(constants->values, (std::vector<std::int16_t>{10, -1}));

    const auto functions = DecodeFunctionTable(testing::kFunctionTableFixture);
    ASSERT_TRUE(functions);
    ASSERT_EQ(functions->entries.size(), 2u);
    EXPECT_EQ(functions->entries[0].guard, 0);
    EXPECT_EQ(functions->entries[0].action, 4096);
    EXPECT_EQ(functions->entries[1].guard, 4097);
    EXPECT_EQ(functions->entries[1].action, 4098);
    EXPECT_STREQ(EntryPointName(1), "main");
    EXPECT_EQ(EntryPointName(30), nullptr);

    const auto interactions = DecodeInteractionTable(testing::kInteractionTableFixture);
    ASSERT_TRUE(interactions) << interactions.failure().reason;
    ASSERT_TRUE(interactions->decoded);
    EXPECT_EQ(interactions->version, 8);
    ASSERT_EQ(interactions->interactions.size(), 1u);
    const Interaction& sit = interactions->interactions[0];
    EXPECT_EQ(sit.action, 4096);
    EXPECT_EQ(sit.guard, 4097);
    EXPECT_EQ(sit.flags, 1u);
    EXPECT_EQ(sit.textIndex, 0u);
    EXPECT_EQ(sit.attenuationCode, 0u);
    EXPECT_EQ(sit.attenuationValue, 0.0f);
    EXPECT_EQ(sit.autonomyThreshold, 50u);
    EXPECT_EQ(sit.joiningIndex, -1);
    ASSERT_EQ(sit.motives.size(), 2u);
    EXPECT_EQ(sit.motives[0].minimum, 0);
    EXPECT_EQ(sit.motives[0].value, 10);
    EXPECT_EQ(sit.motives[1].value, 0);
    EXPECT_EQ(interactions->trailingBytes, 0u);

    const auto texts = DecodeStringList(testing::kMenuTextsFixture);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->format, -3);
    // The interaction's textIndex is resolved against the menu texts, tying the two tables
    // together.
    ASSERT_NE(texts->text(sit.textIndex), nullptr);
    EXPECT_EQ(texts->text(0)->value, "Sit");
    EXPECT_EQ(texts->text(0)->comment, "");
    EXPECT_EQ(texts->text(1), nullptr);

    const auto slots = DecodeSlotTable(testing::kSlotTableFixture);
    ASSERT_TRUE(slots) << slots.failure().reason;
    EXPECT_EQ(slots->version, 4u);
    ASSERT_EQ(slots->slots.size(), 1u);
    EXPECT_EQ(slots->slots[0].type, 3);
    EXPECT_EQ(slots->slots[0].standing, 1);
    EXPECT_EQ(slots->slots[0].sitting, 0);
    EXPECT_EQ(slots->slots[0].snapTarget, -1);
    EXPECT_EQ(slots->trailingBytes, 0u);

    const SoundEvent ding = DecodeSoundEvent(testing::kSoundEventFixture);
    EXPECT_EQ(ding.name, "ding");
    EXPECT_TRUE(ding.terminated);

    const auto treeLabels = DecodeTreeLabels(testing::kTreeLabelsFixture);
    ASSERT_TRUE(treeLabels) << treeLabels.failure().reason;
    EXPECT_EQ(treeLabels->parameters, (std::vector<std::string>{"count"}));
    EXPECT_TRUE(treeLabels->locals.empty());
    EXPECT_EQ(treeLabels->parameterFlags, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(treeLabels->unknown3, 0);
    EXPECT_EQ(treeLabels->unknown4, 0);
    EXPECT_EQ(treeLabels->trailingBytes, 0u);

    const auto labels = DecodeConstantLabels(testing::kConstantLabelsFixture);
    ASSERT_TRUE(labels) << labels.failure().reason;
    ASSERT_EQ(labels->entries.size(), 1u);
    EXPECT_EQ(labels->entries[0].flags, 1u);
    EXPECT_EQ(labels->entries[0].label, "Max");
    EXPECT_EQ(labels->entries[0].comment, "");
    EXPECT_EQ(labels->entries[0].rangeEnforced, 0);
    EXPECT_EQ(labels->entries[0].minimum, 0);
    EXPECT_EQ(labels->entries[0].maximum, 100);
    EXPECT_EQ(labels->trailingBytes, 0u);
}

// Older layouts must decode into the same fields as the current ones.
TEST(BehaviourTables, ReadsTheOlderLayouts) {
    // TRCN version 1: NUL-ended texts, the filler 0xA3 after "Max" skipped, none after "".
    const Bytes oldLabels = {0,   0,   0,   0, 1,    0, 0, 0,    0,    0,    0,   0,
                             1,   0,   0,   0, 1,    0, 0, 0,    7,    0,    0,   0,
                             'M', 'a', 'x', 0, 0xA3, 0, 1, 0xF6, 0xFF, 0x0A, 0x00};
    const auto labels = DecodeConstantLabels(oldLabels);
    ASSERT_TRUE(labels) << labels.failure().reason;
    EXPECT_EQ(labels->entries.at(0).label, "Max");
    // The older layout also carries a default value and a range, which these checks read.
    EXPECT_EQ(labels->entries[0].defaultValue, 7u);
    EXPECT_EQ(labels->entries[0].rangeEnforced, 1);
    EXPECT_EQ(labels->entries[0].minimum, -10);
    EXPECT_EQ(labels->entries[0].maximum, 10);

    // A string list without a format word: a big-endian count, then length-prefixed strings.
    const auto old = DecodeStringList(Bytes{0x00, 0x02, 2, 'G', 'o', 3, 'E', 'a', 't'});
    ASSERT_TRUE(old) << old.failure().reason;
    ASSERT_EQ(old->strings.size(), 2u);
    EXPECT_EQ(old->text(1)->value, "Eat");

    // Format -3 in two languages: index 1 is the second US English string.
    const auto languages =
        DecodeStringList(Bytes{0xFD, 0xFF, 3, 0, 1, 'A', 0, 0, 3, 'B', 0, 0, 0, 'C', 0, 0});
    ASSERT_TRUE(languages);
    EXPECT_EQ(languages->text(1)->value, "C");

    // TTAB version 5: no attenuation code, two-byte motives; version 10 is listed raw.
    const Bytes v5 = {1, 0, 5, 0, 0x00, 0x10, 0, 0,   1, 0, 0, 0,    0,    0,    0,    0,    2,
                      0, 0, 0, 0, 0,    0,    0, 100, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x14, 0x00};
    const auto table5 = DecodeInteractionTable(v5);
    ASSERT_TRUE(table5) << table5.failure().reason;
    EXPECT_FALSE(table5->interactions.at(0).attenuationCode);
    EXPECT_EQ(table5->interactions[0].textIndex, 2u);
    EXPECT_EQ(table5->interactions[0].motives.at(0).value, 20);
    // Version 10 is accepted without being decoded: decoded is false, and notDecoded says why.
    const auto table10 = DecodeInteractionTable(Bytes{1, 0, 10, 0, 1, 2, 3});
    ASSERT_TRUE(table10);
    EXPECT_FALSE(table10->decoded);
    EXPECT_NE(table10->notDecoded.find("later online variant"), std::string::npos);
}

// Every decoder is wrapped into the same Decode signature, so one case table can drive all of
// them.
TEST(BehaviourTables, RefuseCountsTheBodyCannotHold) {
    using Decode = std::function<std::optional<std::string>(const Bytes&)>;
    // A decoded result maps to nullopt. Each case expects a failure reason instead.
    const auto reasonOf = [](const auto& result) -> std::optional<std::string> {
        if (result)
            return std::nullopt;
        return result.failure().reason;
    };
    const Decode constants = [&](const Bytes& b) { return reasonOf(DecodeConstants(b)); };
    const Decode functions = [&](const Bytes& b) { return reasonOf(DecodeFunctionTable(b)); };
    const Decode interactions = [&](const Bytes& b) { return reasonOf(DecodeInteractionTable(b)); };
    const Decode slots = [&](const Bytes& b) { return reasonOf(DecodeSlotTable(b)); };
    const Decode labels = [&](const Bytes& b) { return reasonOf(DecodeConstantLabels(b)); };
    const Decode treeLabels = [&](const Bytes& b) { return reasonOf(DecodeTreeLabels(b)); };
    const Decode strings = [&](const Bytes& b) { return reasonOf(DecodeStringList(b)); };

    // Builds a 16-byte prefix with the version at byte 4 and the count little-endian in the last
    // four bytes.
    const auto header = [](std::uint8_t version, std::uint32_t count) {
        return Bytes{0,
                     0,
                     0,
                     0,
                     version,
                     0,
                     0,
                     0,
                     'X',
                     'X',
                     'X',
                     'X',
                     static_cast<std::uint8_t>(count),
                     static_cast<std::uint8_t>(count >> 8),
                     static_cast<std::uint8_t>(count >> 16),
                     static_cast<std::uint8_t>(count >> 24)};
    };
    // Setting byte 8 to 65 makes the fixture declare 65 motives, one more than the limit of 64.
    Bytes manyMotives = testing::kInteractionTableFixture;
    manyMotives[8] = 65;
    // Dropping the last two bytes leaves the motives of interaction 0 short.
    Bytes cutMotives = testing::kInteractionTableFixture;
    cutMotives.resize(cutMotives.size() - 2);
    // Setting byte 15 to 0xFF gives the fixture a negative local count, which must be refused as
    // not a count.
    Bytes negativeLabels = testing::kTreeLabelsFixture;
    negativeLabels[15] = 0xFF;

    struct Case {
        const char* what;
        // The case holds a reference to one of the Decode locals above, so the cases must stay in
        // this scope.
        const Decode& decode;
        Bytes body;
        const char* reason;
    };
    const Case cases[] = {
        {"BCON count past the body", constants, {3, 0, 1, 0, 2, 0}, "need 8 bytes"},
        {"OBJf of four billion entries", functions, header(0, 0xFFFFFFFF), "entry points need"},
        {"TTAB count past the body", interactions, {9, 0, 8, 0, 0, 0}, "cannot fit"},
        {"TTAB of 65 motives", interactions, manyMotives, "at most 64"},
        {"TTAB motives cut short", interactions, cutMotives, "motives of interaction 0"},
        {"SLOT version 5", slots, header(5, 0), "version 5"},
        {"SLOT count past the body", slots, header(4, 2), "cannot fit"},
        {"TRCN version 3", labels, header(3, 0), "version 3"},
        {"TRCN of four billion labels", labels, header(2, 0xFFFFFFFF), "cannot fit"},
        {"TRCN label without its NUL", labels,
         [&] {
             // A label whose text has no terminating NUL before the body ends.
             Bytes b = header(0, 1);
             b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 0, 'M', 'a', 'x', 'x', 'x'});
             return b;
         }(),
         "runs past"},
        {"TPRP negative local count", treeLabels, negativeLabels, "not counts"},
        {"TPRP name past the body", treeLabels,
         Bytes(testing::kTreeLabelsFixture.begin(), testing::kTreeLabelsFixture.begin() + 24),
         "runs past"},
        {"TTAs count past the body", strings, {0xFF, 0xFF, 0xFF, 0x00, 'a', 0}, "cannot fit"},
        {"TTAs string without its NUL", strings, {0xFF, 0xFF, 0x01, 0x00, 'a'}, "runs past"},
        {"no list at all", strings, {0x12, 0x34, 0x56}, "none Tessilor knows"},
    };
    // Each case must fail, and its reason must contain the expected phrase. On a mismatch the
    // message prints the full reason.
    for (const Case& c : cases) {
        const auto reason = c.decode(c.body);
        ASSERT_TRUE(reason) << c.what << " was decoded";
        EXPECT_NE(reason->find(c.reason), std::string::npos) << c.what << ": " << *reason;
    }
}

} // namespace
} // namespace tessilor
