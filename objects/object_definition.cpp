// Reading the fields of an OBJD record, group by group.

#include "objects/object_fields.h"

namespace tessilor {

namespace {

using Kind = WordField::Kind;
using OD = ObjectDefinition;

// Each entry gives the word's offset from the start of the record's data (after the chunk header),
// how it is decoded, and the member it fills. A signed word goes through the first member pointer.
constexpr WordField kValueFields[] = {
    {36, Kind::SignedWord, &OD::price},
    {68, Kind::SignedWord, &OD::salePrice},
    {70, Kind::SignedWord, &OD::initialDepreciation},
    {72, Kind::SignedWord, &OD::dailyDepreciation},
    {74, Kind::SignedWord, &OD::selfDepreciating},
    {76, Kind::SignedWord, &OD::depreciationLimit},
};
// The last value of each entry is the slot in guidText. The halves come in back-to-back pairs: the
// object's own GUID, then "cloned from", then "attribute clone". ReadObjectGuid relies on the
// first pair being adjacent.
constexpr WordField kGuidFields[] = {
    {28, Kind::GuidHalf, nullptr, nullptr, 0},  {30, Kind::GuidHalf, nullptr, nullptr, 1},
    {140, Kind::GuidHalf, nullptr, nullptr, 2}, {142, Kind::GuidHalf, nullptr, nullptr, 3},
    {182, Kind::GuidHalf, nullptr, nullptr, 4}, {184, Kind::GuidHalf, nullptr, nullptr, 5},
};
constexpr WordField kScoreFields[] = {
    {164, Kind::SignedWord, &OD::hungerScore},  {166, Kind::SignedWord, &OD::comfortScore},
    {168, Kind::SignedWord, &OD::hygieneScore}, {170, Kind::SignedWord, &OD::bladderScore},
    {172, Kind::SignedWord, &OD::energyScore},  {174, Kind::SignedWord, &OD::funScore},
    {176, Kind::SignedWord, &OD::roomScore},
};
// A flag byte fills the second member pointer and leaves the word pointer null. Only the low byte
// at the even offset is taken.
constexpr WordField kBuyModeFields[] = {
    {78, Kind::FlagByte, nullptr, &OD::roomFlags},
    {80, Kind::FlagByte, nullptr, &OD::typeFlags},
};
constexpr WordField kSkillFields[] = {
    {178, Kind::SignedWord, &OD::skillFlags},
};

// The digits are upper-case so that GuidText's output parses back through ParseGuidBox, which
// counts only 'A' to 'F' as letters.
const char kHexDigits[] = "0123456789ABCDEF";

} // namespace

// Row 0 names the value 0, and row n names bit n-1. NameFlags therefore looks up bit b at b + 1.
const std::array<const char*, 9> kRoomNames = {"Not Listed",  "Kitchen",     "Bedroom",
                                               "Bathroom",    "Living Room", "Outside",
                                               "Dining Room", "Misc",        "Study"};
const std::array<const char*, 9> kTypeNames = {"Not Listed", "Seating",     "Surfaces",
                                               "Appliances", "Electronics", "Plumbing",
                                               "Decorative", "Misc",        "Lighting"};

// The empty span covers a value outside the enum. Every loop over the fields then does nothing,
// and no read or write happens.
std::span<const WordField> FieldsOf(FieldGroup group) {
    switch (group) {
    case FieldGroup::Value:
        return kValueFields;
    case FieldGroup::Guids:
        return kGuidFields;
    case FieldGroup::Scores:
        return kScoreFields;
    case FieldGroup::BuyMode:
        return kBuyModeFields;
    case FieldGroup::Skills:
        return kSkillFields;
    }
    return {};
}

// High nibble first: the bytes 0x0A, 0xB0 give "0AB0".
std::string GuidText(std::uint8_t first, std::uint8_t second) {
    return {kHexDigits[first >> 4], kHexDigits[first & 15], kHexDigits[second >> 4],
            kHexDigits[second & 15]};
}

// For example, "0AB0" gives low = 0x0A and high = 0xB0, so the word is 0xB00A. Stored
// little-endian, that is the bytes 0A B0, the same order the box showed.
std::int16_t ParseGuidBox(std::string_view text) {
    const auto digit = [&](std::size_t i) -> int {
        if (i >= text.size())
            return 0;
        const char c = text[i];
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return 0;
    };
    const int low = digit(0) * 16 + digit(1);
    const int high = digit(2) * 16 + digit(3);
    // The detour through uint16_t keeps the word's 16 bits. A high byte of 0x80 or more then
    // becomes a negative int16_t.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(high * 256 + low));
}

// For example, 0x04 (bit 2 only) gives "Bathroom" with index 3. 0x05 (bits 0 and 2) gives
// "Kitchen, Bathroom" with index -1.
FlagName NameFlags(std::uint8_t flags, const std::array<const char*, 9>& names) {
    if (flags == 0)
        return {names[0], 0};
    FlagName result{{}, -1};
    int setBits = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if ((flags & (1 << bit)) == 0)
            continue;
        if (setBits++ > 0)
            result.name += ", ";
        result.name += names[static_cast<std::size_t>(bit + 1)];
        result.index = bit + 1;
    }
    if (setBits > 1)
        result.index = -1; // no single row of the dialog holds this combination
    return result;
}

