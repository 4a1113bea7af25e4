// Validating an archive and searching its resource map.

#include "iff/chunk_catalog_walks.h"

#include <cstring>
#include <vector>

namespace tessilor {

const char* ScanOutcomeName(ScanOutcome outcome) {
    switch (outcome) {
    case ScanOutcome::NotAnArchive: return "NotAnArchive";
    case ScanOutcome::NoResourceMap: return "NoResourceMap";
    case ScanOutcome::Scanned: return "Scanned";
    }
    return "";
}

std::optional<ScanMessage> MessageFor(ScanOutcome outcome) {
    switch (outcome) {
    case ScanOutcome::NotAnArchive:
        return ScanMessage{"Not a Valid IFF", "Tessilor"};
    case ScanOutcome::NoResourceMap:
        return ScanMessage{"Future versions will support objects\r\n"
                           "without a Resource Map, however\r\n"
                           "this version requires one.",
                           "No Resource Map!"};
    case ScanOutcome::Scanned:
        break;
    }
    return std::nullopt;
}

namespace {

bool HasArchiveSignature(ArchiveFile& file) {
    std::uint8_t signature[8];
    return file.read(0, sizeof signature, signature) &&
           std::memcmp(signature, "IFF FILE", sizeof signature) == 0;
}

// Tests every position from `first` to first + span inclusive against the reversed codes of the
// known types; windows overlap, and the last match of a code wins. A window that reaches past
// the end of the file matches nothing.
void SearchCodes(ArchiveFile& file, std::uint64_t first, std::uint64_t span,
                 ChunkCatalog& catalog) {
    if (first >= file.size())
        return;
    const std::uint64_t wanted = span + 4; // the last window starts at first + span
    const std::size_t length = static_cast<std::size_t>(std::min(wanted, file.size() - first));
    std::vector<std::uint8_t> bytes(length);
    if (!file.read(first, length, bytes.data()))
        return;
    for (std::size_t i = 0; i + 4 <= length; ++i) {
        const ChunkCode window(bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]);
        for (const KnownChunkType& known : kKnownChunkTypes) {
            if (window == known.code.reversed())
                catalog.listPosition[static_cast<int>(known.type)] = first + i + 4;
        }
    }
}

} // namespace

Result<ScanOutcome> ScanArchive(const std::string& path, ChunkCatalog& catalog) {
    catalog = ChunkCatalog{};
    auto opened = ArchiveFile::Open(path);
    if (!opened)
        return opened.failure();
    ArchiveFile& file = opened.value();

    if (!HasArchiveSignature(file))
        return ScanOutcome::NotAnArchive;

    std::uint8_t mapOffset[4];
    if (!file.read(60, 4, mapOffset))
        return ScanOutcome::NoResourceMap;
    const std::uint64_t map = ReadBigEndian32(mapOffset[0], mapOffset[1], mapOffset[2], mapOffset[3]);
    std::uint8_t code[4];
    if (!file.read(map, 4, code) || ChunkCode(code[0], code[1], code[2], code[3]) != ChunkCode("rsmp"))
        return ScanOutcome::NoResourceMap;

    // Only the low half of the map chunk's size bounds the search: at most 65536 positions.
    const std::uint64_t span = file.u16be(map + 6).value_or(0);
    SearchCodes(file, map + kFirstTypeRecord, span, catalog);

    // The search range bounds only the code search, not the entry walks.
    for (const KnownChunkType& known : kKnownChunkTypes) {
        const std::uint64_t listPosition = catalog.listPositionOf(known.type);
        ChunkTable* table = catalog.table(known.type);
        if (listPosition == 0 || table == nullptr)
            continue;
        table->listed = true;
        // The count is its field's low byte: a type lists at most 255 entries.
        const auto count = file.byteAt(listPosition);
        if (!count) {
            table->truncated = true;
            continue;
        }
        WalkEntries(file, *RuleFor(known.type), listPosition, *count, *table);
    }
    ReadObjectValues(file, catalog.objd);
    return ScanOutcome::Scanned;
}

} // namespace tessilor
