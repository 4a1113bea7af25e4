// The chunk catalog's tables, the per-type entry walks and the object rows.

#include "iff/chunk_catalog_walks.h"

#include "iff/byte_cursor.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace tessilor {

namespace {

constexpr std::uint8_t kNul = 0x00;
// The most room a name kept from an earlier scan may hold on to.
constexpr std::size_t kKeptTextRoom = 1024;

std::int32_t IdFrom(std::uint16_t word, bool signedId) {
    return signedId ? std::int32_t{static_cast<std::int16_t>(word)} : std::int32_t{word};
}

struct OffsetAndId {
    std::uint32_t offset;
    std::int32_t id;
};

// Offset and ID of the entry at `at`; false when they reach past the end of the file.
bool ReadOffsetAndId(ArchiveFile& file, std::uint64_t at, bool signedId, OffsetAndId& head) {
    std::uint8_t b[6];
    if (!file.read(at, sizeof b, b))
        return false;
    // The six bytes are all there: both reads find their bytes.
    const ByteCursor fields(b);
    head.offset = fields.u32le(0).value_or(0);
    head.id = IdFrom(fields.u16le(4).value_or(0), signedId);
    return true;
}

// Reads name bytes from `at` until one of the two end bytes has been read and sets `next` to the
// position after it; false when the file ends first. The name is kept only when asked for, and
// at most ArchiveFile::kTextLimit bytes of it.
bool ReadName(ArchiveFile& file, std::uint64_t at, std::uint8_t end, std::uint8_t otherEnd,
              std::string* name, std::uint64_t& next) {
    // The name is copied while the end is looked for: a name longer than the window makes the
    // search read on, and the window move, before the end is found.
    const auto stop = file.copyText(at, {end, otherEnd}, name);
    if (!stop)
        return false;
    next = *stop + 1;
    return true;
}

// One pad byte 0xA3 after a name is skipped when present.
std::uint64_t SkipPad(ArchiveFile& file, std::uint64_t at) {
    const auto byte = file.byteAt(at);
    return byte && *byte == kMapPad ? at + 1 : at;
}

} // namespace

const TableRule* RuleFor(ChunkType type) {
    static constexpr TableRule kRules[] = {
        {ChunkType::OBJD, EntryWalk::General, true, false},
        {ChunkType::PALT, EntryWalk::Fixed10, false, false},
        {ChunkType::CTSS, EntryWalk::Fixed10, true, false},
        {ChunkType::STRs, EntryWalk::General, false, true},
        {ChunkType::TTAs, EntryWalk::Ttas, true, false},
        {ChunkType::DGRP, EntryWalk::General, true, true},
        {ChunkType::BHAV, EntryWalk::General, true, true},
        {ChunkType::BMP_, EntryWalk::Bitmap, true, true},
    };
    for (const TableRule& rule : kRules) {
        if (rule.type == type)
            return &rule;
    }
    return nullptr;
}

ChunkTable* ChunkCatalog::table(ChunkType type) {
    switch (type) {
    case ChunkType::OBJD:
        return &objd;
    case ChunkType::PALT:
        return &palt;
    case ChunkType::CTSS:
        return &ctss;
    case ChunkType::STRs:
        return &strs;
    case ChunkType::TTAs:
        return &ttas;
    case ChunkType::DGRP:
        return &dgrp;
    case ChunkType::BHAV:
        return &bhav;
    case ChunkType::BMP_:
        return &bmp;
    default:
        return nullptr;
    }
}

const ChunkTable* ChunkCatalog::table(ChunkType type) const {
    return const_cast<ChunkCatalog*>(this)->table(type);
}

