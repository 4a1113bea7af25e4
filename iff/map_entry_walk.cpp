#include "iff/map_entry_walk.h"

#include "iff/byte_cursor.h"

namespace tessilor {

std::optional<WalkedMapEntry> MapEntryWalk::next() {
    const ByteCursor bytes(map_);
    while (left_ == 0) {
        if (ended_)
            return std::nullopt;
        // A record is read while its code and count, 8 bytes, lie inside the map.
        const auto stored = bytes.u32le(at_);
        const auto count = bytes.u32le(at_ + 4);
        if (!stored || !count) {
            ended_ = true;
            return std::nullopt;
        }
        // The code's first character is the record's fourth byte.
        code_ = ChunkCode(
            static_cast<std::uint8_t>(*stored >> 24), static_cast<std::uint8_t>(*stored >> 16),
            static_cast<std::uint8_t>(*stored >> 8), static_cast<std::uint8_t>(*stored));
        index_ = 0;
        left_ = *count;
        at_ += 8;
    }
    // The name's NUL lies after the offset, ID and flags; when it is inside, so are they.
    std::optional<std::uint64_t> nul;
    for (std::uint64_t p = at_ + 8; !nul && p < bytes.size(); ++p) {
        if (bytes.byteAt(p) == std::uint8_t{0})
            nul = p;
    }
    const auto offset = bytes.u32le(at_);
    const auto id = bytes.u16le(at_ + 4);
    if (!nul || !offset || !id) {
        cut_ = MapCut{code_, index_};
        ended_ = true;
        left_ = 0;
        return std::nullopt;
    }
    const WalkedMapEntry entry{code_, index_, at_, *offset, *id};
    at_ = *nul + 1;
    if (bytes.byteAt(at_) == kMapPad)
        ++at_;
    ++index_;
    --left_;
    return entry;
}

} // namespace tessilor
