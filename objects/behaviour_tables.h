#pragma once
// The tables that go with an object's tree code, each decoded from one chunk's body:
// BCON constants and the TRCN labels of their entries, the OBJf entry-point table, the TTAB
// interactions with the TTAs texts of their menu, SLOT routing slots, FWAV sound events and the
// TPRP labels of a tree's parameters and locals. Same-ID chunks go together (BCON with TRCN,
// TTAB with TTAs, BHAV with TPRP, OBJD with OBJf).
//
// Every decoder bounds its counts by the bytes the body holds before it keeps anything, and
// refuses a body it cannot read whole (ChunkUnreadable, with the reason); bytes after the last
// field are counted, never interpreted.

#include "iff/archive_file.h"
#include "iff/chunk_walk.h"
#include "iff/result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessilor {

// --- BCON ---------------------------------------------------------------------------------------

struct Constants {
    std::uint8_t flags = 0;           // meaning unknown; kept
    std::vector<std::int16_t> values; // at most 255: the count is one byte
    std::size_t trailingBytes = 0;
};
Result<Constants> DecodeConstants(std::span<const std::uint8_t> body);

// --- TRCN ---------------------------------------------------------------------------------------

struct ConstantLabel {
    std::uint32_t flags = 0; // "is used" in the game's files
    std::uint32_t defaultValue = 0;
    std::string label;
    std::string comment;
    // Version 1 on; nothing in version 0.
    std::optional<std::uint8_t> rangeEnforced;
    std::int16_t minimum = 0;
    std::int16_t maximum = 0;
};

struct ConstantLabels {
    std::uint32_t version = 0;           // 0, 1 or 2
    std::array<std::uint8_t, 4> magic{}; // "NCRT", or zeros
    std::vector<ConstantLabel> entries;
    std::size_t trailingBytes = 0;
};
// Versions 0 and 1 hold their texts NUL-ended; an 0xA3 filler byte right after a text is skipped.
// Version 2 holds them with a one- or two-byte length.
Result<ConstantLabels> DecodeConstantLabels(std::span<const std::uint8_t> body);

// --- OBJf ---------------------------------------------------------------------------------------

struct EntryPoint {
    std::uint16_t guard = 0;  // tree ID; 0 = none
    std::uint16_t action = 0; // tree ID; 0 = none
};

struct FunctionTable {
    std::uint32_t reserved = 0;
    std::uint32_t version = 0;
    std::array<std::uint8_t, 4> magic{}; // "fJBO"
    std::vector<EntryPoint> entries;
    std::size_t trailingBytes = 0;
};
Result<FunctionTable> DecodeFunctionTable(std::span<const std::uint8_t> body);
// The entry point's name ("init", "main", "sit"), or nullptr past the known ones.
const char* EntryPointName(std::size_t index);

// --- TTAs (and STR#) string lists ----------------------------------------------------------------

struct ListedString {
    std::uint8_t language = 1; // 1 = US English; the forms without languages hold only it
    std::string value;
    std::string comment;
};

struct StringList {
    std::int16_t format = 0; // 0, -1, -2, -3, -4; for the old form without a format word, 1
    std::vector<ListedString> strings; // in file order
    std::size_t trailingBytes = 0;     // filler 0xA3 bytes after the list, for one
    // The i-th string of US English (language code 0 counts as 1), in file order; nullptr when
    // there is none.
    const ListedString* text(std::size_t index) const;
};
// Formats 0 (length-prefixed), -1 (NUL-ended), -2 (with comments), -3 (with languages) and -4
// (the later online variant's language sets). A body whose first word is none of those is read as
// the old form: a big-endian count and length-prefixed strings.
Result<StringList> DecodeStringList(std::span<const std::uint8_t> body);

// --- TTAB ---------------------------------------------------------------------------------------

struct MotiveAdvertisement {
    std::int16_t minimum = 0;      // version 7 on
    std::int16_t value = 0;        // the top of the advertised range (by default) or a delta
    std::uint16_t personality = 0; // version 7 on
};

// What a motive's stored value means: the game's own reading is the top of the advertised range;
// one engine adds it to the minimum instead (and, when it is 0 and the minimum above 0,
// advertises 0 to the minimum).
enum class MotiveValueReading { Maximum, Delta };
// The advertised range [low, high] of a motive entry in that reading.
std::array<std::int32_t, 2>
AdvertisedRange(const MotiveAdvertisement& advertisement,
                MotiveValueReading reading = MotiveValueReading::Maximum);

