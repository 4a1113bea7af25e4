#pragma once
// The decoded fields of an object's OBJD record, the groups in which they are read and written,
// and the names of the buy-mode room and type bits.
//
// The record's data (after the 76-byte chunk header) is a run of little-endian 16-bit words;
// Tessilor decodes a fixed set of them and never reads or writes any other byte.

#include "iff/ParseIFF.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessilor {

// The five groups of fields, with the numbers shared by reader and writer.
enum class FieldGroup { Value = 1, Guids = 2, Scores = 4, BuyMode = 5, Skills = 6 };

// The order in which a save writes an object's field groups: the Object Attributes dialog's OK
// and `tessilor-cli set` alike.
inline constexpr std::array<FieldGroup, 5> kGroupWriteOrder = {
    FieldGroup::Scores, FieldGroup::BuyMode, FieldGroup::Value, FieldGroup::Skills,
    FieldGroup::Guids};

struct ObjectDefinition {
    // GUID halves: the two bytes of each as four upper-case hex digits in file order.
    // guidText[0..1] the object's GUID, [2..3] "cloned from", [4..5] "attribute clone".
    std::array<std::string, 6> guidText;
    // What the GUID halves are written as: the first digit pair is the low byte.
    std::array<std::int16_t, 6> guidWord{};
    std::int16_t price = 0;
    std::int16_t salePrice = 0;
    std::int16_t initialDepreciation = 0;
    std::int16_t dailyDepreciation = 0;
    std::int16_t selfDepreciating = 0; // 0 no, 1 yes
    std::int16_t depreciationLimit = 0;
    std::uint8_t roomFlags = 0; // the low byte of its word; the high byte is never changed
    std::uint8_t typeFlags = 0;
    std::int16_t hungerScore = 0;
    std::int16_t comfortScore = 0;
    std::int16_t hygieneScore = 0;
    std::int16_t bladderScore = 0;
    std::int16_t energyScore = 0;
    std::int16_t funScore = 0;
    std::int16_t roomScore = 0;
    std::int16_t skillFlags = 0; // bits: 1 cooking, 2 mechanical, 4 logic, 8 body,
                                 // 16 creativity, 32 charisma, 64 study
};

// The room and type names of the object whose BuyMode group was read last. An index is the row
// of the single bit in the Object Attributes dialog's lists, 0..8. A byte with several bits set
// names each set bit, lowest first, joined by ", ", and has the index -1.
struct BuyModeNames {
    std::string roomName;
    int roomIndex = 0;
    std::string typeName;
    int typeIndex = 0;
};

// The main window's names for room and type bytes (rows 0..8: the value 0, then bits 1..128).
extern const std::array<const char*, 9> kRoomNames;
extern const std::array<const char*, 9> kTypeNames;

// Name and index of a room or type byte under the given names.
struct FlagName {
    std::string name;
    int index;
};
FlagName NameFlags(std::uint8_t flags, const std::array<const char*, 9>& names);

// Reads one group of one object into `record`, leaving its other fields as they are; BuyMode also
// sets the names. A field that lies past the end of the file reads as 0 ("0000" for a GUID half):
// content never fails the reader. Fails when the index names no object or the file cannot be
// opened.
Status ReadObjectDefinition(const std::string& path, const ChunkCatalog& catalog, int objectIndex,
                            FieldGroup group, ObjectDefinition& record, BuyModeNames& names);
// The same read from an archive that is already open: the main window's selection reads two
// groups and the catalog description through one open.
Status ReadObjectDefinition(ArchiveFile& file, const ChunkCatalog& catalog, int objectIndex,
                            FieldGroup group, ObjectDefinition& record, BuyModeNames& names);

// One object's record and names with every group read, as the Object Attributes dialog and
// `tessilor-cli object` show it.
struct ObjectRecord {
    ObjectDefinition fields;
    BuyModeNames names;
};
Result<ObjectRecord> ReadWholeObject(const std::string& path, const ChunkCatalog& catalog,
                                     int objectIndex);

// --- Writing ------------------------------------------------------------------------------
//
// A save writes only the words whose value the user or the command changed, each checked
// against the value that was read, and only into the archive that was read: a value that
// another program stored in the meantime is never put back.

