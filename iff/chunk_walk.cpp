/*
 * Finds an archive's chunks by walking their headers from the end of the file header, and builds
 * what the scan needs from that walk. WalkArchive records each chunk in file order and, when the
 * file header's map offset lands on an "rsmp" chunk of the walk, MarkListed checks every map entry
 * against those chunks. CatalogFromWalk fills the catalog tables from a finished walk, and
 * BuildResourceMap writes a new map chunk from one. DescribeUnscanned runs its own walk to explain
 * a failed scan. All lookups go through chunkAt, which depends on the chunks staying sorted by
 * offset.
 */
#include "iff/chunk_walk.h"

#include "iff/byte_cursor.h"
#include "iff/chunk_catalog_walks.h"
#include "iff/map_entry_walk.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace tessilor {

namespace {

std::string Decimal(std::uint64_t value) {
    return std::to_string(value);
}

std::string Quoted(const ChunkCode& code) {
    return "\"" + PrintableCode(code) + "\"";
}

// Marks every chunk an entry of the map names, and names each entry that names no chunk of its
// type; an entry cut short by the end of the map ends the marks.
void MarkListed(ArchiveFile& file, const WalkedChunk& map, ChunkWalk& walk) {
    // The buffer holds the whole chunk, header included, so MapEntryWalk sees the same bytes the
    // map chunk holds in the file.
    std::vector<std::uint8_t> bytes(map.size);
    if (!file.read(map.offset, bytes.size(), bytes.data()))
        return; // the walk has checked that the chunk lies inside the file
    MapEntryWalk entries(bytes);
    while (const auto entry = entries.next()) {
        // An entry counts only when a walked chunk starts at exactly its offset and has its type;
        // an offset in the middle of a chunk finds nothing.
        WalkedChunk* named = walk.chunkAt(entry->offset);
        if (named != nullptr && named->code == entry->code) {
            named->listed = true;
            continue;
        }
        std::string holds;
        if (named != nullptr)
            holds = Quoted(named->code) + " " + Decimal(named->id);
        else if (entry->offset >= file.size())
            holds = "nothing: it lies past the end of the file";
        else
            holds = "no chunk's start";
        walk.mapProblems.push_back("the map lists " + Quoted(entry->code) + " " +
                                   Decimal(entry->id) + " at " + Decimal(entry->offset) +
                                   ", which holds " + holds);
    }
    // After the loop, cut() reports an entry the map's bytes ended inside, so a damaged tail is
    // named, not dropped unseen.
    if (const auto& cut = entries.cut())
        walk.mapProblems.push_back("the map ends inside entry " + Decimal(cut->index) + " of its " +
                                   Quoted(cut->code) + " list");
}

// The name a map entry gives a chunk: its label, cut where the type's map walk would end it.
std::string MapName(const WalkedChunk& chunk) {
    // These types' map walks never keep a name. With an empty name the entry is offset, ID, flags,
    // NUL and pad, ten bytes, which is what Fixed10 assumes and where the Ttas walk finds its pad
    // at p + 9.
    for (const ChunkCode fixed : {ChunkCode("PALT"), ChunkCode("CTSS"), ChunkCode("TTAs")}) {
        if (chunk.code == fixed)
            return {};
    }
    if (chunk.code == ChunkCode("BMP_"))
        return chunk.label.substr(0, chunk.label.find(static_cast<char>(kBitmapNameEnd)));
    return chunk.label;
}

} // namespace

// The binary search is correct only because WalkArchive appends chunks with strictly increasing
// offsets.
const WalkedChunk* ChunkWalk::chunkAt(std::uint64_t offset) const {
    const auto found = std::lower_bound(
        chunks.begin(), chunks.end(), offset,
        [](const WalkedChunk& chunk, std::uint64_t value) { return chunk.offset < value; });
    return found != chunks.end() && found->offset == offset ? &*found : nullptr;
}

WalkedChunk* ChunkWalk::chunkAt(std::uint64_t offset) {
    return const_cast<WalkedChunk*>(std::as_const(*this).chunkAt(offset));
}

std::string PrintableCode(const ChunkCode& code) {
    std::string text = code.text();
    for (char& c : text) {
        // The two bounds together catch bytes 128 to 255 whether char is signed, where they fall
        // below 32, or unsigned, where they rise above 126.
        if (c < 32 || c > 126)
            c = '?';
    }
    return text;
}

