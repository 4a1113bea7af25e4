// bhav's decoded instructions and the tables of tree code (functions, constants, interactions,
// slots), on the sample and on archives with chunks that cannot be decoded.

#include "tests/support/archive_builder.h"
#include "tests/support/behaviour_fixtures.h"
#include "tests/support/cli_run.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tessilor::testing;
using nlohmann::json;

namespace {

// One CLI run: its arguments, the exit status it must end with, and values expected in its JSON
// output.
struct Case {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::pair<std::string, json>> values; // at a JSON pointer, the value
};

// Runs each case and labels failures with the command and its last argument, for example "bhav 2".
// A wrong status makes ASSERT return from Check, so the later cases do not run. Otherwise the
// output is parsed and each pointer's value compared, with EXPECT, so one wrong value does not
// hide the others.
void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const CommandRun run = Cli(c.arguments);
        const std::string what = c.arguments[0] + " " + c.arguments.back();
        ASSERT_EQ(run.status, c.status) << what << ": " << run.err;
        const json document = Document(run);
        // An empty pointer, as in the radio's case, names the whole document.
        for (const auto& [pointer, value] : c.values)
            EXPECT_EQ(At(document, pointer), value) << what << " at " << pointer;
    }
}

TEST(BehaviourCommands, DecodeTheSamplesTreesAndTables) {
    // Objects and trees are addressed by their zero-based index in the sample, so "functions 0" is
    // the first object.
    Check({
        // The armchair's sit tree: the cells as the BHAV Editor shows them, and what they do.
        {{"bhav", TESSILOR_SAMPLE, "2"},
         0,
         {{"/instructionCount", 5},
          {"/cells/0", json::array({"0200 01FD", "0000 0100", "0005 081A"})},
          {"/header/version", 0x8002},
          {"/header/arguments", 1},
          {"/instructions/0/name", "Expression"},
          {"/instructions/0/expression", "temps[0] := tuning constant[1]"},
          {"/instructions/0/trueGoesTo", "instruction 1"},
          {"/instructions/0/falseGoesTo", "error"},
          {"/instructions/1/name", "Animate person"},
          {"/instructions/1/operands/0",
           {{"name", "animation ID"}, {"value", 34}, {"meaning", nullptr}}},
          {"/instructions/2/name", "Sleep"},
          {"/instructions/2/falseGoesTo", "return false"},
          {"/instructions/3/expression", "my motives[6] += tuning constant[0]"},
          {"/instructions/4/call", {{"id", 4099}, {"kind", "private"}, {"name", "Armchair check"}}},
          {"/instructions/4/trueGoesTo", "return true"},
          {"/labels/parameters", json::array({"ticks"})},
          {"/labels/locals", json::array({"event"})},
          {"/problem", nullptr}}},
        // The original program's own listing of a tree in a layout that is no tree code's: the
        // cells stay, the reason comes instead of the instructions.
        {{"bhav", TESSILOR_SAMPLE, "0"},
         0,
         {{"/cells/0", json::array({"0200 FDFE", "0000 0100", "0A00 0000"})},
          {"/instructions", nullptr},
          {"/problem", "version 32775 is not a tree layout Tessilor knows (0x8000 to 0x8003)"}}},
        // The lamp's switch plays the archive's own sound event.
        {{"bhav", TESSILOR_SAMPLE, "4"},
         0,
         {{"/instructions/0/name", "Play sound event"},
          {"/instructions/0/operands/0",
           {{"name", "FWAV ID"}, {"value", 4096}, {"meaning", "lamp_click"}}},
          {"/instructions/1/expression", "my object data[1] := 1"},
          {"/labels", nullptr}}},
        {{"functions", TESSILOR_SAMPLE, "0"},
         0,
         {{"/0/id", 128},
          {"/0/entries/0/entryPoint", "init"},
          {"/0/entries/0/guard", nullptr},
          {"/0/entries/0/action/name", "init"},
          {"/0/entries/26/entryPoint", "sit"},
          {"/0/entries/26/guard/name", "Armchair check"},
          {"/0/entries/26/action", {{"id", 4098}, {"kind", "private"}, {"name", "Armchair sit"}}}}},
        // The radio has no function table; there is no fifth object.
        {{"functions", TESSILOR_SAMPLE, "3"}, 0, {{"", json::array()}}},
        {{"functions", TESSILOR_SAMPLE, "4"}, 2, {}},
        {{"constants", TESSILOR_SAMPLE},
         0,
         {{"/0/id", 4096},
          {"/0/constants/0",
           {{"index", 0},
            {"value", 10},
            {"label", "Comfort gain"},
            {"comment", "per sit"},
            {"range", json::array({0, 50})},
            {"rangeEnforced", true}}},
          {"/0/constants/1/rangeEnforced", false},
          {"/0/labelsWithoutConstant", json::array()}}},
        {{"interactions", TESSILOR_SAMPLE},
         0,
         {{"/0/id", 128},
          {"/0/interactions/0/text", "Sit"},
          {"/0/interactions/0/action/name", "Armchair sit"},
          {"/0/interactions/0/flagNames", json::array({"allow visitors"})},
          {"/0/interactions/0/advertisements/0/name", "comfort"},
          {"/0/interactions/0/advertisements/0/range", json::array({0, 30})},
          {"/0/interactions/1/text", "Watch/News"},
          {"/0/interactions/1/advertisements/1/name", "fun"},
          {"/0/interactions/1/advertisements/1/range", json::array({5, 20})},
          {"/0/interactions/1/advertisements/1/rangeAsDelta", json::array({5, 25})},
          {"/1/interactions/0/text", "Turn On"}}},
        {{"slots", TESSILOR_SAMPLE},
         0,
         {{"/0/version", 4},
          {"/0/magic", "TOLS"},
          {"/0/slots/0/sitting", 1},
          {"/0/slots/1/offset", json::array({0, -1.0, 0})},
          {"/0/slots/1/snapTarget", -1}}},
    });
}

