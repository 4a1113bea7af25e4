#pragma once
// The entries of a resource map's type records, one at a time, as the chunk walk and the rewrite
// read them. (The scan reads the map by rules of its own for each type: chunk_catalog_walks.h.)
//
// From 20 bytes into the map chunk's data, a type record is read while its code and count, 8
// bytes, lie inside the chunk: the code reversed, a 32-bit count, then that many entries in the
// general layout, each a 32-bit offset, a 16-bit ID, two flag bytes, a name ended by a NUL, and
// the pad 0xA3 when it follows. An entry whose NUL is not inside the chunk is cut short by the
// end of the map, and the walk ends there.

#include "iff/chunk_code.h"
#include "iff/format_layout.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tessilor {

struct WalkedMapEntry {
    ChunkCode code{"    "}; // the type its record lists
    std::uint32_t index = 0;
    std::uint64_t offsetField = 0; // where its offset lies, counted from the map chunk's start
    std::uint32_t offset = 0;      // the chunk offset it names
    std::uint16_t id = 0;
};

// The entry that the end of the map cuts short: its record's type and its index there.
struct MapCut {
    ChunkCode code{"    "};
    std::uint32_t index = 0;
};

class MapEntryWalk {
  public:
    // `map`: the map chunk's bytes, header included; they must outlive the walk.
    explicit MapEntryWalk(std::span<const std::uint8_t> map) : map_(map) {}

    // The next entry in map order; nothing once the records end or the map ends inside an entry.
    std::optional<WalkedMapEntry> next();
    // Set once next() has met an entry cut short by the end of the map.
    const std::optional<MapCut>& cut() const { return cut_; }

  private:
    std::span<const std::uint8_t> map_;
    std::uint64_t at_ = kFirstTypeRecord; // where the next record or entry begins
    ChunkCode code_{"    "};
    std::uint32_t index_ = 0;
    std::uint32_t left_ = 0; // entries of the current record still to read
    bool ended_ = false;
    std::optional<MapCut> cut_;
};

} // namespace tessilor
