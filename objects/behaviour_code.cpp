/*
 * Decodes the body of a behaviour tree into a header and fixed 12-byte instructions, and turns
 * opcodes and operand bytes into readable text. DecodeBehaviour reads the version word, picks one
 * of two header layouts, checks the instruction count against a caller's limit and the body's
 * length, then slices each instruction into opcode, true and false branch targets and an 8-byte
 * operand. The naming functions look up fixed tables and give nullptr past a table's end, so each
 * caller supplies its own fallback text. DescribeOperand then chooses between tree-call arguments,
 * the expression layout and the per-primitive layout table.
 */
#include "objects/behaviour_code.h"

#include "iff/byte_cursor.h"

#include <algorithm>

namespace tessilor {

namespace {

// Each instruction is a 2-byte opcode, a true-branch byte, a false-branch byte and an 8-byte
// operand: 2 + 1 + 1 + 8 = 12.
constexpr std::size_t kInstructionSize = 12;
// Branch bytes 253..255 are not instruction indices but fixed outcomes; MakeTarget tests for them
// before treating a byte as an index.
constexpr std::uint8_t kErrorTarget = 253;
constexpr std::uint8_t kTrueTarget = 254;
constexpr std::uint8_t kFalseTarget = 255;
// Opcode 2 matches the "Expression" entry of kPrimitiveNames and is decoded by DescribeOperand's
// own branch rather than through kLayouts.
constexpr std::uint16_t kExpression = 2;

// Every refusal of a body is reported under the same error kind, with only the reason text telling
// the cases apart.
Failure Refused(std::string reason) {
    return Failure{ArchiveError::ChunkUnreadable, std::move(reason)};
}

// The engine's primitives 0..67; the later online variant's own numbers stay nameless.
constexpr const char* kPrimitiveNames[] = {
    "Sleep",
    "Generic game call",
    "Expression",
    "Find best interaction",
    "Grab",
    "Drop",
    "Change suit or accessory",
    "Refresh",
    "Random number",
    "Burn",
    "Tutorial",
    "Get distance to",
    "Get direction to",
    "Push interaction",
    "Find best object for function",
    "Break point",
    "Find location for",
    "Idle for input",
    "Remove object instance",
    "Make new character",
    "Run functional tree",
    "Show string",
    "Look towards",
    "Play sound event",
    "Old relationship",
    "Alter budget",
    "Relationship",
    "Go to relative position",
    "Run tree by name",
    "Set motive change",
    "Gosub found action",
    "Set to next",
    "Test object type",
    "Find 5 worst motives",
    "UI effect",
    "Special effect",
    "Dialog (private strings)",
    "Test person interacting with",
    "Dialog (global strings)",
    "Dialog (semi-global strings)",
    "Jobs call",
    "Set balloon or headline",
    "Create new object instance",
    "Drop onto",
    "Animate person",
    "Go to routing slot",
    "Snap",
    "Reach",
    "Stop all sounds",
    "Notify the stack object out of idle",
    "Add or change the action string",
    "Manage inventory",
};

// Indexed by scope byte, 0..42; index 7 is "literal", which Side relies on by number.
constexpr const char* kScopeNames[] = {
    "my attributes",
    "stack object's attributes",
    "target's attributes",
    "my object data",
    "stack object's data",
    "target's data",
    "global",
    "literal",
    "temps",
    "parameters",
    "stack object ID",
    "temp by temp",
    "tree ad range",
    "stack object's temps",
    "my motives",
    "stack object's motives",
    "stack object's slot",
    "stack object's motive by temp",
    "my person data",
    "stack object's person data",
    "my slot",
    "stack object's definition",
    "stack object's attribute by parameter",
    "room by temp 0",
    "neighbour in stack object",
    "locals",
    "tuning constant",
    "dynamic sprite flag for temp of stack object",
    "tree ad personality",
    "tree ad min",
    "my person data by temp",
    "stack object's person data by temp",
    "neighbour's person data",
    "job data",
    "neighbourhood data",
    "stack object's function",
    "my type attribute",
    "stack object's type attribute",
    "neighbour's object definition",
    "unused",
    "local by temp",
    "stack object's attribute by temp",
    "temp XL",
};

// Indexed by the operator byte of an expression operand, 0..20; a higher byte gets a numeric
// fallback from the caller.
constexpr const char* kOperators[] = {
    ">",  "<",         "==",       "+=",         "-=",        ":=", "*=",
    "/=", "flag set?", "set flag", "clear flag", "++ then <", "%=", "&=",
    ">=", "<=",        "!=",       "-- then >",  "|=",        "^=", ":= square root of",
};

constexpr const char* kMotiveNames[] = {
    "happy (life)", "happy (week)", "happy (day)", "mood",    "unused", "energy",
    "comfort",      "hunger",       "hygiene",     "bladder", "unused", "sleep state",
    "unused",       "room",         "social",      "fun",
};

constexpr const char* kFunctionNames[] = {
    "prepare food",      "cook food", "flat surface",   "dispose",    "eat",
    "pick up from slot", "wash dish", "eating surface", "sit",        "stand",
    "serving surface",   "clean",     "gardening",      "wash hands", "repair",
};

// Bounds-checked lookup: an index at or past the table's length gives nullptr rather than reading
// past the array.
template <std::size_t N> const char* NameIn(const char* const (&names)[N], unsigned index) {
    return index < N ? names[index] : nullptr;
}

// How an operand field is read and what its number means.
enum class Width { U8, I8, U16, I16, U32 };
// Number fields get no name text; the other kinds are passed to the matching lookup by Meaning.
enum class Means { Number, Scope, Motive, Function, Tree };

// One operand field: its byte offset inside the 8-byte operand, how many bytes it spans and
// whether it is signed, its label, and how its number is named.
struct FieldSpec {
    std::uint8_t at;
    Width width;
    const char* name;
    Means means = Means::Number;
};

// Ties an opcode to its operand fields; an empty span means the primitive is known to read no
// operand.
struct Layout {
    std::uint16_t opcode;
    std::span<const FieldSpec> fields;
};

// Operand layouts of the primitives whose fields are known. Each list is in byte order.
constexpr FieldSpec kSleep[] = {{0, Width::I16, "parameter holding the tick count"}};
constexpr FieldSpec kGenericCall[] = {{0, Width::U8, "call number"}};
constexpr FieldSpec kChangeSuit[] = {
    {0, Width::U8, "suit data"}, {1, Width::U8, "suit scope"}, {2, Width::U16, "flags"}};
constexpr FieldSpec kRefresh[] = {{0, Width::I16, "target object selector"},
                                  {2, Width::I16, "what to refresh"}};
// Scope fields here are 16-bit words, so Meaning must range-check them before treating them as a
// scope byte.
constexpr FieldSpec kRandom[] = {{0, Width::I16, "destination data"},
                                 {2, Width::U16, "destination scope", Means::Scope},
                                 {4, Width::I16, "range data"},
                                 {6, Width::U16, "range scope", Means::Scope}};
constexpr FieldSpec kBurn[] = {{0, Width::U8, "burn type"}, {1, Width::U8, "include busy objects"}};
constexpr FieldSpec kDistance[] = {{0, Width::U16, "temp for the result"},
                                   {2, Width::U8, "flags"},
                                   {3, Width::U8, "object scope", Means::Scope},
                                   {4, Width::I16, "object scope data"}};
constexpr FieldSpec kDirection[] = {{0, Width::I16, "result data"},
                                    {2, Width::U16, "result scope", Means::Scope},
                                    {4, Width::U8, "flags"},
                                    {5, Width::U8, "object scope", Means::Scope},
                                    {6, Width::I16, "object scope data"}};
constexpr FieldSpec kPush[] = {{0, Width::U8, "interaction number"},
                               {1, Width::U8, "slot holding the target object"},
                               {2, Width::U8, "priority"},
                               {3, Width::U8, "flags"},
                               {4, Width::U8, "local holding the icon object"}};
constexpr FieldSpec kFindBest[] = {{0, Width::U16, "function", Means::Function}};
constexpr FieldSpec kBreak[] = {{0, Width::I16, "data"}, {2, Width::U16, "scope", Means::Scope}};
constexpr FieldSpec kFindLocation[] = {
    {0, Width::U8, "mode"}, {1, Width::U8, "local"}, {2, Width::U8, "flags"}};
constexpr FieldSpec kIdle[] = {{0, Width::I16, "parameter holding the tick count"},
                               {2, Width::U16, "allow push"}};
constexpr FieldSpec kRemove[] = {{0, Width::I16, "target selector"}, {2, Width::U8, "flags"}};
constexpr FieldSpec kNewCharacter[] = {{0, Width::U8, "local holding the colour"},
                                       {1, Width::U8, "local holding the age"},
                                       {2, Width::U8, "local holding the gender"},
                                       {3, Width::U8, "type"}};
constexpr FieldSpec kRunFunctional[] = {{0, Width::U16, "function", Means::Function},
                                        {2, Width::U8, "flags"}};
constexpr FieldSpec kShowString[] = {
    {0, Width::U16, "string table"}, {2, Width::U16, "string ID"}, {4, Width::U8, "flags"}};
constexpr FieldSpec kLookTowards[] = {{0, Width::U8, "mode"}};
constexpr FieldSpec kSound[] = {{0, Width::U16, "FWAV ID"},
                                {2, Width::U16, "sample rate"},
                                {4, Width::U8, "flags"},
                                {5, Width::U8, "volume"}};
constexpr FieldSpec kOldRelationship[] = {{0, Width::U8, "get or set"},
                                          {1, Width::U8, "relationship variable"},
                                          {2, Width::U8, "parameter"},
                                          {3, Width::U8, "mode"},
                                          {4, Width::U8, "flags"}};
constexpr FieldSpec kBudget[] = {
    {0, Width::U8, "old amount owner"}, {1, Width::U8, "amount scope", Means::Scope},
    {2, Width::U16, "amount data"},     {4, Width::U8, "flags"},
    {6, Width::U8, "expense type"},     {7, Width::U8, "transfer type"}};
constexpr FieldSpec kRelationship[] = {{0, Width::U8, "variable"},
                                       {1, Width::U8, "mode"},
                                       {2, Width::U8, "flags"},
                                       {3, Width::U8, "local"},
                                       {4, Width::U16, "value scope", Means::Scope},
                                       {6, Width::I16, "value data"}};
constexpr FieldSpec kGoRelative[] = {{0, Width::U16, "old trap count"},
                                     {2, Width::I8, "location"},
                                     {3, Width::I8, "direction"},
                                     {4, Width::U16, "route count"},
                                     {6, Width::U8, "flags"}};
constexpr FieldSpec kRunByName[] = {{0, Width::U16, "string table"},
                                    {2, Width::U8, "string scope"},
                                    {4, Width::U8, "string index"},
                                    {5, Width::U8, "destination"}};
// Byte 2 is named through the motive table, e.g. 7 reads "hunger".
constexpr FieldSpec kMotiveChange[] = {{0, Width::U8, "delta scope", Means::Scope},
                                       {1, Width::U8, "max scope", Means::Scope},
                                       {2, Width::U8, "motive", Means::Motive},
                                       {3, Width::U8, "flags"},
                                       {4, Width::I16, "delta data"},
                                       {6, Width::I16, "max data"}};
// The 4-byte GUID fills operand bytes 0..3, leaving the four single-byte fields at 4..7.
constexpr FieldSpec kSetToNext[] = {{0, Width::U32, "object type GUID"},
                                    {4, Width::U8, "search type and flag"},
                                    {5, Width::U8, "target scope", Means::Scope},
                                    {6, Width::U8, "local"},
                                    {7, Width::U8, "target data"}};
constexpr FieldSpec kTestType[] = {{0, Width::U32, "object type GUID"},
                                   {4, Width::I16, "selector data"},
                                   {6, Width::U8, "selector scope", Means::Scope}};
constexpr FieldSpec kSpecialEffect[] = {{0, Width::U16, "timeout"},
                                        {2, Width::I8, "size"},
                                        {3, Width::I8, "zoom"},
                                        {4, Width::I8, "flags"},
                                        {5, Width::I8, "string index"}};
// Shared by opcodes 36, 38 and 39 in kLayouts, the three dialog primitives that differ only in
// which string set they use.
constexpr FieldSpec kDialog[] = {
    {0, Width::U8, "cancel string"},  {1, Width::U8, "icon name string"},
    {2, Width::U8, "message string"}, {3, Width::U8, "yes string"},
    {4, Width::U8, "no string"},      {5, Width::U8, "dialog type"},
    {6, Width::U8, "title string"},   {7, Width::U8, "flags"}};
constexpr FieldSpec kJobsCall[] = {{0, Width::U8, "call"}};
constexpr FieldSpec kBalloon[] = {{0, Width::U16, "flags2"}, {2, Width::I8, "index"},
                                  {3, Width::U8, "group"},   {4, Width::I16, "duration"},
                                  {6, Width::U8, "type"},    {7, Width::U8, "flags"}};
constexpr FieldSpec kCreate[] = {{0, Width::U32, "object type GUID"},
                                 {4, Width::U8, "position"},
                                 {5, Width::U8, "flags"},
                                 {6, Width::U8, "local"},
                                 {7, Width::U8, "interaction callback"}};
constexpr FieldSpec kDropOnto[] = {{0, Width::U16, "source slot mode"},
                                   {2, Width::U16, "source slot"},
                                   {4, Width::U16, "destination slot mode"},
                                   {6, Width::U16, "destination slot"}};
constexpr FieldSpec kAnimate[] = {{0, Width::U16, "animation ID"},
                                  {2, Width::U8, "local for the event number"},
                                  {4, Width::U8, "animation source"},
                                  {5, Width::U8, "flags"},
                                  {6, Width::U8, "expected event count"}};
constexpr FieldSpec kRoutingSlot[] = {{0, Width::U16, "slot data"},
                                      {2, Width::U16, "slot scope", Means::Scope},
                                      {4, Width::U8, "flags"}};
constexpr FieldSpec kSnap[] = {
    {0, Width::U16, "index"}, {2, Width::U16, "mode"}, {4, Width::U8, "flags"}};
constexpr FieldSpec kReach[] = {
    {0, Width::U16, "mode"}, {2, Width::U16, "grab or drop"}, {4, Width::U16, "slot parameter"}};
constexpr FieldSpec kStopSounds[] = {{0, Width::U8, "flags"}};
constexpr FieldSpec kActionString[] = {
    {0, Width::U16, "string table"}, {2, Width::U16, "scope"}, {4, Width::U8, "string index"}};
constexpr FieldSpec kInventory[] = {{0, Width::U8, "mode"},
                                    {1, Width::U8, "token type"},
                                    {2, Width::U8, "flags"},
                                    {3, Width::U8, "flags2"},
                                    {4, Width::U32, "object type GUID"}};
// The primitives that read no operand.
constexpr std::span<const FieldSpec> kNone{};

// Searched linearly by DescribeOperand; an opcode absent here, such as 10 or 33, leaves
// layoutKnown false, while a kNone entry marks the layout as known with no fields.
constexpr Layout kLayouts[] = {
    {0, kSleep},
    {1, kGenericCall},
    {3, kNone},
    {4, kNone},
    {5, kNone},
    {6, kChangeSuit},
    {7, kRefresh},
    {8, kRandom},
    {9, kBurn},
    {11, kDistance},
    {12, kDirection},
    {13, kPush},
    {14, kFindBest},
    {15, kBreak},
    {16, kFindLocation},
    {17, kIdle},
    {18, kRemove},
    {19, kNewCharacter},
    {20, kRunFunctional},
    {21, kShowString},
    {22, kLookTowards},
    {23, kSound},
    {24, kOldRelationship},
    {25, kBudget},
    {26, kRelationship},
    {27, kGoRelative},
    {28, kRunByName},
    {29, kMotiveChange},
    {30, kNone},
    {31, kSetToNext},
    {32, kTestType},
    {35, kSpecialEffect},
    {36, kDialog},
    {37, kNone},
    {38, kDialog},
    {39, kDialog},
    {40, kJobsCall},
    {41, kBalloon},
    {42, kCreate},
    {43, kDropOnto},
    {44, kAnimate},
    {45, kRoutingSlot},
    {46, kSnap},
    {47, kReach},
    {48, kStopSounds},
    {49, kNone},
    {50, kActionString},
    {51, kInventory},
};

// Reads one field at its offset; a read past the operand yields 0 instead of failing, so every
// field gives a number.
std::int64_t ReadField(const ByteCursor& operand, const FieldSpec& field) {
    switch (field.width) {
    case Width::U8:
        return operand.byteAt(field.at).value_or(0);
    case Width::I8:
        // The byte is reinterpreted as signed before widening, so 0xFF reads as -1 rather than
        // 255.
        return static_cast<std::int8_t>(operand.byteAt(field.at).value_or(0));
    case Width::U16:
        return operand.u16(field.at).value_or(0);
    case Width::I16:
        return operand.i16(field.at).value_or(0);
    case Width::U32:
        return operand.u32(field.at).value_or(0);
    }
    return 0;
}

// Builds the name text for a field value; plain numbers get an empty string and a value with no
// table entry gets "unknown".
std::string Meaning(Means means, std::int64_t value) {
    const char* name = nullptr;
    switch (means) {
    case Means::Number:
        return {};
    case Means::Scope:
        // Values are 64-bit and may come from 16-bit fields, so anything outside 0..255, e.g. a
        // scope word of 300, becomes "unknown" instead of being truncated to a byte.
        name = value >= 0 && value < 256 ? ScopeName(static_cast<std::uint8_t>(value)) : nullptr;
        break;
    case Means::Motive:
        name = value >= 0 ? MotiveName(static_cast<unsigned>(value)) : nullptr;
        break;
    case Means::Function:
        name = value >= 0 ? FunctionName(static_cast<unsigned>(value)) : nullptr;
        break;
    case Means::Tree:
        return OpcodeText(static_cast<std::uint16_t>(value));
    }
    return name ? name : "unknown";
}

// One side of an expression: a literal is its number, any other scope its name and entry.
std::string Side(std::uint8_t scope, std::int16_t data) {
    // Scope 7 is the "literal" entry, whose data word is the value itself, so it prints bare: data
    // 3 gives "3".
    if (scope == 7)
        return std::to_string(data);
    const char* name = ScopeName(scope);
    // A named scope shows as name[data], e.g. scope 8 with data 0 gives "temps[0]"; an unnamed
    // scope 50 gives "scope 50[0]".
    return std::string(name ? name : "scope " + std::to_string(scope)) + "[" +
           std::to_string(data) + "]";
}

// Classifies a branch byte against the instruction count of the tree being decoded.
Target MakeTarget(std::uint8_t value, std::uint32_t count) {
    if (value == kErrorTarget)
        return {value, TargetKind::Error};
    if (value == kTrueTarget)
        return {value, TargetKind::ReturnTrue};
    if (value == kFalseTarget)
        return {value, TargetKind::ReturnFalse};
    // With 5 instructions, byte 3 is Instruction and byte 7 is OutsideTree; only 253..255 escape
    // this test.
    return {value, value < count ? TargetKind::Instruction : TargetKind::OutsideTree};
}

} // namespace

TreeKind KindOfTree(std::uint16_t id) {
    if (id >= 8192)
        return TreeKind::SemiGlobal;
    if (id >= 4096)
        return TreeKind::Private;
    if (id >= 256)
        return TreeKind::Global;
    return TreeKind::Primitive;
}

const char* TreeKindName(TreeKind kind) {
    switch (kind) {
    case TreeKind::Primitive:
        return "primitive";
    case TreeKind::Global:
        return "global";
    case TreeKind::Private:
        return "private";
    case TreeKind::SemiGlobal:
        return "semi-global";
    }
    return "primitive";
}

// OutsideTree keeps the raw index in its text so a branch past the last instruction stays visible
// instead of being dropped.
std::string DescribeTarget(const Target& target) {
    switch (target.kind) {
    case TargetKind::Instruction:
        return "instruction " + std::to_string(target.value);
    case TargetKind::Error:
        return "error";
    case TargetKind::ReturnTrue:
        return "return true";
    case TargetKind::ReturnFalse:
        return "return false";
    case TargetKind::OutsideTree:
        return "instruction " + std::to_string(target.value) + " (outside the tree)";
    }
    return {};
}

// mostInstructions caps the accepted count; the returned code owns copies of the header bytes and
// instructions, and trailingBytes reports what follows the last instruction.
Result<BehaviourCode> DecodeBehaviour(std::span<const std::uint8_t> body, int mostInstructions) {
    // A negative or oversized limit is pulled into 0..kMostStoredInstructions before it is
    // compared with the stored count.
    mostInstructions = std::clamp(mostInstructions, 0, kMostStoredInstructions);
    ByteCursor cursor(body);
    BehaviourCode code;
    BehaviourHeader& header = code.header;
    // The version is read by offset without advancing the cursor, hence the skip(2) in both layout
    // branches.
    const auto version = cursor.u16(0);
    if (!version)
        return Refused("the body is too short for the version word");
    header.version = *version;
    // Versions 0x8000..0x8002 share a 12-byte header with a 16-bit count at offset 2; only 0x8002
    // stores tree type, arguments and locals at 4..6 and a 32-bit tree version at 8..11.
    if (header.version >= 0x8000 && header.version <= 0x8002) {
        header.size = 12;
        cursor.skip(2);
        header.instructionCount = cursor.readU16();
        if (header.version == 0x8002) {
            header.countsStored = true;
            header.treeType = cursor.readByte();
            header.arguments = cursor.readByte();
            header.locals = cursor.readByte();
            header.byte7 = cursor.readByte();
            header.treeVersion = cursor.readI32();
            // These words overlap bytes already read: localsWord spans the locals byte and byte7,
            // treeVersionWord the low half of treeVersion.
            header.localsWord = cursor.u16(6).value_or(0);
            header.treeVersionWord = cursor.u16(8).value_or(0);
        }
    } else if (header.version == 0x8003) {
        // Version 0x8003 has a 13-byte header: tree type, arguments and locals at 2..4, two
        // skipped bytes, flags at 7..8 and a 32-bit count at 9..12.
        header.size = 13;
        header.countsStored = true;
        cursor.skip(2);
        header.treeType = cursor.readByte();
        header.arguments = cursor.readByte();
        header.locals = cursor.readByte();
        cursor.skip(2);
        header.flags = cursor.readU16();
        header.instructionCount = cursor.readU32();
    } else {
        return Refused("version " + std::to_string(header.version) +
                       " is not a tree layout Tessilor knows (0x8000 to 0x8003)");
    }
    // Versions 0x8000 and 0x8001 read only 4 bytes, so this slice is what proves the body holds
    // the whole 12-byte header; failed() covers reads past the end in the other layouts.
    const auto headerBytes = cursor.bytesAt(0, header.size);
    if (cursor.failed() || !headerBytes)
        return Refused("the body ends inside its " + std::to_string(header.size) + "-byte header");
    header.bytes.assign(headerBytes->begin(), headerBytes->end());
    // The count is checked before any allocation, so a corrupt count cannot trigger a huge
    // reserve.
    if (header.instructionCount > static_cast<std::uint32_t>(mostInstructions))
        return Refused("the count " + std::to_string(header.instructionCount) + " is above " +
                       std::to_string(mostInstructions) +
                       (mostInstructions == kMostInstructions
                            ? ", the most instructions a tree can address"
                            : ", the most instructions asked for"));
    // Widened to 64 bits so a 32-bit count times 12 cannot wrap; e.g. 3 instructions need 36 bytes
    // after the header.
    const std::uint64_t codeBytes = std::uint64_t{header.instructionCount} * kInstructionSize;
    // The code bytes must lie wholly after the header; a body of 40 bytes with a 12-byte header
    // has room for at most 2 instructions.
    if (!cursor.contains(header.size, codeBytes))
        return Refused("the body holds " + std::to_string(body.size()) + " bytes, too few for " +
                       std::to_string(header.instructionCount) + " instructions of 12 bytes");
    code.instructions.reserve(header.instructionCount);
    // A second cursor over just the code bytes keeps each instruction's reads inside the checked
    // range; the dereference relies on the contains check above.
    ByteCursor instructions(*cursor.bytesAt(header.size, codeBytes));
    for (std::uint32_t i = 0; i < header.instructionCount; ++i) {
        Instruction instruction;
        instruction.opcode = instructions.readU16();
        instruction.onTrue = MakeTarget(instructions.readByte(), header.instructionCount);
        instruction.onFalse = MakeTarget(instructions.readByte(), header.instructionCount);
        // When the operand cannot be taken, the instruction keeps its default operand bytes.
        const auto operand = instructions.takeBytes(8);
        if (operand)
            std::copy(operand->begin(), operand->end(), instruction.operand.begin());
        code.instructions.push_back(instruction);
    }
    // Cannot underflow: the contains check above guarantees header plus code bytes fit in the
    // body.
    code.trailingBytes = body.size() - header.size - static_cast<std::size_t>(codeBytes);
    return code;
}

const char* PrimitiveName(std::uint16_t opcode) {
    return NameIn(kPrimitiveNames, opcode);
}

const char* ScopeName(std::uint8_t scope) {
    return NameIn(kScopeNames, scope);
}

const char* ExpressionOperator(std::uint8_t op) {
    return NameIn(kOperators, op);
}

const char* MotiveName(unsigned motive) {
    return NameIn(kMotiveNames, motive);
}

const char* FunctionName(unsigned function) {
    return NameIn(kFunctionNames, function);
}

// Gives the display name of any opcode, whether a primitive or a call into another tree.
std::string OpcodeText(std::uint16_t opcode) {
    const TreeKind kind = KindOfTree(opcode);
    // Tree calls are named by kind and number, e.g. opcode 300 gives "global tree 300".
    if (kind != TreeKind::Primitive)
        return std::string(TreeKindName(kind)) + " tree " + std::to_string(opcode);
    const char* name = PrimitiveName(opcode);
    // Primitives past the name table, e.g. opcode 60, fall back to "primitive 60".
    return name ? name : "primitive " + std::to_string(opcode);
}

// A call to another tree passes four signed 16-bit arguments taken from operand bytes 0..1, 2..3,
// 4..5 and 6..7 in order; missing bytes give 0.
std::array<std::int16_t, 4> CallArguments(const Instruction& instruction) {
    const ByteCursor operand(instruction.operand);
    std::array<std::int16_t, 4> arguments{};
    for (std::size_t i = 0; i < arguments.size(); ++i)
        arguments[i] = operand.i16(2 * i).value_or(0);
    return arguments;
}

OperandMeaning DescribeOperand(const Instruction& instruction) {
    OperandMeaning meaning;
    const ByteCursor operand(instruction.operand);
    // Any opcode of 256 and above is a tree call, so its operand is always read as four arguments,
    // without consulting kLayouts.
    if (KindOfTree(instruction.opcode) != TreeKind::Primitive) {
        meaning.layoutKnown = true;
        const auto arguments = CallArguments(instruction);
        for (std::size_t i = 0; i < arguments.size(); ++i)
            meaning.fields.push_back({"argument " + std::to_string(i), arguments[i], {}});
        return meaning;
    }
    // The expression layout: lhs data at 0, rhs data at 2, signed flag at 4, operator at 5, lhs
    // scope at 6, rhs scope at 7.
    if (instruction.opcode == kExpression) {
        const std::int16_t lhsData = operand.i16(0).value_or(0);
        const std::int16_t rhsData = operand.i16(2).value_or(0);
        const std::uint8_t isSigned = operand.byteAt(4).value_or(0);
        const std::uint8_t op = operand.byteAt(5).value_or(0);
        const std::uint8_t lhsScope = operand.byteAt(6).value_or(0);
        const std::uint8_t rhsScope = operand.byteAt(7).value_or(0);
        const char* symbol = ExpressionOperator(op);
        // E.g. lhs scope 8 and data 0, operator 5, rhs scope 7 and data 3 read "temps[0] := 3".
        meaning.expression = Side(lhsScope, lhsData) + " " +
                             (symbol ? symbol : "operator " + std::to_string(op)) + " " +
                             Side(rhsScope, rhsData);
        meaning.layoutKnown = true;
        const char* lhsName = ScopeName(lhsScope);
        const char* rhsName = ScopeName(rhsScope);
        // Fields are listed in byte order, matching the layout table entries, and carry the same
        // fallback names as the summary line.
        meaning.fields = {
            {"lhs data", lhsData, {}},
            {"rhs data", rhsData, {}},
            {"signed", isSigned, {}},
            {"operator", op, symbol ? symbol : "unknown"},
            {"lhs scope", lhsScope, lhsName ? lhsName : "unknown"},
            {"rhs scope", rhsScope, rhsName ? rhsName : "unknown"},
        };
        return meaning;
    }
    // The first matching entry wins and the search stops there; each opcode appears once in
    // kLayouts.
    for (const Layout& layout : kLayouts) {
        if (layout.opcode != instruction.opcode)
            continue;
        meaning.layoutKnown = true;
        for (const FieldSpec& field : layout.fields) {
            const std::int64_t value = ReadField(operand, field);
            meaning.fields.push_back({field.name, value, Meaning(field.means, value)});
        }
        break;
    }
    // For an opcode with no layout the result has layoutKnown false and no fields, so callers can
    // tell unknown from empty.
    return meaning;
}

} // namespace tessilor
