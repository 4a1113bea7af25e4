#pragma once
// The plan of a rewrite, made without a read or a write: where every chunk goes when one chunk's
// body changes its length, the map with its offsets moved, how many zero bytes the new body gains
// to keep the map reading as before, and the new archive as pieces of the old one.

#include "iff/archive_layout.h"
#include "iff/verified_write.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessilor {

// The chunk offset the map entries give to the chunk at `oldOffset` after the chunk at `changed`
// has changed its length by `delta` bytes.
constexpr std::uint64_t MovedOffset(std::uint64_t oldOffset, std::uint64_t changed,
                                    std::int64_t delta) {
    return oldOffset > changed
               ? static_cast<std::uint64_t>(static_cast<std::int64_t>(oldOffset) + delta)
               : oldOffset;
}

// The most zero bytes a rewritten body gains at its end to keep the map reading as before: every
// reader stops at the body's last entry or at its bitmap's own sizes, and ignores them.
inline constexpr std::size_t kMostPadding = 32;

// One length the new body may take.
struct PaddedBody {
    std::size_t padding = 0; // zero bytes after the new body
    std::int64_t delta = 0;  // the change in the chunk's length
    std::vector<std::uint8_t> movedMap;
    ArchiveLayout layout; // the new archive's, as its map's own parse reads it
};

// The first padding from `from` on whose moved map the map's own parse reads as the old one:
// every offset field where it was, naming the chunk it named. Nothing when none is left (up to
// kMostPadding when `mayPad`, else 0 only; never one that takes a chunk that readers size by its
// low 16 bits past them). Refused (NotRewritable) when the archive would outgrow its 32-bit
// offsets.
Result<std::optional<PaddedBody>> ChoosePadding(const CheckedArchive& old, std::size_t chunk,
                                                std::size_t bodySize, bool mayPad,
                                                std::size_t from);

// The new archive as pieces of the old one: the header with the map's moved offset, every chunk
// copied but the changed one (its header with the new size, then the body, padded) and the map
// (moved).
std::vector<ArchivePiece> PlanRewrite(const CheckedArchive& old, std::size_t chunk,
                                      std::vector<std::uint8_t> header,
                                      std::vector<std::uint8_t> paddedBody, PaddedBody padded);

// The new archive of an archive without a map: the header naming the map appended at its end.
std::vector<ArchivePiece> PlanAddedMap(std::uint64_t archiveSize, std::vector<std::uint8_t> map);

} // namespace tessilor
