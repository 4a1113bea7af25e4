#pragma once
// Tree code: a BHAV chunk's body decoded into its header and its 12-byte instructions, each with
// the primitive it runs (or the tree it calls), where it goes on true and on false, and its eight
// operand bytes, named where the primitive's layout is known and kept raw always.
//
// Header versions 0x8000 and 0x8001 (12 bytes: version, count, eight unknown bytes), 0x8002
// (12 bytes: version, count, tree type, arguments, locals, byte 7, tree version) and 0x8003 (the
// later online variant's 13 bytes, whose count is 32-bit). Other versions are refused with the
// reason; the bytes themselves are never changed here.

#include "iff/result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessilor {

// A tree has at most 253 instructions: targets 253, 254 and 255 are error, true and false.
inline constexpr int kMostInstructions = 253;

// What a tree ID (or an opcode, which is a tree ID too) names.
enum class TreeKind { Primitive, Global, Private, SemiGlobal };
TreeKind KindOfTree(std::uint16_t id);
// "primitive", "global", "private" or "semi-global".
const char* TreeKindName(TreeKind kind);

struct BehaviourHeader {
    std::uint16_t version = 0;
    std::uint32_t instructionCount = 0;
    std::size_t size = 12; // 13 for 0x8003
    // Stored by 0x8002 and 0x8003; 0x8000 and 0x8001 store no counts, and the engine gives such a
    // tree 4 arguments and no locals.
    bool countsStored = false;
    std::uint8_t treeType = 0;
    std::uint8_t arguments = 4;
    std::uint8_t locals = 0;
    // 0x8002: byte 7 (0 in the game's trees; read as the high byte of a 16-bit count by some
    // readers) and the tree version, a signed 32-bit number at byte 8 (others read a 16-bit word
    // there, which gives the same number for every version below 65536).
    std::uint8_t byte7 = 0;
    std::int32_t treeVersion = 0;
    // The other reading of the same bytes: a 16-bit locals word at 6 and version word at 8.
    std::uint16_t localsWord = 0;
    std::uint16_t treeVersionWord = 0;
    // 0x8003: the 16-bit version or flags word at byte 7.
    std::uint16_t flags = 0;
    std::vector<std::uint8_t> bytes; // the header as stored
};

enum class TargetKind { Instruction, Error, ReturnTrue, ReturnFalse, OutsideTree };

struct Target {
    std::uint8_t value = 0;
    TargetKind kind = TargetKind::Instruction;
};
// "instruction 3", "error", "return true", "return false", "instruction 9 (outside the tree)".
std::string DescribeTarget(const Target& target);

struct Instruction {
    std::uint16_t opcode = 0;
    Target onTrue;
    Target onFalse;
    std::array<std::uint8_t, 8> operand{};
};

struct BehaviourCode {
    BehaviourHeader header;
    std::vector<Instruction> instructions;
    std::size_t trailingBytes = 0; // after the last instruction; kept in the chunk, not read
};

// One strict reader takes trees of up to 255 instructions, whose last two no target can reach.
inline constexpr int kMostStoredInstructions = 255;

// Decodes a BHAV body. Refuses (ChunkUnreadable, with the reason) an unknown version, a count
// above `mostInstructions` (253 unless 255 is asked for) and a body too short for its count.
Result<BehaviourCode> DecodeBehaviour(std::span<const std::uint8_t> body,
                                      int mostInstructions = kMostInstructions);

// The primitive's name ("Expression", "Sleep"), or nullptr for an opcode without one.
const char* PrimitiveName(std::uint16_t opcode);
// A variable scope's name ("temps", "literal"), or nullptr beyond the known codes.
const char* ScopeName(std::uint8_t scope);
// The expression operator as written between its sides (":=", "==", "flag set?").
const char* ExpressionOperator(std::uint8_t op);
// A motive's name ("hunger"), or nullptr.
const char* MotiveName(unsigned motive);
// A function number's name ("sit"), or nullptr.
const char* FunctionName(unsigned function);

// One named part of an operand.
struct OperandField {
    std::string name; // "animation ID"
    std::int64_t value = 0;
    std::string meaning; // "temps", "hunger", "private tree 4096"; empty when the number is all
};

// What an instruction's operand says, as far as the primitive's layout is known.
struct OperandMeaning {
    // For the expression primitive: `lhs op rhs` ("temps[0] := 5"); empty otherwise.
    std::string expression;
    // The operand's fields in byte order; empty when the layout is unknown (the raw bytes say all).
    std::vector<OperandField> fields;
    bool layoutKnown = false;
};
OperandMeaning DescribeOperand(const Instruction& instruction);

// "Expression" for a primitive, "primitive 60" for one without a name, "private tree 4096" for
// a call.
std::string OpcodeText(std::uint16_t opcode);

// The four i16 arguments of a call to a tree.
std::array<std::int16_t, 4> CallArguments(const Instruction& instruction);

} // namespace tessilor
