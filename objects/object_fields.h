#pragma once
// Where each field of an OBJD record lies: the one layout that reader and writer share.

#include "objects/object_definition.h"

#include <cstdint>
#include <span>

namespace tessilor {

struct WordField {
    enum class Kind { SignedWord, FlagByte, GuidHalf };
    std::uint64_t dataOffset;
    Kind kind;
    std::int16_t ObjectDefinition::*word = nullptr;  // SignedWord
    std::uint8_t ObjectDefinition::*flags = nullptr; // FlagByte
    int guidHalf = 0;                                // GuidHalf
};

// The fields of a group in the order they lie in the layout; empty for an unknown group.
std::span<const WordField> FieldsOf(FieldGroup group);

} // namespace tessilor
