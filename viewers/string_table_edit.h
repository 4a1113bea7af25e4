#pragma once
// Editing the texts of a string-table body (CTSS, STR#) or a pie-menu body (TTAs), which share
// one layout: the format code bytes FD FF, a 16-bit little-endian entry count, then that many
// entries (a language byte, the value and its NUL, the comment and its NUL), then whatever
// follows the last entry (its tail: a pie menu's end marker, padding). Only a body in exactly
// that layout, with every entry inside the chunk, is edited; the new body keeps the format code,
// the count, every language byte and the tail, and changes only the edited texts.
//
// A text is named by its US English entry (language byte 1), numbered from 0 in file order;
// entries in other languages are kept as they are. Texts are Windows-1252 bytes here; the
// callers encode what the user typed with Utf8ToWindows1252 and RefusedInList first.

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

    // The index in `entries` of US English entry n, or nothing.
    std::optional<std::size_t> usEnglishEntry(int n) const;
    int usEnglishCount() const;
};

inline constexpr std::uint8_t kUsEnglish = 1;

// The body as entries, or nothing when it is not in the layout above.
std::optional<StringTableBody> ParseStringTableBody(std::span<const std::uint8_t> body);
std::vector<std::uint8_t> StringTableBodyBytes(const StringTableBody& body);

enum class EntryText { Value, Comment };

// One edited text: which US English entry, which of its texts, the new Windows-1252 bytes.
struct TextEdit {
    int entry = 0;
    EntryText text = EntryText::Value;
    std::string bytes;
};

// The three texts of a CTSS chunk: the catalog name is the value of US English entry 0, the
// developer notes its comment, the description the value of US English entry 1.
enum class DescriptionField { CatalogName, DeveloperNotes, Description };
TextEdit DescriptionEdit(DescriptionField field, std::string bytes);

// The new body with the edits made in order (a text edited twice keeps the last). Fails with
// NotEditableTable when the body is not in the editable layout, and with TextEntryMissing when
// an edit names a US English entry the table lacks.
Result<std::vector<std::uint8_t>> EditStringTableBody(std::span<const std::uint8_t> body,
                                                      const std::vector<TextEdit>& edits);

// The readers of STR# and TTAs take the bytes 1, 3 and 0xA3 ("£") inside a text as the end of
// the list. Gives the words that name the first such byte of a Windows-1252 text, or nothing.
std::optional<std::string> RefusedInList(const std::string& bytes);

// Encodes a text the user typed for a table of the given type: Utf8ToWindows1252, and for
// STR# and TTAs also RefusedInList. On refusal gives nothing and the words in `refused`.
std::optional<std::string> EncodeTableText(std::string_view utf8, ChunkType type,
                                           std::string& refused);

// Rewrites the archive with the edits made to the chunk of entry `index` of the table of `type`
// (CTSS, STR# or TTAs) of `shown`, the catalog the edits were made on. See RewriteChunk.
Status WriteTableTexts(const std::string& path, const ChunkCatalog& shown, ChunkType type,
                       int index, const std::vector<TextEdit>& edits, bool backup);

// Whether the chunk of that entry can be edited now: the archive passes the layout check and
// the body is in the editable layout. Gives the entries, or the failure to show as the reason.
Result<StringTableBody> ReadEditableTable(const std::string& path, const ChunkCatalog& shown,
                                          ChunkType type, int index);

} // namespace tessilor
