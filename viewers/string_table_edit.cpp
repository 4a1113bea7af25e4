#include "viewers/string_table_edit.h"

#include "iff/byte_cursor.h"
#include "iff/code_page.h"
#include "viewers/catalog_descriptions.h"
#include "viewers/pie_menu_strings.h"
#include "viewers/string_tables.h"

#include <algorithm>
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
    const std::size_t end =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - body.data());
    std::string text(reinterpret_cast<const char*>(body.data() + at), end - at);
    at = end + 1;
    return text;
}

const ChunkTable* TableOf(const ChunkCatalog& catalog, ChunkType type) {
    if (type != ChunkType::CTSS && type != ChunkType::STRs && type != ChunkType::TTAs)
        return nullptr;
    return catalog.table(type);
}

constexpr std::size_t kFirstLanguage = 4;

// Where each entry's language byte and value lie in the body, in file order, and where the
// entries end.
struct Places {
    std::vector<std::size_t> language;
    std::vector<std::size_t> value;
    std::size_t end = kFirstLanguage;
};

Places PlacesOf(const StringTableBody& table) {
    Places places;
    std::size_t at = kFirstLanguage;
    for (const StringTableBody::Entry& entry : table.entries) {
        places.language.push_back(at);
        places.value.push_back(at + 1);
        at += 1 + entry.value.size() + 1 + entry.comment.size() + 1;
    }
    places.end = at;
    return places;
}

std::optional<std::size_t> EntryAt(const std::vector<std::size_t>& starts, std::size_t at) {
    const auto found = std::lower_bound(starts.begin(), starts.end(), at);
    if (found == starts.end() || *found != at)
        return std::nullopt;
    return static_cast<std::size_t>(found - starts.begin());
}

// The first byte from `from` that `stops` takes, looking at no more than `within` bytes and
// none past the body's end; `past` is set when the reader's look would go on past that end.
template <class Stops>
std::optional<std::size_t> FindIn(std::span<const std::uint8_t> body, std::size_t from,
                                  std::size_t within, Stops stops, bool& past) {
    const std::size_t start = std::min(from, body.size());
    const bool goesPast = within > body.size() - start;
    const std::size_t limit = goesPast ? body.size() : start + within;
    for (std::size_t at = start; at < limit; ++at) {
        if (stops(body[at]))
            return at;
    }
    past = goesPast;
    return std::nullopt;
}

bool EndsList(std::uint8_t byte) {
    return byte == kEndOfList || byte == kListPad;
}
bool IsMarker(std::uint8_t byte) {
    return byte == kNextEntry || EndsList(byte);
}

const char* Noun(ChunkType type) {
    return type == ChunkType::STRs ? "string" : type == ChunkType::TTAs ? "menu text" : "text";
}

// Shown text n as the user knows it.
std::string ShownName(ChunkType type, std::size_t n) {
    if (type == ChunkType::CTSS)
        return n == 0 ? "the catalog name" : "the description";
    return Noun(type) + std::string(" ") + std::to_string(n);
}