ScanMessage DescribeUnscanned(ArchiveFile& file, ScanOutcome outcome) {
    const std::uint64_t size = file.size();
    const ScanMessage own = MessageFor(outcome).value_or(ScanMessage{});
    // An empty file gets the outcome's own text with ": the file is empty." added; a non-empty
    // non-archive gets that text unchanged.
    if (outcome == ScanOutcome::NotAnArchive)
        return size == 0 ? ScanMessage{own.text + ": the file is empty.", own.title} : own;
    const auto cutShort = [&](std::uint64_t whole, const std::string& why) {
        return ScanMessage{"The archive is cut short at byte " + Decimal(size) + " of the " +
                               Decimal(whole) + " its header " + why,
                           "Cut Short"};
    };
    if (size < kFileHeaderSize)
        return cutShort(kFileHeaderSize, "takes.");
    const std::uint64_t map = file.u32be(kMapOffsetField).value_or(0);
    // A map offset of 0 is skipped. Otherwise the map's header must fit: with size 1000 and map
    // 950, 950 + 76 = 1026 > 1000, and the message reads "cut short at byte 1000 of the 1026". The
    // 32-bit offset cannot overflow in 64 bits.
    if (map != 0 && map + kChunkHeaderSize > size)
        return cutShort(map + kChunkHeaderSize,
                        "gives: its resource map would begin at byte " + Decimal(map) + ".");
    // The message claims a walk failure only when the chunks fail to tile the file; a walk that
    // tiles falls through to the outcome's own message.
    const ChunkWalk walk = WalkArchive(file);
    if (!walk.tiles)
        return ScanMessage{"The archive has no resource map, and its chunks do not run back to "
                           "back to its end: " +
                               walk.stop + ".",
                           own.title};
    return own;
}

ChunkWalk WalkArchive(ArchiveFile& file, WalkDetail detail) {
    ChunkWalk walk;
    const std::uint64_t size = file.size();
    if (size < kFileHeaderSize) {
        walk.stop = "the file is shorter than its 64-byte header";
        return walk;
    }
    char magic[8];
    if (!file.read(0, sizeof magic, reinterpret_cast<std::uint8_t*>(magic)) ||
        std::memcmp(magic, "IFF FILE", sizeof magic) != 0) {
        walk.stop = "the file does not begin with \"IFF FILE\"";
        return walk;
    }
    // Each pass moves p forward by at least the 76-byte header, because smaller sizes stop the
    // walk, so the loop always ends.
    for (std::uint64_t p = kFileHeaderSize; p < size;) {
        const std::uint64_t left = size - p;
        std::uint8_t header[kChunkHeaderSize];
        if (left < kChunkHeaderSize || !file.read(p, sizeof header, header)) {
            walk.stop =
                "the chunk at offset " + Decimal(p) + " is cut short by the end of the file";
            return walk;
        }
        // The header's numbers are big-endian; all 76 bytes are there.
        const ByteCursor fields(header, ByteOrder::Big);
        const std::uint32_t chunkSize = fields.u32(kChunkSizeField).value_or(0);
        // A size below the header length is rejected. A size of 0 would otherwise leave p in place
        // and repeat forever.
        if (chunkSize < kChunkHeaderSize) {
            walk.stop = "the chunk at offset " + Decimal(p) + " gives its size as " +
                        Decimal(chunkSize) + ", less than its 76-byte header";
            return walk;
        }
        // Checking against the bytes left, rather than computing p + chunkSize, cannot overflow. A
        // chunk may end exactly at the end of the file.
        if (chunkSize > left) {
            walk.stop = "the chunk at offset " + Decimal(p) + " gives its size as " +
                        Decimal(chunkSize) + ", more than the " + Decimal(left) +
                        " bytes left in the file";
            return walk;
        }
        WalkedChunk& chunk = walk.chunks.emplace_back();
        chunk.offset = p;
        chunk.code = ChunkCode(header[0], header[1], header[2], header[3]);
        chunk.size = chunkSize;
        if (detail == WalkDetail::Everything) {
            // The fields are read in big-endian. The label stops at its first NUL or after 64
            // bytes, whichever comes first.
            chunk.id = fields.u16(kChunkIdField).value_or(0);
            chunk.flags = fields.u16(kChunkIdField + 2).value_or(0);
            const auto* label = &header[kChunkLabel];
            chunk.label.assign(reinterpret_cast<const char*>(label),
                               strnlen(reinterpret_cast<const char*>(label), 64));
        }
        p += chunkSize;
    }
    walk.tiles = true;
    // A Layout walk returns before the map is looked at, so no chunk is marked listed and no map
    // problems are gathered.
    if (detail == WalkDetail::Layout)
        return walk;

    if (const auto mapOffset = file.u32be(kMapOffsetField)) {
        const WalkedChunk* map = walk.chunkAt(*mapOffset);
        if (map != nullptr && map->code == ChunkCode("rsmp")) {
            walk.map = map->offset;
            const WalkedChunk mapChunk = *map; // the marks change the walk's chunks
            MarkListed(file, mapChunk, walk);
        }
    }
    return walk;
}

