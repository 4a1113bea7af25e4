// Edits one text of a CTSS, STR# or TTAs table of arbitrary bytes scanned as an archive. Either
// the edit is refused and the file keeps every byte, or the new archive passes the layout check,
// its reader shows the edit at the number it was given, and it keeps every other chunk; the map
// differs only in offset fields that name the chunks they named before. No file may be left beside
// the archive. Any other outcome aborts.
//
// Then, on the archive as it came, gives it a resource map as add-map does, and imports new data
// into one of its chunks: either each is refused with the file as it was, or the file holds what
// was promised (the map appended, listing every chunk and scanning to the catalog of the walk;
// the chunk's new data, every other chunk as it was).
//
// Input: 8 bytes that choose the edit (the table type, its index, the text's number in the
// reader's list, value or comment, the text's length n) and the import (the chunk, by its place
// in the walk; the new data's length as a little-endian word: 0 keeps the old length and bytes,
// L makes it L - 1 bytes long), n bytes of Windows-1252 text, then the archive.

#include "fuzz/input_file.h"
#include "iff/archive_rewrite.h"
#include "iff/chunk_walk.h"
#include "iff/code_page.h"
#include "iff/format_layout.h"
#include "viewers/string_table_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tessilor;

namespace {

constexpr std::size_t kEditBytes = 8;

void Violation(const char* what) {
    std::fprintf(stderr, "rewrite broke its promise: %s\n", what);
    std::abort();
}

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::uint64_t at,
                                std::uint64_t n) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

std::size_t FilesBesideInput() {
    std::size_t count = 0;
    for (const auto& item : std::filesystem::directory_iterator(fuzz::Input().folder)) {
        (void)item;
        ++count;
    }
    return count;
}

std::optional<ArchiveLayout> LayoutOf(const std::string& path) {
    auto file = ArchiveFile::Open(path);
    if (!file)
        std::abort();
    auto layout = ReadArchiveLayout(file.value());
    if (!layout)
        return std::nullopt;
    return std::move(layout.value());
}

