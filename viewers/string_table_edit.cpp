#include "viewers/string_table_edit.h"

#include "iff/code_page.h"

#include <cstring>

namespace tessilor {

namespace {

constexpr std::uint8_t kFormatLow = 0xFD, kFormatHigh = 0xFF;

// The text from `at` to its NUL inside the body; moves `at` past the NUL. Nothing when the body
// ends first.
std::optional<std::string> TakeText(std::span<const std::uint8_t> body, std::size_t& at) {
    if (at >= body.size())
        return std::nullopt;
    const void* nul = std::memchr(body.data() + at, 0, body.size() - at);
    if (nul == nullptr)
        return std::nullopt;
    const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - body.data());
    std::string text(reinterpret_cast<const char*>(body.data() + at), end - at);
    at = end + 1;
    return text;
}

const ChunkTable* TableOf(const ChunkCatalog& catalog, ChunkType type) {
    if (type != ChunkType::CTSS && type != ChunkType::STRs && type != ChunkType::TTAs)
        return nullptr;
    return catalog.table(type);
}

} // namespace

std::optional<std::size_t> StringTableBody::usEnglishEntry(int n) const {
    int seen = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].language != kUsEnglish)
            continue;
        if (seen++ == n)
            return i;
    }
    return std::nullopt;
}

int StringTableBody::usEnglishCount() const {
    int found = 0;
    for (const Entry& entry : entries)
        found += entry.language == kUsEnglish ? 1 : 0;
    return found;
}

std::optional<StringTableBody> ParseStringTableBody(std::span<const std::uint8_t> body) {
    if (body.size() < 4 || body[0] != kFormatLow || body[1] != kFormatHigh)
        return std::nullopt;
    StringTableBody table;
    table.count = static_cast<std::uint16_t>(body[2] | body[3] << 8);
    std::size_t at = 4;
    for (int i = 0; i < table.count; ++i) {
        if (at >= body.size())
            return std::nullopt;
        StringTableBody::Entry entry;
        entry.language = body[at++];
        auto value = TakeText(body, at);
        if (!value)
            return std::nullopt;
        auto comment = TakeText(body, at);
        if (!comment)
            return std::nullopt;
        entry.value = std::move(*value);
        entry.comment = std::move(*comment);
        table.entries.push_back(std::move(entry));
    }
    table.tail.assign(body.begin() + static_cast<std::ptrdiff_t>(at), body.end());
    return table;
}

std::vector<std::uint8_t> StringTableBodyBytes(const StringTableBody& body) {
    std::vector<std::uint8_t> bytes{kFormatLow, kFormatHigh,
                                    static_cast<std::uint8_t>(body.count & 0xFF),
                                    static_cast<std::uint8_t>(body.count >> 8)};
    for (const StringTableBody::Entry& entry : body.entries) {
        bytes.push_back(entry.language);
        bytes.insert(bytes.end(), entry.value.begin(), entry.value.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), entry.comment.begin(), entry.comment.end());
        bytes.push_back(0);
    }
    bytes.insert(bytes.end(), body.tail.begin(), body.tail.end());
    return bytes;
}

TextEdit DescriptionEdit(DescriptionField field, std::string bytes) {
    switch (field) {
    case DescriptionField::CatalogName: return {0, EntryText::Value, std::move(bytes)};
    case DescriptionField::DeveloperNotes: return {0, EntryText::Comment, std::move(bytes)};
    case DescriptionField::Description: return {1, EntryText::Value, std::move(bytes)};
    }
    return {};
}

Result<std::vector<std::uint8_t>> EditStringTableBody(std::span<const std::uint8_t> body,
                                                      const std::vector<TextEdit>& edits) {
    auto table = ParseStringTableBody(body);
    if (!table)
        return ArchiveError::NotEditableTable;
    for (const TextEdit& edit : edits) {
        const auto entry = table->usEnglishEntry(edit.entry);
        if (!entry)
            return Failure{ArchiveError::TextEntryMissing,
                           "US English entry " + std::to_string(edit.entry) + " (it has " +
                               std::to_string(table->usEnglishCount()) + ")"};
        StringTableBody::Entry& target = table->entries[*entry];
        (edit.text == EntryText::Value ? target.value : target.comment) = edit.bytes;
    }
    return StringTableBodyBytes(*table);
}

std::optional<std::string> RefusedInList(const std::string& bytes) {
    for (const char c : bytes) {
        switch (static_cast<std::uint8_t>(c)) {
        case 1: return "the control character U+0001, which ends a list for the readers";
        case 3: return "the control character U+0003, which ends a list for the readers";
        case 0xA3:
            return "the character \"\xC2\xA3\" (U+00A3), which the readers of string tables and "
                   "pie menus take as the end of a list";
        default: break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> EncodeTableText(std::string_view utf8, ChunkType type,
                                           std::string& refused) {
    auto bytes = Utf8ToWindows1252(utf8, refused);
    if (!bytes)
        return std::nullopt;
    if (type == ChunkType::STRs || type == ChunkType::TTAs) {
        if (auto marker = RefusedInList(*bytes)) {
            refused = std::move(*marker);
            return std::nullopt;
        }
    }
    return bytes;
}

Status WriteTableTexts(const std::string& path, const ChunkCatalog& shown, ChunkType type,
                       int index, const std::vector<TextEdit>& edits, bool backup) {
    const ChunkTable* table = TableOf(shown, type);
    const ChunkEntry* entry = table != nullptr ? table->entry(index) : nullptr;
    if (entry == nullptr)
        return ArchiveError::IndexOutsideTable;
    RewriteRequest request;
    request.chunkOffset = entry->offset;
    request.code = Known(type).code;
    request.backup = backup;
    request.edit = [&edits](std::span<const std::uint8_t> body) {
        return EditStringTableBody(body, edits);
    };
    return RewriteChunk(path, shown, request);
}

Result<StringTableBody> ReadEditableTable(const std::string& path, const ChunkCatalog& shown,
                                          ChunkType type, int index) {
    const ChunkTable* table = TableOf(shown, type);
    const ChunkEntry* entry = table != nullptr ? table->entry(index) : nullptr;
    if (entry == nullptr)
        return ArchiveError::IndexOutsideTable;
    auto opened = ArchiveFile::Open(path);
    if (!opened)
        return opened.failure();
    auto layout = CheckArchiveLayout(opened.value(), shown);
    if (!layout)
        return layout.failure();
    const auto chunk = layout->chunkAt(entry->offset);
    if (!chunk)
        return Failure{ArchiveError::NotRewritable,
                       "the table's chunk is not one of the archive's chunks"};
    const LaidOutChunk& laidOut = layout->chunks[*chunk];
    if (!(laidOut.code == Known(type).code))
        return Failure{ArchiveError::NotRewritable,
                       "the table's chunk is not a \"" + Known(type).code.text() + "\" chunk"};
    if (laidOut.size - kChunkHeaderSize > kLargestRewrittenBody)
        return ArchiveError::NotEditableTable; // never one a reader shows whole
    std::vector<std::uint8_t> body(laidOut.size - kChunkHeaderSize);
    if (!opened->read(laidOut.offset + kChunkHeaderSize, body.size(), body.data()))
        return Failure{ArchiveError::CannotOpen, "the file could not be read to its end"};
    auto parsed = ParseStringTableBody(body);
    if (!parsed)
        return ArchiveError::NotEditableTable;
    return std::move(*parsed);
}

} // namespace tessilor
