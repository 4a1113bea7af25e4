#pragma once
// Editing the texts of a string-table body (CTSS, STR#) or a pie-menu body (TTAs), which share
// one layout: the format code bytes FD FF, a 16-bit little-endian entry count, then that many
// entries (a language byte, the value and its NUL, the comment and its NUL), then whatever
// follows the last entry (its tail: a pie menu's end marker, padding). Only a body in exactly
// that layout, with every entry inside the chunk, is edited; the new body keeps the format code,
// the count, every language byte and the tail, and changes only the edited texts.
//
// A text is named by its number in the list the table's reader shows, from 0: for STR# the
// strings of `strings`, for TTAs the menu texts, for CTSS 0 is the catalog name (its comment the
// developer notes) and 1 the description. The readers walk bytes, not entries (a first entry in
// any language is shown, an entry in another language is skipped, a byte 3 ends the list), so
// MatchShownTexts finds the entry behind each shown text; entries the reader does not show are
// kept as they are and cannot be named. Texts are Windows-1252 bytes here; the callers encode
// what the user typed with EncodeTableText first.

#include "iff/ParseIFF.h"
#include "iff/archive_rewrite.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessilor {

struct StringTableBody {
    struct Entry {
        std::uint8_t language = 1;
        std::string value;
        std::string comment;
    };
    std::uint16_t count = 0;
    std::vector<Entry> entries; // exactly `count`
    std::vector<std::uint8_t> tail;
};

// The body as entries, or nothing when it is not in the layout above.
std::optional<StringTableBody> ParseStringTableBody(std::span<const std::uint8_t> body);
std::vector<std::uint8_t> StringTableBodyBytes(const StringTableBody& body);

enum class EntryText { Value, Comment };

// Which entry of the table each text its reader shows is, in the reader's order: the index in
// `body.entries` of shown text n. `shown` is what the reader gave: for STR# each string as
// ShownString cuts it, for TTAs each text, for CTSS the catalog name and the description. Fails
// with NotEditableTable and the reason when the reader's list and the entries cannot be matched
// one to one: a shown text starts inside an entry's texts or behind the last entry, the reader
// reads on past the chunk and shows more texts than its entries, or a shown text differs from its
// entry's. A CTSS description the reader finds behind the chunk, or not at all, is no entry: the
// list is then one long.
Result<std::vector<std::size_t>> MatchShownTexts(ChunkType type, const StringTableBody& body,
                                                 const std::vector<std::string>& shown);

// What the reader of `type` shows of entry `index` of `shown`, as MatchShownTexts takes it.
Result<std::vector<std::string>> ReadShownTexts(const std::string& path, const ChunkCatalog& shown,
                                                ChunkType type, int index);

// One edited text: its number in the reader's list, which of its texts, the new Windows-1252
// bytes.
struct TextEdit {
    int entry = 0;
    EntryText text = EntryText::Value;
    std::string bytes;
};

// The three texts of a CTSS chunk: the catalog name is shown text 0, the developer notes its
// comment, the description shown text 1.
enum class DescriptionField { CatalogName, DeveloperNotes, Description };
TextEdit DescriptionEdit(DescriptionField field, std::string bytes);

// The new body with the edits made in order (a text edited twice keeps the last), each to the
// entry that MatchShownTexts gives for its number in `shown`. Fails with NotEditableTable when the
// body is not in the editable layout, when MatchShownTexts fails, or when the new texts would
// change which entries the reader shows; with TextEntryMissing when an edit names a text the
// reader does not show.
Result<std::vector<std::uint8_t>> EditStringTableBody(ChunkType type,
                                                      std::span<const std::uint8_t> body,
                                                      const std::vector<TextEdit>& edits,
                                                      const std::vector<std::string>& shown);

// The readers of STR# and TTAs take the bytes 1, 3 and 0xA3 ("£") inside a text as the end of
// the list. Gives the words that name the first such byte of a Windows-1252 text, or nothing.
std::optional<std::string> RefusedInList(const std::string& bytes);

// Encodes a text the user typed for a table of the given type: Utf8ToWindows1252, and for
// STR# and TTAs also RefusedInList; a text longer than a reader keeps (ArchiveFile::kTextLimit
// bytes) is refused too. On refusal gives nothing and the words in `refused`.
std::optional<std::string> EncodeTableText(std::string_view utf8, ChunkType type,
                                           std::string& refused);

// Rewrites the archive with the edits made to the chunk of entry `index` of the table of `type`
// (CTSS, STR# or TTAs) of `shown`, the catalog the edits were made on; the edits name texts as
// the reader shows them in the file now (ReadShownTexts). See RewriteChunk.
Status WriteTableTexts(const std::string& path, const ChunkCatalog& shown, ChunkType type,
                       int index, const std::vector<TextEdit>& edits, bool backup);

// Whether the chunk of that entry can be edited now: the archive passes the layout check and
// the body is in the editable layout. Gives the entries, or the failure to show as the reason;
// MatchShownTexts then tells whether the texts a window shows can be written.
Result<StringTableBody> ReadEditableTable(const std::string& path, const ChunkCatalog& shown,
                                          ChunkType type, int index);

} // namespace tessilor