void CheckTextEdit(const std::uint8_t* data, std::size_t size) {
    const ChunkType types[] = {ChunkType::CTSS, ChunkType::STRs, ChunkType::TTAs};
    const ChunkType type = types[data[0] % 3];
    const int index = data[1];
    const std::size_t length = std::min<std::size_t>(data[4], size - kEditBytes);
    const TextEdit plain{data[2] % 4, data[3] % 2 == 0 ? EntryText::Value : EntryText::Comment,
                         std::string(reinterpret_cast<const char*>(data + kEditBytes), length)};
    // The text as the user would type it, refused where the user would be refused.
    std::string refused;
    const auto bytes = EncodeTableText(Windows1252ToUtf8(plain.bytes), type, refused);
    if (!bytes) {
        if (refused.empty())
            Violation("a text refused without a reason");
        return;
    }
    if (*bytes != plain.bytes)
        Violation("a text that was kept changed its bytes");

    const std::size_t archiveStart = kEditBytes + length;
    const std::string& path = fuzz::WriteInput(data + archiveStart, size - archiveStart);
    const std::size_t filesBefore = FilesBesideInput();
    ChunkCatalog catalog;
    const auto outcome = ScanArchive(path, catalog);
    if (!outcome || outcome.value() != ScanOutcome::Scanned)
        return;
    const ChunkEntry* entry = catalog.table(type)->entry(index);
    if (entry == nullptr)
        return;
    const std::vector<std::uint8_t> before = fuzz::ReadInput();
    const auto oldLayout = LayoutOf(path);

    const Status written = WriteTableTexts(path, catalog, type, index, {plain}, false);
    const std::vector<std::uint8_t> after = fuzz::ReadInput();
    if (FilesBesideInput() != filesBefore)
        Violation("a file was left beside the archive");
    if (!written) {
        if (after != before)
            Violation("a refused edit changed the file");
        return;
    }
    if (!oldLayout)
        Violation("an archive that fails the layout check was rewritten");
    const auto newLayout = LayoutOf(path);
    if (!newLayout)
        Violation("the new archive fails the layout check");
    if (newLayout->chunks.size() != oldLayout->chunks.size())
        Violation("the number of chunks changed");

    ChunkCatalog fresh;
    if (auto rescanned = ScanArchive(path, fresh);
        !rescanned || rescanned.value() != ScanOutcome::Scanned)
        Violation("the new archive does not scan");
    auto body = ReadEditableTable(path, fresh, type, index);
    if (!body)
        Violation("the edited table is no longer editable");
    const auto shown = ReadShownTexts(path, fresh, type, index);
    if (!shown)
        Violation("the edited table can no longer be read");
    const auto matched = MatchShownTexts(type, body.value(), shown.value());
    if (!matched || static_cast<std::size_t>(plain.entry) >= matched->size())
        Violation("the edited text is no longer shown as an entry");
    const auto& text = body->entries[matched.value()[static_cast<std::size_t>(plain.entry)]];
    if ((plain.text == EntryText::Value ? text.value : text.comment) != plain.bytes)
        Violation("the edit does not read back");
    // The number names the text the reader shows: with an empty one in a value, the reader shows
    // the text up to the NUL the rewrite put there.
    if (plain.text == EntryText::Value &&
        shown.value()[static_cast<std::size_t>(plain.entry)] != plain.bytes)
        Violation("the reader does not show the edit at its number");

    const std::size_t x = *oldLayout->chunkAt(entry->offset);
    const std::size_t map = oldLayout->map;
    if (newLayout->map != map)
        Violation("the map moved in the order of chunks");
    for (std::size_t i = 0; i < oldLayout->chunks.size(); ++i) {
        const LaidOutChunk& was = oldLayout->chunks[i];
        const LaidOutChunk& is = newLayout->chunks[i];
        if (i == x) {
            if (Slice(before, was.offset, 4) != Slice(after, is.offset, 4) ||
                Slice(before, was.offset + 8, 68) != Slice(after, is.offset + 8, 68))
                Violation("the edited chunk's header changed beyond its size");
        } else if (i == map) {
            std::vector<std::uint8_t> oldMap = Slice(before, was.offset, was.size);
            const std::vector<std::uint8_t> newMap = Slice(after, is.offset, is.size);
            if (newLayout->offsetFields.size() != oldLayout->offsetFields.size())
                Violation("the map's entries changed");
            for (std::size_t f = 0; f < newLayout->offsetFields.size(); ++f) {
                if (newLayout->offsetFields[f].chunk != oldLayout->offsetFields[f].chunk)
                    Violation("a map entry names another chunk");
                const std::size_t at =
                    static_cast<std::size_t>(newLayout->offsetFields[f].at - is.offset);
                std::memcpy(&oldMap[at], &newMap[at], 4);
            }
            if (oldMap != newMap)
                Violation("the map changed beyond its offset fields");
        } else if (Slice(before, was.offset, was.size) != Slice(after, is.offset, is.size)) {
            Violation("another chunk changed");
        }
    }
    if (ByteCursor(after).u32be(60).value_or(0) != newLayout->chunks[map].offset)
        Violation("the header does not name the map");
    if (!std::equal(before.begin(), before.begin() + 60, after.begin()))
        Violation("the file header changed");
}

// Whether `now`, the catalog of an archive with bytes appended at `oldEnd`, gives `before`, the
// catalog of the archive as it was. An object's catalog ID and name are read where the format
// puts them, whatever its chunk's size: those of a short object at the end of the file were read
// past the old end, where the appended bytes lie now, and are not compared.
bool SameTables(const ChunkCatalog& now, const ChunkCatalog& before, std::uint64_t oldEnd) {
    for (const KnownChunkType& known : kKnownChunkTypes) {
        const ChunkTable* x = now.table(known.type);
        const ChunkTable* y = before.table(known.type);
        if (x == nullptr)
            continue;
        if (x->listed != y->listed || x->count != y->count)
            return false;
        for (int i = 0; i < x->count; ++i) {
            const ChunkEntry& e = *x->entry(i);
            const ChunkEntry& f = *y->entry(i);
            if (e.offset != f.offset || e.id != f.id || e.name != f.name)
                return false;
            const bool idReadPastTheEnd = f.offset + kObjectCatalogId + 2 > oldEnd;
            const bool nameRanToTheEnd = f.offset + kChunkLabel + f.objectName.size() >= oldEnd;
            if ((!idReadPastTheEnd && e.catalogId != f.catalogId) ||
                (!nameRanToTheEnd && e.objectName != f.objectName))
                return false;
        }
    }
    return true;
}

ChunkWalk WalkInput(ChunkCatalog* catalog = nullptr) {
    auto file = ArchiveFile::Open(fuzz::InputPath());
    if (!file)
        std::abort();
    ChunkWalk walk = WalkArchive(file.value());
    if (catalog != nullptr)
        CatalogFromWalk(walk, file.value(), *catalog);
    return walk;
}

