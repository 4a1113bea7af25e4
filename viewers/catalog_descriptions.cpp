#include "viewers/catalog_descriptions.h"

namespace tessilor {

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
    auto& [file, entry] = opened.value();

    CatalogDescription result;
    // Entry 0's value starts at data offset 5, just behind its language byte.
    std::uint64_t at = std::uint64_t{entry->offset} + kChunkHeaderSize + 5;
    result.catalogName = file.textUntilNul(at);
    at += result.catalogName.size() + 1;
    const std::uint64_t afterName = at;

    // The notes run to the first 0 or 1.
    for (;; ++at) {
        const auto byte = file.byteAt(at);
        if (!byte || *byte == 0 || *byte == 1)
            break;
        result.developerNotes.push_back(static_cast<char>(*byte));
    }

    // The first byte 1 after the name is taken as entry 1's language code, whatever lies between.
    for (at = afterName;; ++at) {
        const auto byte = file.byteAt(at);
        if (!byte)
            return result;
        if (*byte == 1)
            break;
    }
    result.description = file.textUntilNul(at + 1);
    return result;
}

} // namespace tessilor
