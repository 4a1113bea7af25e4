#include "objects/folder_catalog.h"

#include "iff/chunk_walk.h"

#include "objects/object_definition.h"
#include "viewers/catalog_descriptions.h"

#include <algorithm>

namespace tessilor {

namespace {

void KeepFirstLine(std::string& text) {
    text.resize(std::min(text.size(), text.find_first_of("\r\n")));
}

} // namespace

ArchiveRows ReadArchiveRows(const std::string& path) {
    ChunkCatalog catalog;
    return ReadArchiveRows(path, catalog);
}

ArchiveRows ReadArchiveRows(const std::string& path, ChunkCatalog& catalog) {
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
    const ScanOutcome outcome = ScanArchiveForDescriptions(file, catalog);
    if (outcome != ScanOutcome::Scanned) {
        rows.unreadable = UnreadableArchive{path, DescribeUnscanned(file, outcome).text,
                                            file.size(), file.modified()};
        return rows;
    }
    const std::vector<ObjectRow> matched = MatchObjectRows(catalog);
    // Rows are made in place: a folder holds tens of thousands, and each has eight texts.
    rows.objects.resize(matched.size());
    for (int i = 0; i < static_cast<int>(matched.size()); ++i) {
        const ChunkEntry& object = *catalog.objd.entry(i);
        CatalogRow& row = rows.objects[static_cast<std::size_t>(i)];
        row.archive = path;
        row.objectIndex = i;
        row.objectName = object.objectName;
        row.chunkId = object.id;
        row.objectOffset = object.offset;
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
            row.roomName = std::move(names.roomName);
            row.typeName = std::move(names.typeName);
        }
        row.guid = ReadObjectGuid(file, object);
    }
    // The descriptions are read after every object's record: the file keeps one window of bytes,
    // and the records lie together, as the descriptions do, but often far apart from each other.
    for (std::size_t i = 0; i < matched.size(); ++i) {
        const int ctssIndex = matched[i].ctssIndex;
        if (catalog.ctss.entry(ctssIndex) == nullptr)
            continue;
        if (auto description = ReadCatalogDescription(file, catalog, ctssIndex)) {
            CatalogRow& row = rows.objects[i];
            row.catalogName = std::move(description->catalogName);
            row.description = std::move(description->description);
            KeepFirstLine(row.description);
        }
    }
    return rows;
}

FolderCatalogReader::FolderCatalogReader(const std::vector<std::string>& paths)
    : found_(FindArchives(paths)) {
    // Growing would go through every identity already read, scattered over the heap, each time.
    read_.reserve(found_.archives.size());
}

ArchiveRows FolderCatalogReader::read(std::size_t i) {
    ArchiveRows rows = ReadArchiveRows(found_.archives[i], catalog_);
    // A file reached before under another path counts once, under that path.
    if (rows.identity && !read_.insert(*rows.identity).second)
        return {};
    return rows;
}

} // namespace tessilor