void CheckAddMap() {
    const std::vector<std::uint8_t> before = fuzz::ReadInput();
    ChunkCatalog walked;
    WalkInput(&walked);
    const std::size_t filesBefore = FilesBesideInput();
    const Result<ChunkCatalog> added = AddResourceMap(fuzz::InputPath(), false);
    const std::vector<std::uint8_t> after = fuzz::ReadInput();
    if (FilesBesideInput() != filesBefore)
        Violation("add-map left a file beside the archive");
    if (!added) {
        if (after != before)
            Violation("a refused add-map changed the file");
        return;
    }
    if (after.size() <= before.size() ||
        !std::equal(before.begin(), before.begin() + 60, after.begin()) ||
        !std::equal(before.begin() + 64, before.end(), after.begin() + 64))
        Violation("add-map changed more than the header's map offset and what follows the end");
    if (ByteCursor(after).u32be(60).value_or(0) != before.size())
        Violation("the header does not name the appended map");
    ChunkCatalog scanned;
    if (auto outcome = ScanArchive(fuzz::InputPath(), scanned);
        !outcome || outcome.value() != ScanOutcome::Scanned)
        Violation("the archive with its new map does not scan");
    if (!SameTables(scanned, walked, before.size()) ||
        !SameTables(added.value(), walked, before.size()))
        Violation("the new map does not give the catalog of the walk");
    const ChunkWalk walk = WalkInput();
    if (!walk.tiles || walk.map != std::optional<std::uint64_t>(before.size()) ||
        !walk.mapProblems.empty())
        Violation("the new map is not the last chunk, or names what is not there");
    for (const WalkedChunk& chunk : walk.chunks) {
        if (!chunk.listed && !(chunk.code == ChunkCode("rsmp")))
            Violation("the new map leaves a chunk out");
    }
}

void CheckImport(std::uint8_t chosenChunk, std::uint16_t chosenLength) {
    const std::vector<std::uint8_t> before = fuzz::ReadInput();
    const ChunkWalk old = WalkInput();
    if (old.chunks.empty())
        return;
    const std::size_t k = chosenChunk % old.chunks.size();
    const WalkedChunk chunk = old.chunks[k];
    std::vector<std::uint8_t> data =
        Slice(before, chunk.offset + kChunkHeaderSize, chunk.size - kChunkHeaderSize);
    if (chosenLength > 0)
        data.resize(chosenLength - 1u, 0x5A);
    const std::size_t filesBefore = FilesBesideInput();
    auto walked = ArchiveFile::Open(fuzz::InputPath());
    if (!walked)
        std::abort();
    const Status imported = ImportChunkData(
        fuzz::InputPath(), {chunk.offset, chunk.code, chunk.id, walked->stamp()}, data, false);
    const std::vector<std::uint8_t> after = fuzz::ReadInput();
    if (FilesBesideInput() != filesBefore)
        Violation("an import left a file beside the archive");
    if (!imported) {
        if (after != before)
            Violation("a refused import changed the file");
        return;
    }
    if (data.size() > LargestChunkData(chunk.code))
        Violation("an import took more data than the chunk's readers take");
    if (chosenLength == 0 && after != before)
        Violation("importing a chunk's own data changed the file");
    ChunkCatalog scanned;
    if (auto outcome = ScanArchive(fuzz::InputPath(), scanned);
        !outcome || outcome.value() != ScanOutcome::Scanned)
        Violation("the archive does not scan after an import");
    const ChunkWalk now = WalkInput();
    if (!now.tiles || now.chunks.size() != old.chunks.size())
        Violation("an import changed the number of chunks");
    for (std::size_t i = 0; i < now.chunks.size(); ++i) {
        const WalkedChunk& was = old.chunks[i];
        const WalkedChunk& is = now.chunks[i];
        if (i == k) {
            if (is.offset != was.offset ||
                Slice(after, is.offset + kChunkHeaderSize, is.size - kChunkHeaderSize) != data)
                Violation("the imported data does not read back");
            if (Slice(before, was.offset, 4) != Slice(after, is.offset, 4) ||
                Slice(before, was.offset + 8, 68) != Slice(after, is.offset + 8, 68))
                Violation("the imported chunk's header changed beyond its size");
        } else if (is.offset != now.map && // the map's offset fields follow the moved chunks
                   Slice(before, was.offset, was.size) != Slice(after, is.offset, is.size)) {
            Violation("an import changed another chunk");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kEditBytes)
        return 0;
    CheckTextEdit(data, size);
    const std::size_t archiveStart = kEditBytes + std::min<std::size_t>(data[4], size - kEditBytes);
    fuzz::WriteInput(data + archiveStart, size - archiveStart);
    CheckAddMap();
    CheckImport(data[5], static_cast<std::uint16_t>(data[6] | data[7] << 8));
    return 0;
}