struct Interaction {
    std::uint16_t action = 0;
    std::uint16_t guard = 0; // 0 = always available
    std::uint32_t flags = 0;
    std::uint32_t textIndex = 0;                  // the TTAs string, and the interaction's identity
    std::optional<std::uint32_t> attenuationCode; // version 7 on
    float attenuationValue = 0;
    std::uint32_t autonomyThreshold = 0;
    std::int32_t joiningIndex = -1;
    std::vector<MotiveAdvertisement> motives; // in motive order
};

struct InteractionTable {
    std::uint16_t version = 0;
    std::uint16_t count = 0;
    // Versions 4 to 8 are decoded; the later online variant's 9 to 11 (and anything else) are
    // listed raw, with the reason.
    bool decoded = false;
    std::string notDecoded;
    std::vector<Interaction> interactions;
    std::size_t trailingBytes = 0;
};
Result<InteractionTable> DecodeInteractionTable(std::span<const std::uint8_t> body);
// The name of a flag bit ("allow visitors"), or nullptr.
const char* InteractionFlagName(unsigned bit);

// --- SLOT ---------------------------------------------------------------------------------------

struct Slot {
    std::uint16_t type = 0;
    std::array<float, 3> offset{};
    std::int32_t standing = 0;
    std::int32_t sitting = 0;
    std::int32_t ground = 0;
    std::int32_t routingFlags = 0;
    std::int32_t snapTarget = -1;
    // Version 6 on.
    std::int32_t minProximity = 0;
    std::int32_t maxProximity = 0;
    std::int32_t optimalProximity = 0;
    std::int32_t maxSize = 0;
    std::int32_t unknown = 0;
    float gradient = 0;          // version 7 on
    std::int32_t height = 0;     // version 8 on
    std::int32_t facing = 0;     // version 9 on
    std::int32_t resolution = 0; // version 10
};

struct SlotTable {
    std::uint32_t reserved = 0;
    std::uint32_t version = 0;
    std::array<std::uint8_t, 4> magic{}; // "TOLS"
    std::vector<Slot> slots;
    std::size_t trailingBytes = 0;
};
// Versions 4, 6, 7, 8, 9 and 10; another version is refused, as its records' size is unknown.
Result<SlotTable> DecodeSlotTable(std::span<const std::uint8_t> body);
// The size of one slot record in a version, or 0 for a version without a known layout.
std::size_t SlotRecordSize(std::uint32_t version);

// --- FWAV ---------------------------------------------------------------------------------------

struct SoundEvent {
    std::string name;
    bool terminated = false; // false: the name runs to the end of the body
    std::size_t trailingBytes = 0;
};
SoundEvent DecodeSoundEvent(std::span<const std::uint8_t> body);

// --- TPRP ---------------------------------------------------------------------------------------

struct TreeLabels {
    std::int32_t version = 0;
    std::array<std::uint8_t, 4> magic{}; // "PRPT", or zeros
    std::vector<std::string> parameters;
    std::vector<std::string> locals;
    std::vector<std::uint8_t> parameterFlags; // one byte per parameter; meaning unknown
    std::optional<std::int32_t> unknown3;     // version 3 on
    std::optional<std::int32_t> unknown4;     // version 4 on
    std::size_t trailingBytes = 0;
};
// Version 5 holds its names with a one-byte length, the others NUL-ended.
Result<TreeLabels> DecodeTreeLabels(std::span<const std::uint8_t> body);

// --- Chunks of a type, read from an archive
// -------------------------------------------------------

struct ChunkBody {
    WalkedChunk chunk;
    std::vector<std::uint8_t> bytes; // the body after the 76-byte header
};
// The bodies of the walk's chunks of one type, in file order. A chunk whose header claims more
// than the file holds is refused with the reason; so is one larger than 16 MiB, more than any
// of these tables can need.
Result<std::vector<ChunkBody>> ReadChunkBodies(ArchiveFile& file, const ChunkWalk& walk,
                                               const ChunkCode& type);
// The body of the chunk of that type whose header begins at `offset` (a catalog entry's offset),
// refused as above, and when the chunk there is of another type.
Result<ChunkBody> ReadChunkBodyAt(ArchiveFile& file, std::uint64_t offset, const ChunkCode& type);

} // namespace tessilor
