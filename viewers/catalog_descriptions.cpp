#include "viewers/catalog_descriptions.h"

namespace tessilor {

namespace {

// The offset of the first byte at or after `at` that is 0 or 1, looking at no more than
// `within` bytes; the bytes before it go into `text` when one is given. Nothing when the file
// ends or the limit is reached first. The bytes are copied as they are searched, window by
// window, so nothing points into a window that the search has moved on from.
std::optional<std::uint64_t> FindTextEnd(ArchiveFile& file, std::uint64_t at, std::uint64_t within,
                                         std::string* text) {
    return file.copyText(at, {0, kNextEntry}, text, within);
}

} // namespace

CatalogDescription NoDescription() {
    return {"No Description", "",
            "There is no description for this object. The most likely cause of this message is "
            "that this object is not playable in the game. Additionally, some IFF files are not "
            "Objects. The Kelmies use IFF files to store all sorts of Data. While there is no "
            "description availible, this software may support viewing and editing of some parts "
            "of non-object files.\r\n"
            "TIP: Check for Thumbnails. There are sometimes hidden objects within non object IFF "
            "files."};
}

Result<CatalogDescription> ReadCatalogDescription(const std::string& path,
                                                  const ChunkCatalog& catalog, int index) {
    if (index == -1)
        return NoDescription();
    auto opened = OpenEntry(path, catalog.ctss, index);
    if (!opened)
        return opened.failure();
    return ReadCatalogDescription(opened->file, catalog, index);
}

Result<CatalogDescription> ReadCatalogDescription(ArchiveFile& file, const ChunkCatalog& catalog,
                                                  int index) {
    if (index == -1)
        return NoDescription();
    const ChunkEntry* entry = catalog.ctss.entry(index);
    if (entry == nullptr)
        return ArchiveError::IndexOutsideTable;

    CatalogDescription result;
    // Entry 0's value starts at data offset 5, just behind its language byte.
    std::uint64_t at = std::uint64_t{entry->offset} + kChunkHeaderSize + 5;
    file.textUntilNul(at, result.catalogName);
    const std::uint64_t afterName = at + result.catalogName.size() + 1;

    // The notes run to the first 0 or 1, and keep at most kTextLimit bytes like every text.
    const auto notesEnd =
        FindTextEnd(file, afterName, ArchiveFile::kTextLimit, &result.developerNotes);
    at = afterName + result.developerNotes.size();

    // The first byte 1 after the name is taken as entry 1's language code, whatever lies between.
    // It is looked for no further than kTextLimit bytes past the notes: a description that far
    // from its name belongs to no entry, and the look costs no more than one text.
    std::optional<std::uint64_t> language;
    if (notesEnd && file.byteAt(*notesEnd) == kNextEntry)
        language = notesEnd;
    else
        language = file.find(at, kNextEntry, ArchiveFile::kTextLimit);
    if (!language)
        return result;
    file.textUntilNul(*language + 1, result.description);
    return result;
}

} // namespace tessilor
