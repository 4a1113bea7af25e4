#pragma once
// String tables: the US English strings of a STR# chunk, and their text export (".cst").
//
// A STR# body has the string-table layout of viewers/catalog_descriptions.h. The reader walks
// bytes: from data offset 5 it takes a string (the first byte even when it is 0, then every byte
// up to the next 0), then skips until a byte 1, 3 or 0xA3 has been consumed; a 1 starts the next
// US English string, 3 or 0xA3 ends the table. Neither the chunk's size nor the entry count bounds
// the walk: it ends at a marker, at 301 strings or at the end of the file.

#include "iff/ParseIFF.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tessilor {

struct StringTable {
    // The chunk ID from the chunk's own header (also written into the catalog's STR# entry).
    std::int32_t id = 0;
    // Strings 0 to at most 300, as read: a string may hold 0 bytes (an empty value holds its 0
    // and the comment behind it); ShownString gives what a window shows. Never empty.
    std::vector<std::string> strings;
};

// A string as a window shows it: up to, not including, its first 0 byte.
std::string ShownString(const std::string& string);

// Reads STR# table entry `index` and replaces the entry's `id` in the catalog with the chunk ID in
// the chunk's header (big-endian at chunk offset + 8); the ID stays as it was when the header lies
// past the end of the file. Fails when the index names no entry or the file cannot be opened.
Result<StringTable> ReadStringTable(const std::string& path, ChunkCatalog& catalog, int index);

// The export file name of a table: "#", the ID in decimal, "#", the name and ".cst", as UTF-8.
// In the name every / \ < > : " | ? * and every control character (below 32) becomes "_", so the
// file always lands in its folder; every other character is kept as the code page decodes it.
std::string StringTableExportName(std::int32_t id, const std::string& name);

// Where the export of STR# entry `index` goes in `folder`, with the entry's ID as the catalog holds
// it now. Empty when the index names no entry.
std::filesystem::path StringTableExportPath(const ChunkCatalog& catalog, int index,
                                            const std::filesystem::path& folder);

// Writes the text export of STR# entry `index` into `folder` and gives the file's path. The ID of
// the entry is first refreshed from the chunk header, as ReadStringTable does. From data offset 5
// the bytes of the chunk are written in order, 0 and 1 each as 13 (carriage return); the walk stops
// in front of the chunk's last byte, in front of the byte before any 3 or 0xA3 (after the first
// byte), and at the end of the file. The file is written whole beside its name and renamed over
// an older export (WriteWholeFile), so a failed or cut write leaves the older export as it was.
// Fails when the archive cannot be opened (CannotOpen), the folder takes no new file
// (CannotOpenToWrite), or the write fails (WriteFailed, also for a device or folder that stands
// under the export's name).
Result<std::filesystem::path> ExportStringTable(const std::string& path, ChunkCatalog& catalog,
                                                int index, const std::filesystem::path& folder);
// The same export written to `exportPath` itself, a file the user chose.
Result<std::filesystem::path> ExportStringTableAs(const std::string& path, ChunkCatalog& catalog,
                                                  int index,
                                                  const std::filesystem::path& exportPath);

} // namespace tessilor
