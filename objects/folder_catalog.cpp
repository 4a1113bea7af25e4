#include "objects/folder_catalog.h"

#include "objects/object_definition.h"
#include "viewers/catalog_descriptions.h"

#include <algorithm>
#include <unordered_map>

namespace tessilor {

namespace {

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

} // namespace

ArchiveRows ReadArchiveRows(const std::string& path) {
    ArchiveRows rows;
    auto opened = ArchiveFile::Open(path);
    if (!opened) {
        const Failure& failure = opened.failure();
        rows.unreadable = UnreadableArchive{
            path, failure.reason.empty() ? DescribeFailure(failure, path) : failure.reason};
        return rows;
    }
    ArchiveFile& file = opened.value();
    rows.identity = file.identity();
    ChunkCatalog catalog;
    const ScanOutcome outcome = ScanArchive(file, catalog);
    if (outcome != ScanOutcome::Scanned) {
        rows.unreadable =
            UnreadableArchive{path, MessageFor(outcome)->text, file.size(), file.modified()};
        return rows;
    }
    const std::vector<ObjectRow> matched = MatchObjectRows(catalog);
    rows.objects.reserve(matched.size());
    for (int i = 0; i < static_cast<int>(matched.size()); ++i) {
        const ChunkEntry& object = *catalog.objd.entry(i);
        CatalogRow row;
        row.archive = path;
        row.objectIndex = i;
        row.objectName = object.objectName;
        row.chunkId = object.id;
        row.bmpIndex = matched[static_cast<std::size_t>(i)].bmpIndex;
        if (const ChunkEntry* thumbnail = catalog.bmp.entry(row.bmpIndex))
            row.thumbnailOffset = thumbnail->offset;
        row.fileSize = file.size();
        row.modified = file.modified();
        // Content never fails these reads: a field past the end of the file reads as 0.
        ObjectDefinition fields;
        BuyModeNames names;
        if (ReadObjectDefinition(file, catalog, i, FieldGroup::Value, fields, names) &&
            ReadObjectDefinition(file, catalog, i, FieldGroup::BuyMode, fields, names)) {
            row.price = fields.price;
            row.roomName = names.roomName;
            row.typeName = names.typeName;
        }
        const int ctssIndex = matched[static_cast<std::size_t>(i)].ctssIndex;
        if (catalog.ctss.entry(ctssIndex) != nullptr) {
            if (auto description = ReadCatalogDescription(file, catalog, ctssIndex)) {
                row.catalogName = description->catalogName;
                row.description = FirstLine(description->description);
            }
        }
        row.guid = ReadObjectGuid(file, object);
        rows.objects.push_back(std::move(row));
    }
    return rows;
}

FolderCatalogReader::FolderCatalogReader(const std::vector<std::string>& paths)
    : found_(FindArchives(paths)) {}

ArchiveRows FolderCatalogReader::read(std::size_t i) {
    ArchiveRows rows = ReadArchiveRows(found_.archives[i]);
    // A file reached before under another path counts once, under that path.
    if (rows.identity && !read_.insert(*rows.identity).second)
        return {};
    return rows;
}

void CountSharers(std::vector<CatalogRow>& rows) {
    std::unordered_map<std::string, int> holders;
    for (const CatalogRow& row : rows)
        if (row.guid)
            ++holders[*row.guid];
    for (CatalogRow& row : rows)
        row.sharers = row.guid ? holders[*row.guid] - 1 : 0;
}

} // namespace tessilor
