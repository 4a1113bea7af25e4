#pragma once
// The archive scan and the chunk catalog: Tessilor's only index of the open archive. The scan
// validates the file header, finds the resource map ("rsmp") through the offset in the header,
// searches the map for the codes of the known chunk types and walks each listed type's entries
// into the catalog. Every reader afterwards seeks straight to a chunk offset the catalog holds.
//
// The catalog holds what the map says: offsets are not compared with the file's size nor with
// the type of the chunk found there.

#include "iff/archive_file.h"
#include "iff/chunk_code.h"
#include "iff/format_layout.h"
#include "iff/result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessilor {

// The fourteen chunk types that the map search looks for, in the order of the search.
enum class ChunkType {
    OBJD,
    OBJf,
    PALT,
    CTSS,
    STRs,
    TTAB,
    TTAs,
    DGRP,
    SPR2,
    BHAV,
    BMP_,
    BCON,
    SLOT,
    FWAV
};
inline constexpr int kKnownChunkTypeCount = 14;

struct KnownChunkType {
    ChunkType type;
    ChunkCode code; // as in a chunk header; the map holds it reversed
    bool hasTable;  // whether the catalog keeps a table for it
};

inline constexpr std::array<KnownChunkType, kKnownChunkTypeCount> kKnownChunkTypes{{
    {ChunkType::OBJD, "OBJD", true},
    {ChunkType::OBJf, "OBJf", false},
    {ChunkType::PALT, "PALT", true},
    {ChunkType::CTSS, "CTSS", true},
    {ChunkType::STRs, "STR#", true},
    {ChunkType::TTAB, "TTAB", false},
    {ChunkType::TTAs, "TTAs", true},
    {ChunkType::DGRP, "DGRP", true},
    {ChunkType::SPR2, "SPR2", false},
    {ChunkType::BHAV, "BHAV", true},
    {ChunkType::BMP_, "BMP_", true},
    {ChunkType::BCON, "BCON", false},
    {ChunkType::SLOT, "SLOT", false},
    {ChunkType::FWAV, "FWAV", false},
}};

constexpr const KnownChunkType& Known(ChunkType type) {
    return kKnownChunkTypes[static_cast<int>(type)];
}

// Every table of the program has 301 slots, 0 to 300.
inline constexpr int kTableCapacity = 301;

// One entry of a type's list in the resource map. A table keeps only some fields (see
// TableRule); IDs are held signed (-32768..32767) or unsigned (0..65535) per table.
struct ChunkEntry {
    std::uint32_t offset = 0; // file offset of the chunk's 76-byte header
    std::int32_t id = 0;
    std::string name; // single-byte text as stored
    // OBJD only, read from the object's own chunk. The catalog ID is missing when its bytes
    // lie past the end of the file.
    std::optional<std::int16_t> catalogId;
    std::string objectName;
};

struct ChunkTable {
    bool listed = false; // the type's code was found in the map
    // At most 255: a count is its field's low byte. When the map ends before the list does,
    // only the complete entries are held and `truncated` says so.
    int count = 0;
    bool truncated = false;
    std::vector<ChunkEntry> entries; // exactly `count` entries

    // The entry at index, or nullptr when index names none.
    const ChunkEntry* entry(int index) const {
        return index >= 0 && index < count ? &entries[static_cast<std::size_t>(index)] : nullptr;
    }
    ChunkEntry* entry(int index) {
        return index >= 0 && index < count ? &entries[static_cast<std::size_t>(index)] : nullptr;
    }
};

struct ChunkCatalog {
    // Per known type: the file offset just after its code in the map (the start of its count
    // field), or 0 when the code was not found.
    std::array<std::uint64_t, kKnownChunkTypeCount> listPosition{};
    ChunkTable objd, palt, ctss, strs, ttas, dgrp, bhav, bmp;

    // The table of a type, or nullptr for the six types that have none.
    ChunkTable* table(ChunkType type);
    const ChunkTable* table(ChunkType type) const;
    std::uint64_t listPositionOf(ChunkType type) const {
        return listPosition[static_cast<int>(type)];
    }
};

enum class ScanOutcome { NotAnArchive, NoResourceMap, Scanned };

const char* ScanOutcomeName(ScanOutcome outcome);

// The message box the main window shows for an outcome; Scanned has none.
struct ScanMessage {
    std::string text;
    std::string title;
};
std::optional<ScanMessage> MessageFor(ScanOutcome outcome);

// Empties the catalog, then validates the archive and fills the catalog from its map. Fails
// only when the file cannot be opened; the catalog is empty then.
Result<ScanOutcome> ScanArchive(const std::string& path, ChunkCatalog& catalog);
// The same scan of an archive that is already open, for callers that read more of the file
// while it is open (a folder scan reads each object's GUID without opening the file again).
ScanOutcome ScanArchive(ArchiveFile& file, ChunkCatalog& catalog);
// The same, for a reader that goes on to the objects' catalog descriptions: where the object
// records and the descriptions lie close together, as they nearly always do, the scan reads them
// in one go instead of two.
ScanOutcome ScanArchiveForDescriptions(ArchiveFile& file, ChunkCatalog& catalog);

// An archive opened for reading at one entry of a catalog table: where every reader starts.
template <class Entry> struct OpenedEntry {
    ArchiveFile file;
    Entry* entry;
};

// Opens the archive for the entry at `index` of the table. Fails when the index names no entry
// (IndexOutsideTable) or the file cannot be opened.
template <class Table>
auto OpenEntry(const std::string& path, Table& table, int index)
    -> Result<OpenedEntry<std::remove_pointer_t<decltype(table.entry(index))>>> {
    auto* entry = table.entry(index);
    if (entry == nullptr)
        return ArchiveError::IndexOutsideTable;
    auto opened = ArchiveFile::Open(path);
    if (!opened)
        return opened.failure();
    return OpenedEntry<std::remove_pointer_t<decltype(entry)>>{std::move(opened.value()), entry};
}

// One row of the main window's object list per object, in OBJD table order.
struct ObjectRow {
    std::string text; // objectName, two blanks, the chunk ID in decimal
    int ctssIndex = -1;
    int bmpIndex = -1;
};

// Ties each object to its catalog description and thumbnail by its catalog ID; when several
// entries match, the last one wins.
std::vector<ObjectRow> MatchObjectRows(const ChunkCatalog& catalog);

// The 1-based position in the thumbnail image list that the main window shows for a row: the
// image list holds BMP_ entry j at j + 1, and the window takes bmpIndex + 3 whenever that is at
// most the image count minus 1, else bmpIndex + 1. Nothing for a row without a thumbnail.
std::optional<int> ThumbnailPosition(int bmpIndex, int imageCount);

} // namespace tessilor
