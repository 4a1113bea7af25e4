// Patching the fields of an OBJD record in place.

#include "objects/object_fields.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace tessilor {

namespace {

std::int16_t WordOf(const WordField& field, const ObjectDefinition& record) {
    switch (field.kind) {
    case WordField::Kind::SignedWord: return record.*field.word;
    case WordField::Kind::FlagByte: return record.*field.flags; // the high byte becomes 0
    case WordField::Kind::GuidHalf: return record.guidWord[static_cast<std::size_t>(field.guidHalf)];
    }
    return 0;
}

} // namespace

namespace {

// Where the scan read the object's name and catalog ID, from the chunk offset.
constexpr std::uint64_t kLabel = 12;
constexpr std::uint64_t kCatalogId = kChunkHeaderSize + 82;

// The file offsets of the group's words once the chunk has been found to be an object record
// holding every one of them inside the file.
Result<std::vector<std::uint64_t>> PlaceWords(ArchiveFile& file, const ChunkEntry& object,
                                              std::span<const WordField> fields) {
    const std::uint64_t chunk = object.offset;
    std::uint8_t code[4];
    if (!file.read(chunk, 4, code) || ChunkCode(code[0], code[1], code[2], code[3]) != ChunkCode("OBJD"))
        return ArchiveError::NotAnObjectRecord;
    const auto chunkSize = file.u32be(chunk + 4);
    if (!chunkSize)
        return ArchiveError::NotAnObjectRecord;
    // The archive may have been replaced since the scan: the chunk must still hold the object
    // the scan found there, by its name and its catalog ID.
    if (file.textUntilNul(chunk + kLabel) != object.objectName ||
        file.i16le(chunk + kCatalogId) != object.catalogId)
        return ArchiveError::ArchiveChanged;
    const std::uint64_t chunkEnd = chunk + *chunkSize; // the size counts the header
    std::vector<std::uint64_t> places;
    for (const WordField& field : fields) {
        const std::uint64_t at = chunk + kChunkHeaderSize + field.dataOffset;
        if (at + 2 > chunkEnd || !file.contains(at, 2))
            return ArchiveError::RecordTooShort;
        places.push_back(at);
    }
    return places;
}

} // namespace

Status CheckObjectDefinitionWritable(const std::string& path, const ChunkCatalog& catalog,
                                     int objectIndex, FieldGroup group) {
    const ChunkEntry* object = catalog.objd.entry(objectIndex);
    if (object == nullptr)
        return ArchiveError::IndexOutsideTable;
    auto opened = ArchiveFile::OpenForPatching(path);
    if (!opened)
        return opened.failure();
    auto places = PlaceWords(opened.value(), *object, FieldsOf(group));
    if (!places)
        return places.failure();
    return Success();
}

Status WriteObjectDefinition(const std::string& path, const ChunkCatalog& catalog,
                             int objectIndex, FieldGroup group, const ObjectDefinitionTable& table) {
    const ChunkEntry* object = catalog.objd.entry(objectIndex);
    if (object == nullptr)
        return ArchiveError::IndexOutsideTable;
    auto opened = ArchiveFile::OpenForPatching(path);
    if (!opened)
        return opened.failure();
    ArchiveFile& file = opened.value();
    const auto fields = FieldsOf(group);
    if (fields.empty())
        return Success(); // an unknown group: the file is opened and closed, nothing written

    // Everything is checked before the first byte is written.
    auto places = PlaceWords(file, *object, fields);
    if (!places)
        return places.failure();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto word = static_cast<std::uint16_t>(WordOf(fields[i], table[objectIndex]));
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(word & 0xFF),
                                       static_cast<std::uint8_t>(word >> 8)};
        if (!file.patch(places.value()[i], bytes, 2))
            return Failure{ArchiveError::WriteFailed, std::strerror(errno)};
    }
    if (!file.flush())
        return Failure{ArchiveError::WriteFailed, std::strerror(errno)};
    return Success();
}

} // namespace tessilor
