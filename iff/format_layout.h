#pragma once
// Where the archive format keeps what Tessilor reads and writes: the file header, the chunk
// header, the resource map's markers, the object record, and the bytes that end a text list.
// Offsets of a chunk's fields count from the chunk's offset, its 76-byte header included.

#include <cstdint>

namespace tessilor {

// The file header: 64 bytes, the map chunk's big-endian offset in its last four.
inline constexpr std::uint64_t kFileHeaderSize = 64;
inline constexpr std::uint64_t kMapOffsetField = 60;

// The chunk header: the type code, the big-endian size (counting the header), the big-endian ID,
// two flag bytes, then the 64-byte label.
inline constexpr std::uint64_t kChunkHeaderSize = 76;
inline constexpr std::uint64_t kChunkSizeField = 4;
inline constexpr std::uint64_t kChunkIdField = 8;
inline constexpr std::uint64_t kChunkLabel = 12;

// The resource map: type records begin after the map chunk's header and 20 unread data bytes. An
// entry's name ends at a NUL (a bitmap's also at 0x10), and one pad byte may follow it.
inline constexpr std::uint64_t kFirstTypeRecord = kChunkHeaderSize + 20;
inline constexpr std::uint8_t kMapPad = 0xA3;
inline constexpr std::uint8_t kBitmapNameEnd = 0x10;

// The object record (OBJD): its GUID's four bytes, and the catalog ID that links it to its
// catalog description.
inline constexpr std::uint64_t kObjectGuid = kChunkHeaderSize + 28;
inline constexpr std::uint64_t kObjectCatalogId = kChunkHeaderSize + 82;

// Text lists (STR#, CTSS, TTAs): the readers take a 1 as the start of the next US English entry,
// and a 3 or a 0xA3 as the end of the list.
inline constexpr std::uint8_t kNextEntry = 1;
inline constexpr std::uint8_t kEndOfList = 3;
inline constexpr std::uint8_t kListPad = 0xA3;

} // namespace tessilor