std::string Counted(std::size_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// The texts the reader shows, walked over the body's bytes as the reader walks the file: the entry
// each is read from. A text that is no entry's value ends the walk with the reason.
struct ReaderWalk {
    std::vector<std::size_t> entries;
    bool pastBody = false; // the reader goes on past the body, into the bytes behind the chunk
    std::optional<std::string> stray;
    bool operator==(const ReaderWalk&) const = default;
};

std::string StrayReason(ChunkType type, std::size_t n, const Places& places, std::size_t at) {
    return "the reader shows " + ShownName(type, n) + " from " +
           (at >= places.end ? "behind the table's last entry" : "inside the texts of an entry") +
           ", not from an entry of its own";
}

ReaderWalk WalkStrings(std::span<const std::uint8_t> body, const Places& places) {
    ReaderWalk walk;
    // Entry 0's value is read whatever its language byte holds.
    std::size_t at = kFirstLanguage + 1;
    for (;;) {
        if (at >= body.size()) {
            walk.pastBody = true; // a text from behind the chunk
            return walk;
        }
        const auto entry = EntryAt(places.value, at);
        if (!entry) {
            walk.stray = StrayReason(ChunkType::STRs, walk.entries.size(), places, at);
            return walk;
        }
        walk.entries.push_back(*entry);
        // The byte at `at` is taken whatever it is, then every byte up to the next 0.
        const auto end = FindIn(
            body, at + 1, SIZE_MAX, [](std::uint8_t b) { return b == 0; }, walk.pastBody);
        if (!end || walk.entries.size() == static_cast<std::size_t>(kTableCapacity))
            return walk;
        const auto marker = FindIn(body, *end + 1, SIZE_MAX, IsMarker, walk.pastBody);
        if (!marker || body[*marker] != kNextEntry)
            return walk;
        at = *marker + 1;
    }
}

ReaderWalk WalkMenu(std::span<const std::uint8_t> body, const Places& places) {
    ReaderWalk walk;
    if (body.size() <= kFirstLanguage) {
        walk.pastBody = true;
        return walk;
    }
    if (EndsList(body[kFirstLanguage]))
        return walk;
    std::size_t at = kFirstLanguage + 1;
    for (;;) {
        if (at >= body.size()) {
            walk.pastBody = true;
            return walk;
        }
        const auto entry = EntryAt(places.value, at);
        if (!entry) {
            walk.stray = StrayReason(ChunkType::TTAs, walk.entries.size(), places, at);
            return walk;
        }
        walk.entries.push_back(*entry);
        const auto end = FindIn(
            body, at, SIZE_MAX, [](std::uint8_t b) { return b == 0; }, walk.pastBody);
        if (!end)
            return walk;
        const auto marker = FindIn(body, *end + 1, SIZE_MAX, IsMarker, walk.pastBody);
        if (!marker || body[*marker] != kNextEntry ||
            walk.entries.size() == static_cast<std::size_t>(kTableCapacity))
            return walk;
        at = *marker + 1;
    }
}

// The catalog name is entry 0's value; the notes run from its end to the first 0 or 1; the
// description follows the first byte 1 from there, each look bounded as the reader bounds it.
ReaderWalk WalkDescription(std::span<const std::uint8_t> body, const Places& places,
                           const StringTableBody& table) {
    ReaderWalk walk;
    if (table.entries.empty()) {
        walk.stray = "the table has no entry for the catalog name";
        return walk;
    }
    walk.entries.push_back(0);
    constexpr std::size_t kLimit = ArchiveFile::kTextLimit;
    const std::size_t afterName = places.value[0] + table.entries[0].value.size() + 1;
    const auto notesEnd = FindIn(
        body, afterName, kLimit, [](std::uint8_t b) { return b == 0 || b == kNextEntry; },
        walk.pastBody);
    if (!notesEnd && walk.pastBody)
        return walk;
    std::optional<std::size_t> language;
    if (notesEnd && body[*notesEnd] == kNextEntry)
        language = notesEnd;
    else
        language = FindIn(
            body, notesEnd.value_or(afterName + kLimit), kLimit,
            [](std::uint8_t b) { return b == kNextEntry; }, walk.pastBody);
    if (!language)
        return walk; // no description in the table: the reader shows one from behind it, or none
    const auto entry = EntryAt(places.language, *language);
    if (!entry) {
        walk.stray = StrayReason(ChunkType::CTSS, 1, places, *language);
        return walk;
    }
    walk.entries.push_back(*entry);
    return walk;
}

ReaderWalk WalkAsReader(ChunkType type, const StringTableBody& table) {
    const std::vector<std::uint8_t> bytes = StringTableBodyBytes(table);
    const Places places = PlacesOf(table);
    switch (type) {
    case ChunkType::STRs:
        return WalkStrings(bytes, places);
    case ChunkType::TTAs:
        return WalkMenu(bytes, places);
    default:
        return WalkDescription(bytes, places, table);
    }
}

Failure Unmatched(std::string reason) {
    return Failure{ArchiveError::NotEditableTable, std::move(reason)};
}

} // namespace

std::optional<StringTableBody> ParseStringTableBody(std::span<const std::uint8_t> body) {
    const auto count = ByteCursor(body).u16le(2);
    if (!count || body[0] != kFormatLow || body[1] != kFormatHigh)
        return std::nullopt;
    StringTableBody table;
    table.count = *count;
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
    case DescriptionField::CatalogName:
        return {0, EntryText::Value, std::move(bytes)};
    case DescriptionField::DeveloperNotes:
        return {0, EntryText::Comment, std::move(bytes)};
    case DescriptionField::Description:
        return {1, EntryText::Value, std::move(bytes)};
    }
    return {};
}

namespace {

Result<ReaderWalk> MatchWalk(ChunkType type, const StringTableBody& body,
                             const std::vector<std::string>& shown) {
    ReaderWalk walk = WalkAsReader(type, body);
    if (walk.stray)
        return Unmatched(*walk.stray);
    const std::string noun = Noun(type);
    // A description the reader takes from behind the chunk is no entry; every other text is.
    const bool extraShown = type == ChunkType::CTSS ? shown.size() < walk.entries.size()
                                                    : shown.size() != walk.entries.size();
    if (extraShown)
        return Unmatched("the reader shows " + Counted(shown.size(), noun) +
                         " where the table's entries give " + std::to_string(walk.entries.size()) +
                         (walk.pastBody ? ": it reads on past the table's end" : ""));
    for (std::size_t n = 0; n < walk.entries.size(); ++n) {
        if (shown[n] != body.entries[walk.entries[n]].value)
            return Unmatched(ShownName(type, n) +
                             " as the reader shows it is not the text of its entry");
    }
    return walk;
}

} // namespace