Status ReadObjectDefinition(const std::string& path, const ChunkCatalog& catalog, int objectIndex,
                            FieldGroup group, ObjectDefinition& record, BuyModeNames& names) {
    auto opened = OpenEntry(path, catalog.objd, objectIndex);
    if (!opened)
        return opened.failure();
    return ReadObjectDefinition(opened->file, catalog, objectIndex, group, record, names);
}

Status ReadObjectDefinition(ArchiveFile& file, const ChunkCatalog& catalog, int objectIndex,
                            FieldGroup group, ObjectDefinition& record, BuyModeNames& names) {
    // The catalog is checked before any byte is read. An index outside the table fails without
    // touching the file.
    const ChunkEntry* object = catalog.objd.entry(objectIndex);
    if (object == nullptr)
        return ArchiveError::IndexOutsideTable;

    // The sum is taken in 64 bits, so an offset near the 32-bit limit plus the header cannot wrap.
    const std::uint64_t data = std::uint64_t{object->offset} + kChunkHeaderSize;
    for (const WordField& field : FieldsOf(group)) {
        const std::uint64_t at = data + field.dataOffset;
        switch (field.kind) {
        case Kind::SignedWord:
            record.*field.word = file.i16le(at).value_or(0);
            break;
        case Kind::FlagByte:
            // Only the low byte of the word is read.
            record.*field.flags = file.byteAt(at).value_or(0);
            break;
        case Kind::GuidHalf: {
            std::uint8_t bytes[2] = {0, 0};
            // Both bytes are reset so that a failed read always shows "0000".
            if (!file.read(at, 2, bytes))
                bytes[0] = bytes[1] = 0;
            record.guidText[static_cast<std::size_t>(field.guidHalf)] =
                GuidText(bytes[0], bytes[1]);
            break;
        }
        }
    }
    // Only a BuyMode read touches `names`; reads of the other groups leave them as they were.
    if (group == FieldGroup::BuyMode) {
        const FlagName room = NameFlags(record.roomFlags, kRoomNames);
        const FlagName type = NameFlags(record.typeFlags, kTypeNames);
        names = {room.name, room.index, type.name, type.index};
    }
    return Success();
}

Result<ObjectRecord> ReadWholeObject(const std::string& path, const ChunkCatalog& catalog,
                                     int objectIndex) {
    auto opened = OpenEntry(path, catalog.objd, objectIndex);
    if (!opened)
        return opened.failure();
    ObjectRecord object;
    // All five groups are read through one open. The first group that fails ends the read and
    // returns its failure instead of a partial record.
    for (const FieldGroup group : {FieldGroup::Scores, FieldGroup::Value, FieldGroup::Skills,
                                   FieldGroup::BuyMode, FieldGroup::Guids}) {
        const Status read = ReadObjectDefinition(opened->file, catalog, objectIndex, group,
                                                 object.fields, object.names);
        if (!read)
            return read.failure();
    }
    return object;
}

std::optional<std::string> ReadObjectGuid(ArchiveFile& file, const ChunkEntry& object) {
    // The object's own GUID is the first two halves, which lie back to back.
    const WordField& first = kGuidFields[0];
    // If the layout ever separates the two halves, this stops the build rather than letting the
    // 4-byte read cover the wrong words.
    static_assert(kGuidFields[1].dataOffset == kGuidFields[0].dataOffset + 2);
    std::uint8_t bytes[4];
    // All four bytes must lie in the file, or the result is nothing. The group reader instead
    // shows "0000" for a half it cannot read.
    if (!file.read(std::uint64_t{object.offset} + kChunkHeaderSize + first.dataOffset, 4, bytes))
        return std::nullopt;
    return GuidText(bytes[0], bytes[1]) + GuidText(bytes[2], bytes[3]);
}

} // namespace tessilor
