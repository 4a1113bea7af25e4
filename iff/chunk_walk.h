#pragma once
// Every chunk of an archive, found by walking the file rather than by reading the resource map:
// from offset 64 each chunk's header gives its size, and the next chunk begins where it ends. An
// archive whose chunks tile the file this way can be read without a map (its catalog is built
// from the walk) and can be given one (BuildResourceMap, AddResourceMap in archive_rewrite.h).
//
// The walk also tells which chunks the archive's map lists, and names the map's entries that
// point at no chunk of their type: such a map is damaged, and nothing repairs it silently.

#include "iff/ParseIFF.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessilor {

struct WalkedChunk {
    std::uint64_t offset = 0;
    ChunkCode code{"    "};
    std::uint32_t size = 0; // the full 32-bit size of the header, counting the header
    std::uint16_t id = 0;
    std::uint16_t flags = 0;
    std::string label;   // single-byte text up to its NUL, at most the 64 bytes of the field
    bool listed = false; // an entry of the archive's resource map names this chunk
};

struct ChunkWalk {
    std::vector<WalkedChunk> chunks; // in file order, as far as the walk came
    // The chunks run back to back from offset 64 to the end of the file; when they do not,
    // `stop` says where the walk stopped and why.
    bool tiles = false;
    std::string stop;
    // The resource map's chunk offset when the file header names a "rsmp" chunk of the walk.
    std::optional<std::uint64_t> map;
    // The map's entries that name no chunk of their type, one sentence each ("the map lists
    // "OBJD" 128 at 4242, which holds "STR#""); also a map that ends inside an entry.
    std::vector<std::string> mapProblems;

    // The chunk of the walk that begins at `offset`, or nullptr.
    const WalkedChunk* chunkAt(std::uint64_t offset) const;
    WalkedChunk* chunkAt(std::uint64_t offset);
};

// How much of each chunk a walk keeps.
enum class WalkDetail {
    Everything, // the header's fields, the label, and whether the map lists the chunk
    Layout,     // the offset, type and size alone, for a check of the layout
};

// Walks the archive's chunks and, when the header names a map among them, marks the chunks it
// lists. A file that is not an archive (no "IFF FILE", or shorter than its header) gives no
// chunks and says so in `stop`.
ChunkWalk WalkArchive(ArchiveFile& file, WalkDetail detail = WalkDetail::Everything);

// The catalog a resource map listing every chunk would give: each table holds the chunks of its
// type in file order (at most 255, as a count is one byte; `truncated` says when more were
// there), with the ID, signed or unsigned as the table holds it, and the name from the chunk's
// label where the table keeps one; then the objects' own values. The catalog is emptied first.
void CatalogFromWalk(const ChunkWalk& walk, ArchiveFile& file, ChunkCatalog& catalog);

// The map chunk, header included, that lists every chunk of the walk but the maps: one type record
// per type in the order the types first occur, entries in file order, each an offset, ID, flags
// and name ended by a NUL and the 0xA3 pad. The types whose map walks take every entry to be ten
// bytes long (PALT, CTSS, TTAs) get empty names; a bitmap's name ends before any 0x10 byte.
// Nothing when a type has more than 255 chunks, which one count byte cannot list (`why` says so).
std::optional<std::vector<std::uint8_t>> BuildResourceMap(const ChunkWalk& walk,
                                                          std::string* why = nullptr);

// The message for an archive that did not scan, in words true of this file: an empty file, or one
// cut short before the header or the map its header names, says so; one without a map whose
// chunks do not run back to back says that and where the walk stopped; any other gets the
// outcome's own message (MessageFor).
ScanMessage DescribeUnscanned(ArchiveFile& file, ScanOutcome outcome);

// A type code as the user may read it: bytes outside printable ASCII show as "?".
std::string PrintableCode(const ChunkCode& code);

} // namespace tessilor
