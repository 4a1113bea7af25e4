#pragma once
// The layout that a rewrite keeps: the chunks run back to back from offset 64 to the end of the
// file, the header's map offset names one of them, and the map's type records parse to the end of
// the map chunk with every entry naming a chunk of the record's type. Then no byte of the archive
// holds a file offset but bytes 60-63 of the header and the offset field of each map entry, and
// those are all a rewrite changes besides the chunk itself.

#include "iff/ParseIFF.h"
#include "iff/chunk_walk.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessilor {

// Offsets are 32-bit: no archive may grow past the last offset they can name.
inline constexpr std::uint64_t kLargestArchive = 0xFFFFFFFFu;

// One chunk of the walk from offset 64.
struct LaidOutChunk {
    std::uint64_t offset = 0;
    std::uint32_t size = 0; // the full 32-bit size of the chunk header, counting the header
    ChunkCode code{"    "};
};

struct ArchiveLayout {
    std::vector<LaidOutChunk> chunks; // in file order, back to back to the end of the file
    std::size_t map = 0;              // the index of the map chunk in `chunks`
    // The file offset of every map entry's 4-byte offset field, with the index in `chunks` of the
    // chunk it names.
    struct OffsetField {
        std::uint64_t at = 0;
        std::size_t chunk = 0;
    };
    std::vector<OffsetField> offsetFields;

    // The index in `chunks` of the chunk at `offset`, or nothing.
    std::optional<std::size_t> chunkAt(std::uint64_t offset) const;
};

// An archive that passed the check, with what a rewrite plans from.
struct CheckedArchive {
    ArchiveLayout layout;
    std::vector<std::uint8_t> map; // the map chunk's bytes, header included
    ChunkCatalog catalog;          // the scan of the file checked
};

// A refusal of the layout: NotRewritable with the sentence that says why.
Failure Refusal(std::string sentence);

// The layout of an archive that Tessilor can rewrite, or the one sentence that says why it is
// not one (ArchiveError::NotRewritable). `shown` is the catalog the user's edit was made on: a
// fresh scan of the file must give the same entries with the same offsets, IDs and names (an ID
// that a reader took from the chunk's own header counts as the same); ArchiveChanged otherwise.
Result<CheckedArchive> CheckArchive(ArchiveFile& file, const ChunkCatalog& shown);
// The layout from a walk of `file` made just now; the catalog is left empty.
Result<CheckedArchive> CheckLayoutOfWalk(ArchiveFile& file, const ChunkWalk& walk);
// The layout alone, by the function names the readers know.
Result<ArchiveLayout> CheckArchiveLayout(ArchiveFile& file, const ChunkCatalog& shown);
// The walk and the map parse alone, for an archive that was scanned just now.
Result<ArchiveLayout> ReadArchiveLayout(ArchiveFile& file);

// Every entry of the map's type records must name a chunk of `layout` of its record's type; the
// entries' offset fields join `layout.offsetFields`. The first entry that does not, or that the
// end of the map cuts short, refuses the archive. `map` is the map chunk, header included, lying
// at `mapOffset`.
Status ParseMapOffsets(std::span<const std::uint8_t> map, std::uint64_t mapOffset,
                       ArchiveLayout& layout);

// Two catalogs hold the same entries with the same offsets and names. An ID matches when it is
// the same 16-bit value, or when `shown` holds the one in the chunk's own header in `file`, where
// the string and pie-menu readers take it from.
bool SameCatalog(const ChunkCatalog& fresh, const ChunkCatalog& shown, ArchiveFile& file);

// The check that a new archive's bytes lie as planned, made while they pass on their way to the
// disk (PassingBytes, iff/verified_write.h) instead of by a walk of the file written: it begins
// with "IFF FILE", its header names the planned map chunk, and every planned chunk's header
// holds its type and size where the plan puts it, back to back to the last byte. With the map's
// own parse of the planned map (iff/rewrite_plan.h) it is the layout check of the new archive.
class PassingLayoutCheck {
  public:
    // `planned` must outlive the check.
    explicit PassingLayoutCheck(const ArchiveLayout& planned) : planned_(planned) {}
    void take(std::span<const std::uint8_t> bytes);
    // Once every byte has passed: nothing when the bytes lie as planned, else what does not.
    std::optional<std::string> mismatch() const;

  private:
    // Copies the bytes of [from, from + n) that lie in `bytes`, which begin at `at_`.
    void collect(std::span<const std::uint8_t> bytes, std::uint64_t from, std::size_t n,
                 std::uint8_t* into) const;

    const ArchiveLayout& planned_;
    std::uint64_t at_ = 0;                 // how many bytes have passed
    std::size_t next_ = 0;                 // the planned chunk whose header comes next
    std::array<std::uint8_t, 8> header_{}; // its type and size, as they pass
    std::array<std::uint8_t, 8> signature_{};
    std::array<std::uint8_t, 4> mapOffset_{};
    std::optional<std::string> mismatch_;
};

} // namespace tessilor
