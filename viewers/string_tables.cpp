#include "viewers/string_tables.h"

#include "iff/atomic_file.h"
#include "iff/code_page.h"
#include "iff/file_path.h"

#include <cstring>
#include <functional>
#include <system_error>

namespace tessilor {

namespace {

// Entry 0's value starts at data offset 5, just behind its language byte.
constexpr std::uint64_t kFirstValue = kChunkHeaderSize + 5;

bool EndsTable(std::uint8_t byte) {
    return byte == kEndOfList || byte == kListPad;
}

// The chunk ID in the header replaces the map's ID in the catalog.
void RefreshId(ArchiveFile& file, ChunkEntry& entry) {
    if (const auto id = file.u16be(std::uint64_t{entry.offset} + kChunkIdField))
        entry.id = *id;
}

// Reads string bytes from `at`: the byte at `at` whatever it is, then up to the next 0. Gives the
// position of that 0, or nothing when the file ends first.
std::optional<std::uint64_t> ReadString(ArchiveFile& file, std::uint64_t at, std::string& out) {
    const auto first = file.byteAt(at);
    if (!first)
        return std::nullopt;
    out.push_back(static_cast<char>(*first));
    for (++at;; ++at) {
        const auto byte = file.byteAt(at);
        if (!byte)
            return std::nullopt;
        if (*byte == 0)
            return at;
        out.push_back(static_cast<char>(*byte));
    }
}

// Consumes bytes from `at` until a 1, 3 or 0xA3 has been consumed; gives the position after it
// when it was a 1, nothing when the table ends (a 3, a 0xA3 or the end of the file).
std::optional<std::uint64_t> SkipToNextEntry(ArchiveFile& file, std::uint64_t at) {
    for (;; ++at) {
        const auto byte = file.byteAt(at);
        if (!byte || EndsTable(*byte))
            return std::nullopt;
        if (*byte == kNextEntry)
            return at + 1;
    }
}

char SafeFileNameByte(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 32 || std::strchr("/\\<>:\"|?*", c) != nullptr)
        return '_';
    return c;
}

} // namespace

std::string ShownString(const std::string& string) {
    return string.substr(0, string.find('\0'));
}

Result<StringTable> ReadStringTable(const std::string& path, ChunkCatalog& catalog, int index) {
    auto opened = OpenEntry(path, catalog.strs, index);
    if (!opened)
        return opened.failure();
    auto& [file, entry] = opened.value();
    RefreshId(file, *entry);

    StringTable table;
    table.id = entry->id;
    std::uint64_t at = std::uint64_t{entry->offset} + kFirstValue;
    for (;;) {
        std::string string;
        const auto end = ReadString(file, at, string);
        table.strings.push_back(std::move(string));
        if (!end)
            break;
        const auto next = SkipToNextEntry(file, *end + 1);
        // The table has room for 301 strings: a walk that would give more stops there.
        if (!next || static_cast<int>(table.strings.size()) == kTableCapacity)
            break;
        at = *next;
    }
    return table;
}

std::string StringTableExportName(std::int32_t id, const std::string& name) {
    std::string safeName = name;
    for (char& c : safeName)
        c = SafeFileNameByte(c);
    return "#" + std::to_string(id) + "#" + Windows1252ToUtf8(safeName) + ".cst";
}

std::filesystem::path StringTableExportPath(const ChunkCatalog& catalog, int index,
                                            const std::filesystem::path& folder) {
    const ChunkEntry* entry = catalog.strs.entry(index);
    if (entry == nullptr)
        return {};
    return folder / PathFromUtf8(StringTableExportName(entry->id, entry->name));
}

namespace {

// The export, written where `place` says once the entry's ID is refreshed.
Result<std::filesystem::path>
WriteExport(const std::string& path, ChunkCatalog& catalog, int index,
            const std::function<std::filesystem::path(const ChunkCatalog&)>& place) {
    ChunkEntry* entry = catalog.strs.entry(index);
    if (entry == nullptr)
        return ArchiveError::IndexOutsideTable;
    std::string text;
    {
        auto opened = ArchiveFile::Open(path);
        if (!opened)
            return opened.failure();
        ArchiveFile& file = opened.value();
        RefreshId(file, *entry);

        // The full 32-bit size counts the header; the chunk's last byte is never written. A size
        // that lies past the end of the file writes nothing.
        const std::uint64_t chunk = entry->offset;
        const std::uint64_t size = file.u32be(chunk + kChunkSizeField).value_or(0);
        for (std::uint64_t at = chunk + kFirstValue;; ++at) {
            if (at + 1 >= chunk + size)
                break;
            if (at != chunk + kFirstValue) {
                const auto next = file.byteAt(at + 1);
                if (next && EndsTable(*next))
                    break;
            }
            const auto byte = file.byteAt(at);
            if (!byte)
                break;
            text.push_back(*byte == 0 || *byte == 1 ? '\r' : static_cast<char>(*byte));
        }
    } // the archive is closed before the export is written

    const std::filesystem::path exportPath = place(catalog);
    // Written beside and renamed over an older export, which stays whole until then.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const Status written = WriteWholeFile(Utf8FromPath(exportPath), {bytes, text.size()},
                                          OutputFile(ExistingTarget::Replace));
    if (!written) {
        Failure failure = written.failure();
        if (failure.error == ArchiveError::CannotCreateFile)
            failure.error = ArchiveError::CannotOpenToWrite;
        return failure;
    }
    return exportPath;
}

} // namespace

Result<std::filesystem::path> ExportStringTable(const std::string& path, ChunkCatalog& catalog,
                                                int index, const std::filesystem::path& folder) {
    return WriteExport(path, catalog, index, [&](const ChunkCatalog& refreshed) {
        return StringTableExportPath(refreshed, index, folder);
    });
}

Result<std::filesystem::path> ExportStringTableAs(const std::string& path, ChunkCatalog& catalog,
                                                  int index,
                                                  const std::filesystem::path& exportPath) {
    return WriteExport(path, catalog, index, [&](const ChunkCatalog&) { return exportPath; });
}

} // namespace tessilor