Result<std::vector<std::size_t>> MatchShownTexts(ChunkType type, const StringTableBody& body,
                                                 const std::vector<std::string>& shown) {
    auto walk = MatchWalk(type, body, shown);
    if (!walk)
        return walk.failure();
    return std::move(walk->entries);
}

Result<std::vector<std::string>> ReadShownTexts(const std::string& path, const ChunkCatalog& shown,
                                                ChunkType type, int index) {
    if (TableOf(shown, type) == nullptr)
        return ArchiveError::IndexOutsideTable;
    ChunkCatalog catalog = shown; // the readers take the chunk IDs from the chunk headers
    std::vector<std::string> texts;
    if (type == ChunkType::STRs) {
        auto read = ReadStringTable(path, catalog, index);
        if (!read)
            return read.failure();
        for (const std::string& string : read->strings)
            texts.push_back(ShownString(string));
    } else if (type == ChunkType::TTAs) {
        auto read = ReadPieMenuStrings(path, catalog, index);
        if (!read)
            return read.failure();
        for (PieMenuEntry& entry : read->entries)
            texts.push_back(std::move(entry.text));
    } else {
        auto read = ReadCatalogDescription(path, catalog, index);
        if (!read)
            return read.failure();
        texts = {std::move(read->catalogName), std::move(read->description)};
    }
    return texts;
}

Result<std::vector<std::uint8_t>> EditStringTableBody(ChunkType type,
                                                      std::span<const std::uint8_t> body,
                                                      const std::vector<TextEdit>& edits,
                                                      const std::vector<std::string>& shown) {
    auto table = ParseStringTableBody(body);
    if (!table)
        return ArchiveError::NotEditableTable;
    const auto walk = MatchWalk(type, *table, shown);
    if (!walk)
        return walk.failure();
    const std::vector<std::size_t>& entries = walk->entries;
    for (const TextEdit& edit : edits) {
        if (edit.entry < 0 || static_cast<std::size_t>(edit.entry) >= entries.size()) {
            const std::string reason =
                type == ChunkType::CTSS
                    ? "an entry for the description (the reader shows none of its entries there)"
                    : std::string(Noun(type)) + " " + std::to_string(edit.entry) +
                          " (the reader shows " + Counted(entries.size(), Noun(type)) +
                          ", numbered from 0)";
            return Failure{ArchiveError::TextEntryMissing, reason};
        }
        StringTableBody::Entry& target =
            table->entries[entries[static_cast<std::size_t>(edit.entry)]];
        (edit.text == EntryText::Value ? target.value : target.comment) = edit.bytes;
    }
    // A value put where there was none, say, makes the reader look for markers in the comment
    // behind it, which it took into the empty value's string before: the new texts must leave
    // every shown text where it was.
    if (!(WalkAsReader(type, *table) == walk.value()))
        return Unmatched("the new texts would change which entries the reader shows");
    return StringTableBodyBytes(*table);
}

std::optional<std::string> RefusedInList(const std::string& bytes) {
    for (const char c : bytes) {
        switch (static_cast<std::uint8_t>(c)) {
        case 1:
            return "the control character U+0001, which ends a list for the readers";
        case 3:
            return "the control character U+0003, which ends a list for the readers";
        case 0xA3:
            return "the character \"\xC2\xA3\" (U+00A3), which the readers of string tables and "
                   "pie menus take as the end of a list";
        default:
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> EncodeTableText(std::string_view utf8, ChunkType type,
                                           std::string& refused) {
    auto bytes = Utf8ToWindows1252(utf8, refused);
    if (!bytes)
        return std::nullopt;
    // The readers keep no more of a text: a longer one would read back cut.
    if (bytes->size() > ArchiveFile::kTextLimit) {
        refused = std::to_string(bytes->size()) + " bytes, more than the " +
                  std::to_string(ArchiveFile::kTextLimit) + " bytes a reader keeps of a text";
        return std::nullopt;
    }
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
    request.edit = [&](std::span<const std::uint8_t> body) -> Result<std::vector<std::uint8_t>> {
        // The archive has passed the layout check: the reader now reads the body given here.
        auto texts = ReadShownTexts(path, shown, type, index);
        if (!texts)
            return texts.failure();
        return EditStringTableBody(type, body, edits, texts.value());
    };
    // A description is read by its first texts only; the list readers of strings and menus stop
    // at a 3 or 0xA3 that starts the tail, and never see what follows it.
    request.mayPad = [type](std::span<const std::uint8_t> newBody) {
        if (type == ChunkType::CTSS)
            return true;
        const auto parsed = ParseStringTableBody(newBody);
        return parsed && !parsed->tail.empty() && (parsed->tail[0] == 3 || parsed->tail[0] == 0xA3);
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
