// The chunk catalog's tables, the per-type entry walks and the object rows.

#include "iff/chunk_catalog_walks.h"

#include <string>

namespace tessilor {

namespace {

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kPad = 0xA3;
constexpr std::uint8_t kBitmapNameEnd = 0x10;

std::int32_t IdFrom(std::uint16_t word, bool signedId) {
    return signedId ? std::int32_t{static_cast<std::int16_t>(word)} : std::int32_t{word};
}

// Offset and ID of the entry at `at`; nothing when they reach past the end of the file.
std::optional<ChunkEntry> ReadOffsetAndId(ArchiveFile& file, std::uint64_t at, bool signedId) {
    const auto offset = file.u32le(at);
    const auto id = file.u16le(at + 4);
    if (!offset || !id)
        return std::nullopt;
    ChunkEntry entry;
    entry.offset = *offset;
    entry.id = IdFrom(*id, signedId);
    return entry;
}

// Reads name bytes from `at` until one of the two end bytes has been read; returns the position
// after the end byte, or nothing when the file ends first.
std::optional<std::uint64_t> ReadName(ArchiveFile& file, std::uint64_t at, std::uint8_t end,
                                      std::uint8_t otherEnd, std::string& name) {
    for (;; ++at) {
        const auto byte = file.byteAt(at);
        if (!byte)
            return std::nullopt;
        if (*byte == end || *byte == otherEnd)
            return at + 1;
        name.push_back(static_cast<char>(*byte));
    }
}

// One pad byte 0xA3 after a name is skipped when present.
std::uint64_t SkipPad(ArchiveFile& file, std::uint64_t at) {
    const auto byte = file.byteAt(at);
    return byte && *byte == kPad ? at + 1 : at;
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
    case ChunkType::OBJD: return &objd;
    case ChunkType::PALT: return &palt;
    case ChunkType::CTSS: return &ctss;
    case ChunkType::STRs: return &strs;
    case ChunkType::TTAs: return &ttas;
    case ChunkType::DGRP: return &dgrp;
    case ChunkType::BHAV: return &bhav;
    case ChunkType::BMP_: return &bmp;
    default: return nullptr;
    }
}

const ChunkTable* ChunkCatalog::table(ChunkType type) const {
    return const_cast<ChunkCatalog*>(this)->table(type);
}

void WalkEntries(ArchiveFile& file, const TableRule& rule, std::uint64_t listPosition,
                 int declaredCount, ChunkTable& table) {
    std::uint64_t at = listPosition + 4; // the first entry follows the 4-byte count field
    for (int k = 0; k < declaredCount; ++k) {
        std::optional<ChunkEntry> entry;
        switch (rule.walk) {
        case EntryWalk::General: {
            // offset, ID, two flag bytes, a name ended by NUL, perhaps one pad byte
            entry = ReadOffsetAndId(file, at, rule.signedId);
            std::string name;
            const auto afterName = ReadName(file, at + 8, kNul, kNul, name);
            if (!entry || !afterName) {
                entry.reset();
                break;
            }
            if (rule.keepsName)
                entry->name = std::move(name);
            at = SkipPad(file, *afterName);
            break;
        }
        case EntryWalk::Fixed10:
            // Every entry is taken to be 10 bytes long: right when its name is empty.
            entry = ReadOffsetAndId(file, listPosition + 4 + 10 * static_cast<std::uint64_t>(k),
                                    rule.signedId);
            break;
        case EntryWalk::Bitmap: {
            // A bitmap's name ends at a NUL or at a 0x10 byte, whichever comes first.
            entry = ReadOffsetAndId(file, at, rule.signedId);
            std::string name;
            const auto afterName = ReadName(file, at + 8, kNul, kBitmapNameEnd, name);
            if (!entry || !afterName) {
                entry.reset();
                break;
            }
            entry->name = std::move(name);
            at = SkipPad(file, *afterName);
            break;
        }
        case EntryWalk::Ttas: {
            // The entry is complete once the byte at p + 9 is the pad 0xA3; until then the walk
            // moves on 8 bytes at a time, re-reading offset and ID from the name bytes.
            std::uint64_t p = at;
            for (;;) {
                entry = ReadOffsetAndId(file, p, rule.signedId);
                const auto nine = file.byteAt(p + 9);
                if (!entry || !nine) {
                    entry.reset();
                    break;
                }
                if (*nine == kPad)
                    break;
                p += 8;
            }
            at = p + 10;
            break;
        }
        }
        if (!entry) {
            table.truncated = true;
            return;
        }
        table.entries.push_back(std::move(*entry));
        table.count = static_cast<int>(table.entries.size());
    }
}

void ReadObjectValues(ArchiveFile& file, ChunkTable& objects) {
    constexpr std::uint64_t kLabel = 12;
    constexpr std::uint64_t kCatalogId = kChunkHeaderSize + 82;
    for (ChunkEntry& object : objects.entries) {
        object.catalogId = file.i16le(std::uint64_t{object.offset} + kCatalogId);
        // The label runs on into the chunk data when its 64 bytes hold no NUL.
        object.objectName = file.textUntilNul(std::uint64_t{object.offset} + kLabel);
    }
}

std::vector<ObjectRow> MatchObjectRows(const ChunkCatalog& catalog) {
    std::vector<ObjectRow> rows;
    rows.reserve(catalog.objd.entries.size());
    for (const ChunkEntry& object : catalog.objd.entries) {
        ObjectRow row;
        row.text = object.objectName + "  " + std::to_string(object.id);
        if (object.catalogId) {
            // Both loops run to the end: the last matching entry wins.
            for (int j = 0; j < catalog.ctss.count; ++j) {
                if (catalog.ctss.entries[j].id == *object.catalogId)
                    row.ctssIndex = j;
            }
            for (int j = 0; j < catalog.bmp.count; ++j) {
                if (catalog.bmp.entries[j].id == *object.catalogId)
                    row.bmpIndex = j;
            }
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