// The archive as it was when an object's fields were read: the file itself, its size and
// modification time, and the bytes of the object's chunk header (fewer when the file ends inside
// it, none when the header lies past the end).
struct ReadStamp {
    FileStamp file;
    std::vector<std::uint8_t> chunkHeader;
};

// The stamp of the object's archive as it is now. Take it before reading the fields that a later
// write is checked against: a change after it is then seen by the write. Fails when the index
// names no object or the file cannot be opened.
Result<ReadStamp> StampObjectArchive(const std::string& path, const ChunkCatalog& catalog,
                                     int objectIndex);

// One word of the record to write: what was read there and what is to be written. The room and
// type fields are one byte wide: only the low byte of their word is the program's, and the high
// byte stays as it is in the file.
struct WordWrite {
    std::uint64_t dataOffset;
    int width; // 2, or 1 for the room and type bytes
    std::uint16_t read;
    std::uint16_t wanted;
    const char* field; // the field's name, as tessilor-cli names it: "price", "guid0", ...
};

// The words of the groups whose wanted value differs from the value read, group by group in the
// order given and in the order of the layout within each. A GUID half's value read is taken from
// `read.guidText`, its wanted value from `wanted.guidWord`.
std::vector<WordWrite> ChangedWords(const ObjectDefinition& read, const ObjectDefinition& wanted,
                                    std::span<const FieldGroup> groups);

// The word of the field that tessilor-cli names `name` ("price", "guid5", ...), changed or not;
// nothing for a name of no field.
std::optional<WordWrite> NamedWord(std::string_view name, const ObjectDefinition& read,
                                   const ObjectDefinition& wanted);

// The field group a word belongs to.
FieldGroup GroupOfWord(const WordWrite& word);

// What a write did: the words now in the file, in the order written, and why the others were
// not. `partly` is a word whose write failed part way and may hold some of its new bytes.
struct ObjectWriteReport {
    std::vector<WordWrite> written;
    std::optional<Failure> failure;
    std::optional<WordWrite> failedWord; // the word the failure concerns, when there is one
    bool partly = false;                 // failedWord may hold some of its new bytes
    bool ok() const { return !failure.has_value(); }
};

// Patches the words into the object's record in place. Once, before the first write, it checks
// that the archive is the one stamped (the same file, size, modification time and chunk header
// bytes), that the chunk at the object's offset is an OBJD chunk holding the object the scan
// found there (its name and catalog ID), that every word lies inside that chunk (by its header's
// size) and inside the file, and that every word still holds the value read; when any of this
// fails, nothing is written. Then it writes every word whose wanted value differs from the
// value read; a word that already holds its value is checked but not written. The file never
// changes its length. With no words, nothing is opened. `beforeFirstWrite`, when given, runs once
// the checks have passed and before the first byte is written (the backup); its failure stops the
// write with nothing written.
ObjectWriteReport WriteObjectDefinition(const std::string& path, const ChunkCatalog& catalog,
                                        int objectIndex, const ReadStamp& stamp,
                                        std::span<const WordWrite> words,
                                        const std::function<Status()>& beforeFirstWrite = {});

// One sentence for the user on a failed write, naming the file, the reason and exactly which
// words were written before the failure ("nothing was written" when none was).
std::string DescribeWriteFailure(const ObjectWriteReport& report, const std::string& path);

// An object's GUID as eight hex digits, guidText[0] followed by guidText[1]: the bytes the Guids
// group reads at data offsets 28 to 31, taken from an archive that is already open. Nothing when
// any of them lies past the end of the file.
std::optional<std::string> ReadObjectGuid(ArchiveFile& file, const ChunkEntry& object);

// "0AB0" for the bytes 0A B0 in file order.
std::string GuidText(std::uint8_t first, std::uint8_t second);

// The word a GUID box's text is written as: each of the four characters counts 0-9 for a digit,
// 10-15 for "A" to "F" and 0 for anything else or a missing character; the first pair is the
// low byte. The inverse of GuidText.
std::int16_t ParseGuidBox(std::string_view text);

} // namespace tessilor
