/*
 * Checks that an archive has the back-to-back layout a rewrite relies on, and records where its
 * file offsets are stored. CheckLayoutOfWalk turns a chunk walk into the chunk list, finds the map
 * chunk through the header's map offset, reads the map whole, and has ParseMapOffsets tie each map
 * entry's offset field to a chunk. CheckArchive first rescans the file and compares the result
 * with the catalog shown to the user, so a file another program changed is reported as changed
 * before its layout is judged. PassingLayoutCheck checks bytes streamed to the disk in arbitrary
 * pieces and gives its verdict after the last one.
 */
#include "iff/archive_layout.h"

#include "iff/byte_cursor.h"
#include "iff/map_entry_walk.h"

#include <algorithm>
#include <cstring>

namespace tessilor {

namespace {

// The walk from offset 64: every chunk's full size counts its header, lies within the bytes left,
// and the last chunk ends at the end of the file.
Result<std::vector<LaidOutChunk>> WalkChunks(const ChunkWalk& walk) {
    // A walk that does not tile the file carries its stop reason, which becomes the refusal
    // sentence as it stands.
    if (!walk.tiles)
        return Refusal(walk.stop);
    std::vector<LaidOutChunk> chunks;
    chunks.reserve(walk.chunks.size());
    for (const WalkedChunk& chunk : walk.chunks)
        chunks.push_back({chunk.offset, chunk.size, chunk.code});
    return chunks;
}

} // namespace

Failure Refusal(std::string sentence) {
    return Failure{ArchiveError::NotRewritable, std::move(sentence)};
}

// The binary search relies on `chunks` rising in offset, as the walk gives them; an offset that
// falls inside a chunk rather than at its start finds nothing.
std::optional<std::size_t> ArchiveLayout::chunkAt(std::uint64_t offset) const {
    const auto found = std::lower_bound(
        chunks.begin(), chunks.end(), offset,
        [](const LaidOutChunk& chunk, std::uint64_t value) { return chunk.offset < value; });
    if (found == chunks.end() || found->offset != offset)
        return std::nullopt;
    return static_cast<std::size_t>(found - chunks.begin());
}

bool SameCatalog(const ChunkCatalog& fresh, const ChunkCatalog& shown, ArchiveFile& file) {
    for (const KnownChunkType& known : kKnownChunkTypes) {
        const ChunkTable* a = fresh.table(known.type);
        const ChunkTable* b = shown.table(known.type);
        // Only types that have a table in the fresh scan are compared.
        if (a == nullptr)
            continue;
        if (a->listed != b->listed || a->count != b->count)
            return false;
        for (int i = 0; i < a->count; ++i) {
            const ChunkEntry& x = *a->entry(i);
            const ChunkEntry& y = *b->entry(i);
            if (x.offset != y.offset || x.name != y.name)
                return false;
            // IDs compare as 16-bit values. When they differ, the shown ID still matches if it
            // equals the big-endian word at kChunkIdField in the chunk's own header; a word that
            // cannot be read matches nothing.
            const auto shownId = static_cast<std::uint16_t>(y.id);
            if (static_cast<std::uint16_t>(x.id) != shownId &&
                file.u16be(std::uint64_t{x.offset} + kChunkIdField) != shownId)
                return false;
        }
    }
    return true;
}

Status ParseMapOffsets(std::span<const std::uint8_t> map, std::uint64_t mapOffset,
                       ArchiveLayout& layout) {
    // Type records begin at kFirstTypeRecord, so a shorter map cannot hold even the first one.
    if (map.size() < kFirstTypeRecord)
        return Refusal(
            "the resource map is shorter than the 96 bytes before its first type record");
    MapEntryWalk entries(map);
    // The index of the chunk the previous entry named; it starts at 0, so the first entry tries
    // chunk 1 before searching.
    std::size_t last = 0;
    while (const auto entry = entries.next()) {
        // A type's entries mostly name its chunks in file order: the chunk after the last one
        // named is tried before the search.
        const std::vector<LaidOutChunk>& chunks = layout.chunks;
        // With entries in file order this skips the search: entries naming chunks 5, 6 and 7 find
        // 6 and 7 as last + 1.
        const auto chunk = last + 1 < chunks.size() && chunks[last + 1].offset == entry->offset
                               ? std::optional<std::size_t>(last + 1)
                               : layout.chunkAt(entry->offset);
        if (chunk)
            last = *chunk;
        // The entry must land on a chunk's first byte, and that chunk must be of the entry's type;
        // the first entry that fails refuses the whole map.
        if (!chunk || !(layout.chunks[*chunk].code == entry->code)) {
            const std::string type = "\"" + PrintableCode(entry->code) + "\"";
            return Refusal("entry " + std::to_string(entry->index) + " of the resource map's " +
                           type + " list names offset " + std::to_string(entry->offset) +
                           ", where no " + type + " chunk begins");
        }
        // The entry's field offset is counted from the map's start; adding mapOffset makes it the
        // file offset that a rewrite overwrites.
        layout.offsetFields.push_back({mapOffset + entry->offsetField, *chunk});
    }
    // Even after every whole entry has matched, an entry cut off by the end of the map refuses the
    // archive.
    if (const auto& cut = entries.cut())
        return Refusal("the resource map ends inside entry " + std::to_string(cut->index) +
                       " of its \"" + PrintableCode(cut->code) + "\" list");
    return Success();
}

Result<CheckedArchive> CheckLayoutOfWalk(ArchiveFile& file, const ChunkWalk& walk) {
    CheckedArchive checked;
    auto chunks = WalkChunks(walk);
    if (!chunks)
        return chunks.failure();
    checked.layout.chunks = std::move(chunks.value());
    // A file too short to hold the field gives no offset, which is refused like an offset that is
    // not a chunk start or names a chunk other than "rsmp".
    const auto mapOffset = file.u32be(kMapOffsetField);
    const auto map = mapOffset ? checked.layout.chunkAt(*mapOffset) : std::nullopt;
    if (!map || !(checked.layout.chunks[*map].code == ChunkCode("rsmp")))
        return Refusal("the resource map's offset in the file header is not the offset of a chunk");
    checked.layout.map = *map;
    const LaidOutChunk& mapChunk = checked.layout.chunks[*map];
    checked.map.resize(mapChunk.size);
    // The map is read whole, header included. A failed read counts as a file that cannot be opened
    // rather than as a refusal of the layout.
    if (!file.read(mapChunk.offset, checked.map.size(), checked.map.data()))
        return Failure{ArchiveError::CannotOpen, "the file could not be read to its end"};
    if (auto parsed = ParseMapOffsets(checked.map, mapChunk.offset, checked.layout); !parsed)
        return parsed.failure();
    return checked;
}

Result<CheckedArchive> CheckArchive(ArchiveFile& file, const ChunkCatalog& shown) {
    // A file whose scan no longer gives the catalog the user's edit was made on has been changed
    // by another program since it was read.
    ChunkCatalog fresh;
    // Any outcome other than a full scan with a map means the file no longer is what the user
    // edited.
    if (ScanArchive(file, fresh) != ScanOutcome::Scanned)
        return Failure{ArchiveError::ArchiveChanged,
                       "it no longer scans as an archive with a resource map"};
    if (!SameCatalog(fresh, shown, file))
        return Failure{ArchiveError::ArchiveChanged, "its chunks are no longer those it had"};
    // The layout comes from a walk made after the scan. The fresh catalog is attached only when
    // the layout passes.
    auto checked = CheckLayoutOfWalk(file, WalkArchive(file, WalkDetail::Layout));
    if (checked)
        checked->catalog = std::move(fresh);
    return checked;
}

Result<ArchiveLayout> CheckArchiveLayout(ArchiveFile& file, const ChunkCatalog& shown) {
    auto checked = CheckArchive(file, shown);
    if (!checked)
        return checked.failure();
    return std::move(checked->layout);
}

Result<ArchiveLayout> ReadArchiveLayout(ArchiveFile& file) {
    auto checked = CheckLayoutOfWalk(file, WalkArchive(file, WalkDetail::Layout));
    if (!checked)
        return checked.failure();
    return std::move(checked->layout);
}

// Copies the overlap of [from, from + n) with the piece [at_, at_ + size). For example, from 60
// with n 4 and a 3-byte piece at 58: low 60, high 61, so bytes[2] goes to into[0] and later pieces
// fill the rest.
void PassingLayoutCheck::collect(std::span<const std::uint8_t> bytes, std::uint64_t from,
                                 std::size_t n, std::uint8_t* into) const {
    const std::uint64_t low = std::max(from, at_);
    const std::uint64_t high = std::min<std::uint64_t>(from + n, at_ + bytes.size());
    if (low < high)
        std::memcpy(into + (low - from), bytes.data() + (low - at_),
                    static_cast<std::size_t>(high - low));
}

void PassingLayoutCheck::take(std::span<const std::uint8_t> bytes) {
    const std::uint64_t end = at_ + bytes.size();
    // Every piece is offered to both fields; only the pieces that overlap bytes 0-7 and the map
    // offset field write anything.
    collect(bytes, 0, signature_.size(), signature_.data());
    collect(bytes, kMapOffsetField, mapOffset_.size(), mapOffset_.data());
    const std::vector<LaidOutChunk>& chunks = planned_.chunks;
    // Each chunk whose header starts inside this piece is checked. The loop stops at the first
    // mismatch, and later pieces are then only counted.
    while (!mismatch_ && next_ < chunks.size() && chunks[next_].offset < end) {
        const LaidOutChunk& chunk = chunks[next_];
        collect(bytes, chunk.offset, header_.size(), header_.data());
        // next_ is not advanced, so the next piece completes header_ from where this one stopped.
        if (chunk.offset + header_.size() > end)
            break; // the rest of its header comes with the next bytes
        const ByteCursor fields(header_, ByteOrder::Big);
        // The size is read big-endian from bytes 4-7 of the header.
        if (!(ChunkCode(header_[0], header_[1], header_[2], header_[3]) == chunk.code) ||
            fields.u32(kChunkSizeField).value_or(0) != chunk.size)
            mismatch_ = "the chunk at offset " + std::to_string(chunk.offset) +
                        " does not hold the type and size planned for it";
        ++next_;
    }
    // at_ counts every byte passed, so mismatch() can compare it with the planned end.
    at_ = end;
}

std::optional<std::string> PassingLayoutCheck::mismatch() const {
    if (mismatch_)
        return mismatch_;
    const std::vector<LaidOutChunk>& chunks = planned_.chunks;
    if (std::memcmp(signature_.data(), "IFF FILE", signature_.size()) != 0)
        return "it would not begin with \"IFF FILE\"";
    // For example, chunks of 100 and 20 bytes must sit at 64 and 164, with an end of 184, which
    // at_ must equal once next_ has passed both.
    std::uint64_t end = kFileHeaderSize;
    for (const LaidOutChunk& chunk : chunks) {
        if (chunk.offset != end || chunk.size < kChunkHeaderSize)
            return "its chunks would not run back to back from offset " + std::to_string(end);
        end += chunk.size;
    }
    if (next_ != chunks.size() || at_ != end)
        return "it would end at byte " + std::to_string(at_) + ", not at the end of its last chunk";
    // The planned map index must be in range and must name an "rsmp" chunk, and the header's
    // big-endian map offset must equal that chunk's offset.
    if (planned_.map >= chunks.size() || !(chunks[planned_.map].code == ChunkCode("rsmp")) ||
        ByteCursor(mapOffset_, ByteOrder::Big).u32(0) != chunks[planned_.map].offset)
        return "the resource map's offset in the file header would not be the offset of its map";
    return std::nullopt;
}

} // namespace tessilor