void WalkEntries(ArchiveFile& file, const TableRule& rule, std::uint64_t listPosition,
                 int declaredCount, ChunkTable& table) {
    std::uint64_t at = listPosition + 4; // the first entry follows the 4-byte count field
    table.count = 0;
    table.entries.reserve(static_cast<std::size_t>(declaredCount));
    for (int k = 0; k < declaredCount; ++k) {
        // Entry k is written over whatever the table held at k before; the scan drops what lies
        // past the count once the walks are done.
        const auto slot = static_cast<std::size_t>(k);
        ChunkEntry& entry =
            slot < table.entries.size() ? table.entries[slot] : table.entries.emplace_back();
        for (std::string* text : {&entry.name, &entry.objectName}) {
            // Room taken by an outsized text of a hostile archive is given back.
            if (text->capacity() > kKeptTextRoom)
                std::string().swap(*text);
            text->clear();
        }
        entry.catalogId.reset();
        std::string& name = entry.name;
        OffsetAndId head{};
        bool complete = false;
        switch (rule.walk) {
        case EntryWalk::General: {
            // offset, ID, two flag bytes, a name ended by NUL, perhaps one pad byte
            std::uint64_t afterName = 0;
            if (ReadOffsetAndId(file, at, rule.signedId, head) &&
                ReadName(file, at + 8, kNul, kNul, rule.keepsName ? &name : nullptr, afterName)) {
                complete = true;
                at = SkipPad(file, afterName);
            }
            break;
        }
        case EntryWalk::Fixed10:
            // Every entry is taken to be 10 bytes long: right when its name is empty.
            complete = ReadOffsetAndId(file, listPosition + 4 + 10 * static_cast<std::uint64_t>(k),
                                       rule.signedId, head);
            break;
        case EntryWalk::Bitmap: {
            // A bitmap's name ends at a NUL or at a 0x10 byte, whichever comes first.
            std::uint64_t afterName = 0;
            if (ReadOffsetAndId(file, at, rule.signedId, head) &&
                ReadName(file, at + 8, kNul, kBitmapNameEnd, &name, afterName)) {
                complete = true;
                at = SkipPad(file, afterName);
            }
            break;
        }
        case EntryWalk::Ttas: {
            // The entry is complete once the byte at p + 9 is the pad 0xA3; until then the walk
            // moves on 8 bytes at a time, re-reading offset and ID from the name bytes.
            std::uint64_t p = at;
            for (;;) {
                const auto nine = file.byteAt(p + 9);
                if (!ReadOffsetAndId(file, p, rule.signedId, head) || !nine)
                    break;
                if (*nine == kMapPad) {
                    complete = true;
                    break;
                }
                p += 8;
            }
            at = p + 10;
            break;
        }
        }
        if (!complete) {
            table.truncated = true;
            return;
        }
        entry.offset = head.offset;
        entry.id = head.id;
        table.count = k + 1;
    }
}

void ReadObjectValues(ArchiveFile& file, ChunkTable& objects) {
    for (ChunkEntry& object : objects.entries) {
        // The label runs on into the chunk data when its 64 bytes hold no NUL.
        file.textUntilNul(std::uint64_t{object.offset} + kChunkLabel, object.objectName);
        object.catalogId = file.i16le(std::uint64_t{object.offset} + kObjectCatalogId);
    }
}

namespace {

// The index of the last entry with each ID of a table, found in one step per lookup: an open
// hash table with room for twice the most entries a table holds.
class LastIndexById {
  public:
    explicit LastIndexById(const ChunkTable& table) {
        slots_.fill({0, -1});
        for (int j = 0; j < table.count; ++j) {
            const std::int32_t id = table.entries[static_cast<std::size_t>(j)].id;
            Slot* slot = &slots_[home(id)];
            while (slot->index >= 0 && slot->id != id)
                slot = &slots_[(static_cast<std::size_t>(slot - slots_.data()) + 1) % kSlots];
            *slot = {id, j}; // a later entry with the same ID takes the slot: the last one wins
        }
    }
    int find(std::int32_t id) const {
        for (std::size_t s = home(id);; s = (s + 1) % kSlots) {
            if (slots_[s].index < 0 || slots_[s].id == id)
                return slots_[s].index;
        }
    }

  private:
    static constexpr std::size_t kSlots = 512;
    static_assert(kSlots > 2 * 255, "a table lists at most 255 entries");
    static std::size_t home(std::int32_t id) {
        return (static_cast<std::uint32_t>(id) * 0x9E3779B1u >> 23) % kSlots;
    }
    struct Slot {
        std::int32_t id;
        int index; // -1 for a free slot
    };
    std::array<Slot, kSlots> slots_;
};

} // namespace

std::vector<ObjectRow> MatchObjectRows(const ChunkCatalog& catalog) {
    // When several entries have the object's catalog ID, the last one wins.
    const LastIndexById descriptions(catalog.ctss);
    const LastIndexById thumbnails(catalog.bmp);
    std::vector<ObjectRow> rows;
    rows.reserve(catalog.objd.entries.size());
    for (const ChunkEntry& object : catalog.objd.entries) {
        ObjectRow row;
        char id[16];
        const auto idEnd = std::to_chars(id, id + sizeof id, object.id).ptr;
        row.text.reserve(object.objectName.size() + 2 + static_cast<std::size_t>(idEnd - id));
        row.text.append(object.objectName).append("  ").append(id, idEnd);
        if (object.catalogId) {
            row.ctssIndex = descriptions.find(*object.catalogId);
            row.bmpIndex = thumbnails.find(*object.catalogId);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<int> ThumbnailPosition(int bmpIndex, int imageCount) {
    if (bmpIndex < 0)
        return std::nullopt;
    const int shifted = bmpIndex + 3;
    return shifted > imageCount - 1 ? bmpIndex + 1 : shifted;
}

} // namespace tessilor
