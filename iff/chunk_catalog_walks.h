#pragma once
// How the scan reads each table's entries from the map; internal to the archive scan.

#include "iff/ParseIFF.h"

namespace tessilor {

enum class EntryWalk {
    General, // offset, ID, flags, NUL-ended name, optional pad
    Fixed10, // every entry taken as 10 bytes; the name is never looked at
    Bitmap,  // like General, but a 0x10 byte also ends the name
    Ttas,    // re-reads in 8-byte steps until the byte at p + 9 is the pad
};

struct TableRule {
    ChunkType type;
    EntryWalk walk;
    bool signedId;
    bool keepsName;
};

// The rule of a type that has a table, or nullptr.
const TableRule* RuleFor(ChunkType type);

// Walks `declaredCount` entries from listPosition + 4 into the table and sets its count; stops at
// the end of the file with only the complete entries counted. Entries are written over those the
// table already holds, to keep their room; the caller drops whatever lies past the count.
void WalkEntries(ArchiveFile& file, const TableRule& rule, std::uint64_t listPosition,
                 int declaredCount, ChunkTable& table);

// catalogId and objectName of every object, read from the objects' own chunks.
void ReadObjectValues(ArchiveFile& file, ChunkTable& objects);

} // namespace tessilor