void CatalogFromWalk(const ChunkWalk& walk, ArchiveFile& file, ChunkCatalog& catalog) {
    // Resetting the catalog first means tables left over from an earlier scan never mix with this
    // walk's entries.
    catalog = ChunkCatalog{};
    for (const KnownChunkType& known : kKnownChunkTypes) {
        ChunkTable* table = catalog.table(known.type);
        const TableRule* rule = RuleFor(known.type);
        if (table == nullptr || rule == nullptr)
            continue;
        for (const WalkedChunk& chunk : walk.chunks) {
            if (!(chunk.code == known.code))
                continue;
            table->listed = true;
            // A 256th chunk of a type sets truncated and ends that type's loop. The first 255, in
            // file order, are kept.
            if (table->entries.size() == 255) {
                table->truncated = true;
                break;
            }
            ChunkEntry entry;
            entry.offset = static_cast<std::uint32_t>(chunk.offset);
            // With a signed rule, an ID of 0xFFFF becomes -1, matching what WalkEntries gives for
            // the same type.
            entry.id = rule->signedId ? std::int32_t{static_cast<std::int16_t>(chunk.id)}
                                      : std::int32_t{chunk.id};
            if (rule->keepsName)
                entry.name = MapName(chunk);
            table->entries.push_back(std::move(entry));
        }
        table->count = static_cast<int>(table->entries.size());
    }
    // This runs after the OBJD table is filled, because it reads each object's label and catalog
    // ID at the offsets stored there.
    ReadObjectValues(file, catalog.objd);
}

std::optional<std::vector<std::uint8_t>> BuildResourceMap(const ChunkWalk& walk, std::string* why) {
    // The types in the order they first occur, each with its chunks in file order.
    std::vector<ChunkCode> order;
    // The std::map only groups chunks by type; its key order is alphabetical, so the first-seen
    // order of types comes from `order`.
    std::map<std::string, std::vector<const WalkedChunk*>> byType;
    for (const WalkedChunk& chunk : walk.chunks) {
        if (chunk.code == ChunkCode("rsmp"))
            continue;
        auto& chunks = byType[chunk.code.text()];
        if (chunks.empty())
            order.push_back(chunk.code);
        chunks.push_back(&chunk);
    }
    // The header bytes stay zero except the "rsmp" code, written now, and the size, stored once
    // the body is complete.
    std::vector<std::uint8_t> map(kFirstTypeRecord, 0);
    const char rsmp[] = "rsmp";
    std::copy(rsmp, rsmp + 4, map.begin());
    for (const ChunkCode& code : order) {
        const auto& chunks = byType[code.text()];
        if (chunks.size() > 255) {
            if (why != nullptr)
                *why = "it holds " + Decimal(chunks.size()) + " " + Quoted(code) +
                       " chunks, and a resource map lists at most 255 of a type";
            return std::nullopt;
        }
        // Type codes are stored reversed, so "OBJD" is written as the bytes "DJBO".
        const ChunkCode reversed = code.reversed();
        for (int i = 0; i < 4; ++i)
            map.push_back(reversed.at(i));
        // The count takes four little-endian bytes, and entries begin right after it, where
        // WalkEntries starts at listPosition + 4.
        AppendLe32(map, static_cast<std::uint32_t>(chunks.size()));
        for (const WalkedChunk* chunk : chunks) {
            AppendLe32(map, static_cast<std::uint32_t>(chunk->offset));
            AppendLe16(map, chunk->id);
            AppendLe16(map, chunk->flags);
            // Each entry takes 8 + name length + 2 bytes. A type with empty names therefore gets
            // 10-byte entries.
            const std::string name = MapName(*chunk);
            map.insert(map.end(), name.begin(), name.end());
            map.push_back(0);
            map.push_back(kMapPad);
        }
    }
    // The stored size counts the header, since `map` began with the header's bytes.
    StoreBe32(map.data() + kChunkSizeField, static_cast<std::uint32_t>(map.size()));
    return map;
}

} // namespace tessilor
