/*
 * Plans the new archive as pieces, which are ranges copied from the old file and new bytes placed
 * between them. ChoosePadding runs first, trying paddings of the new body until the map, with its
 * chunk offsets moved, parses as before. The PaddedBody it returns then feeds PlanRewrite.
 * PlanAddedMap appends a map to an archive that had none.
 */
#include "iff/rewrite_plan.h"

#include "iff/byte_cursor.h"

namespace tessilor {

namespace {

// A piece with a nonzero length is a copy, and one with length zero carries its own bytes. So only
// a copy ending where this one starts is lengthened: {0, 60} followed by a 4-byte copy at 60
// becomes {0, 64}.
void AddCopy(std::vector<ArchivePiece>& pieces, std::uint64_t from, std::uint64_t length) {
    if (length == 0)
        return;
    if (!pieces.empty() && pieces.back().length > 0 &&
        pieces.back().from + pieces.back().length == from) {
        pieces.back().length += length;
        return;
    }
    pieces.push_back({from, length, {}});
}

void AddBytes(std::vector<ArchivePiece>& pieces, std::vector<std::uint8_t> bytes) {
    pieces.push_back({0, 0, std::move(bytes)});
}

// The map with every offset field moved.
std::vector<std::uint8_t> MovedMap(const CheckedArchive& old, std::uint64_t changed,
                                   std::int64_t delta) {
    const ArchiveLayout& layout = old.layout;
    std::vector<std::uint8_t> map = old.map;
    // field.at is an old file offset, so subtracting the old map chunk's offset gives its place in
    // the map bytes. The chunk's moved offset is stored there in little-endian order.
    for (const ArchiveLayout::OffsetField& field : layout.offsetFields) {
        StoreLe32(map.data() + (field.at - layout.chunks[layout.map].offset),
                  static_cast<std::uint32_t>(
                      MovedOffset(layout.chunks[field.chunk].offset, changed, delta)));
    }
    return map;
}

// The map's own parse of a planned map gives every offset field where the old map had it.
// `layout` holds the new chunks; it takes the offset fields the parse finds.
bool MapParsesAsBefore(const std::vector<std::uint8_t>& newMap, const ArchiveLayout& oldLayout,
                       ArchiveLayout& layout) {
    const std::uint64_t newMapOffset = layout.chunks[layout.map].offset;
    if (!ParseMapOffsets(newMap, newMapOffset, layout) ||
        layout.offsetFields.size() != oldLayout.offsetFields.size())
        return false;
    const std::uint64_t oldMapOffset = oldLayout.chunks[oldLayout.map].offset;
    for (std::size_t i = 0; i < layout.offsetFields.size(); ++i) {
        // Each position is measured from its own map's start, because the map itself may have
        // moved by delta.
        if (layout.offsetFields[i].at - newMapOffset !=
                oldLayout.offsetFields[i].at - oldMapOffset ||
            layout.offsetFields[i].chunk != oldLayout.offsetFields[i].chunk)
            return false;
    }
    return true;
}

} // namespace

Result<std::optional<PaddedBody>> ChoosePadding(const CheckedArchive& old, std::size_t chunk,
                                                std::size_t bodySize, bool mayPad,
                                                std::size_t from) {
    const ArchiveLayout& layout = old.layout;
    const LaidOutChunk& changed = layout.chunks[chunk];
    const std::uint64_t oldBody = changed.size - kChunkHeaderSize;
    std::uint64_t archiveSize = 0;
    for (const LaidOutChunk& c : layout.chunks)
        archiveSize = c.offset + c.size;
    for (std::size_t padding = from; padding <= (mayPad ? kMostPadding : 0); ++padding) {
        const std::uint64_t newSize = kChunkHeaderSize + bodySize + padding;
        // Readers that take the low 16 bits of a chunk's size must still find its end.
        if (padding > 0 && kChunkHeaderSize + bodySize <= 0xFFFF && newSize > 0xFFFF)
            break;
        // An old body of 100 bytes, a new one of 90 and padding 3 give delta -7, so every chunk
        // after the changed one moves 7 bytes earlier.
        const std::int64_t delta =
            static_cast<std::int64_t>(bodySize + padding) - static_cast<std::int64_t>(oldBody);
        if (static_cast<std::int64_t>(archiveSize) + delta >
            static_cast<std::int64_t>(kLargestArchive))
            return Refusal("the new archive would be larger than its 32-bit offsets can reach");
        // A map that its own parse reads differently is not worth writing.
        ArchiveLayout moved;
        moved.chunks = layout.chunks;
        moved.map = layout.map;
        for (LaidOutChunk& c : moved.chunks)
            c.offset = MovedOffset(c.offset, changed.offset, delta);
        // Each padding yields other offset values, so the map is rebuilt and parsed again on every
        // try.
        moved.chunks[chunk].size = static_cast<std::uint32_t>(newSize);
        std::vector<std::uint8_t> map = MovedMap(old, changed.offset, delta);
        if (MapParsesAsBefore(map, layout, moved))
            return std::optional<PaddedBody>(
                PaddedBody{padding, delta, std::move(map), std::move(moved)});
    }
    // An ok result holding nothing: no padding in range kept the map's reading. Without mayPad
    // only padding 0 is tried, and nothing is tried when from is above 0.
    return std::optional<PaddedBody>();
}

std::vector<ArchivePiece> PlanRewrite(const CheckedArchive& old, std::size_t chunk,
                                      std::vector<std::uint8_t> header,
                                      std::vector<std::uint8_t> paddedBody, PaddedBody padded) {
    const ArchiveLayout& layout = old.layout;
    const std::uint64_t changed = layout.chunks[chunk].offset;
    std::vector<ArchivePiece> pieces;
    // The file header is copied around its map offset field, which takes the map's moved offset in
    // big-endian order, unlike the map's own fields.
    AddCopy(pieces, 0, kMapOffsetField);
    std::vector<std::uint8_t> mapOffset(4);
    StoreBe32(mapOffset.data(), static_cast<std::uint32_t>(MovedOffset(
                                    layout.chunks[layout.map].offset, changed, padded.delta)));
    AddBytes(pieces, std::move(mapOffset));
    AddCopy(pieces, kMapOffsetField + 4, kFileHeaderSize - kMapOffsetField - 4);
    for (std::size_t i = 0; i < layout.chunks.size(); ++i) {
        const LaidOutChunk& laidOut = layout.chunks[i];
        // Chunks keep their old order. Adjacent copied chunks merge through AddCopy, and header
        // and body are moved into the plan.
        if (i == chunk) {
            StoreBe32(header.data() + kChunkSizeField,
                      static_cast<std::uint32_t>(kChunkHeaderSize + paddedBody.size()));
            AddBytes(pieces, std::move(header));
            AddBytes(pieces, std::move(paddedBody));
        } else if (i == layout.map) {
            AddBytes(pieces, std::move(padded.movedMap));
        } else {
            AddCopy(pieces, laidOut.offset, laidOut.size);
        }
    }
    return pieces;
}

std::vector<ArchivePiece> PlanAddedMap(std::uint64_t archiveSize, std::vector<std::uint8_t> map) {
    std::vector<std::uint8_t> offsetField(4);
    // The map goes at the old end of the file, so its offset is the old size.
    StoreBe32(offsetField.data(), static_cast<std::uint32_t>(archiveSize));
    std::vector<ArchivePiece> pieces;
    AddCopy(pieces, 0, kMapOffsetField);
    AddBytes(pieces, std::move(offsetField));
    AddCopy(pieces, kFileHeaderSize, archiveSize - kFileHeaderSize);
    AddBytes(pieces, std::move(map));
    return pieces;
}

} // namespace tessilor
