#pragma once
// Catalog descriptions: the catalog name, developer notes and description that an object's
// CTSS chunk holds in the string-table layout.
//
// String-table body (CTSS and STR#), at data offsets: a 2-byte format code, a 2-byte entry
// count, then the entries back to back. Each entry is a language byte (1 is US English), a value
// ended by 0 and a comment ended by 0. The readers never use the format code or the count: they
// walk bytes, taking 0 as the end of a text and 1 as the start of the next entry.

#include "iff/ParseIFF.h"

#include <string>

namespace tessilor {

struct CatalogDescription {
    std::string catalogName;    // value of entry 0
    std::string developerNotes; // comment of entry 0
    std::string description;    // value of entry 1
};

// What an object without a CTSS chunk shows.
CatalogDescription NoDescription();

// Reads CTSS table entry `index`, or gives NoDescription() for -1 without opening the archive.
// Walks stop at the end of the file and keep the text read so far; each text keeps at most
// ArchiveFile::kTextLimit bytes, and entry 1's language byte is looked for no further than that
// past the notes. Fails when the index names no entry or the file cannot be opened.
Result<CatalogDescription> ReadCatalogDescription(const std::string& path,
                                                  const ChunkCatalog& catalog, int index);
// The same read from an archive that is already open, for a caller that reads more of the file
// at once (the main window's selection opens the archive once for all its reads).
Result<CatalogDescription> ReadCatalogDescription(ArchiveFile& file, const ChunkCatalog& catalog,
                                                  int index);

} // namespace tessilor