TEST(BehaviourCommands, TellWhatCannotBeDecodedAndFailAsTheOtherReaders) {
    ArchiveBuilder builder;
    Bytes tooLong = kBehaviourFixture;
    // The count is the third byte of the tree's body. 254 is one past the 253 addressable
    // instructions, so the cells stay but no instructions are decoded.
    tooLong[2] = 254; // more instructions than a tree can address
    builder.addListedChunk("BHAV", 4096, "long", tooLong, "long");
    // A five-byte interaction table: no interactions are decoded, and its bytes come back as hex
    // in pairs, "0100 0A00 AB".
    Bytes later = {1, 0, 10, 0, 0xAB};
    builder.addListedChunk("TTAB", 128, "later", later);
    Bytes cut = kSlotTableFixture;
    // Dropping the last byte leaves 33 bytes after the header for a 34-byte slot, which is the
    // size mismatch reported.
    cut.resize(cut.size() - 1);
    builder.addListedChunk("SLOT", 128, "cut", cut);
    Bytes labels = kConstantLabelsFixture;
    labels[4] = 3; // a label version Tessilor does not know
    // The constants and their labels share id 4096, so the label chunk is read against these
    // constants. Its bad version leaves every label field of constant 1 null while the value -1 is
    // still read.
    builder.addListedChunk("BCON", 4096, "tuning", kConstantsFixture);
    builder.addListedChunk("TRCN", 4096, "tuning", labels);
    TempArchive archive(builder.build());

    Check({
        {{"bhav", archive.path(), "0"},
         0,
         {{"/instructionCount", 254},
          {"/instructions", nullptr},
          {"/problem", "the count 254 is above 253, the most instructions a tree can address"}}},
        {{"interactions", archive.path()},
         0,
         {{"/0/interactions", nullptr}, {"/0/hex", "0100 0A00 AB"}, {"/0/textsProblem", nullptr}}},
        {{"slots", archive.path()},
         0,
         {{"/0/problem", "1 slots of 34 bytes cannot fit in the 33 bytes after the header"}}},
        {{"constants", archive.path()},
         0,
         {{"/0/constants/1",
           {{"index", 1},
            {"value", -1},
            {"label", nullptr},
            {"comment", nullptr},
            {"range", nullptr},
            {"rangeEnforced", nullptr}}},
          {"/0/labelProblem", "version 3 is not a label layout Tessilor knows (0 to 2)"}}},
        {{"functions", archive.path()}, 0, {{"", json::array()}}},
    });

    // Two bytes that are no archive make every table command end with status 3, while a path with
    // ".missing" appended, where no file exists, ends with status 4.
    TempArchive notAnArchive(Bytes{'n', 'o'});
    for (const char* command : {"functions", "constants", "interactions", "slots"}) {
        EXPECT_EQ(Cli({command, notAnArchive.path()}).status, 3) << command;
        EXPECT_EQ(Cli({command, archive.path() + ".missing"}).status, 4) << command;
    }
}

} // namespace
