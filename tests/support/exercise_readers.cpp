#include "tests/support/exercise_readers.h"

#include "iff/ParseIFF.h"
#include "objects/object_definition.h"
#include "viewers/catalog_descriptions.h"

namespace tessilor::testing {

namespace {

// The group numbers a caller may pass, the five groups and two that name none.
constexpr int kGroupNumbers[] = {1, 2, 3, 4, 5, 6, 7};

std::string CheckTable(const char* name, const ChunkTable& table) {
    if (table.count < 0 || table.count > 255)
        return std::string(name) + " count outside 0..255";
    if (table.entries.size() != static_cast<std::size_t>(table.count))
        return std::string(name) + " holds another number of entries than its count";
    if (!table.listed && table.count != 0)
        return std::string(name) + " has entries but is not listed";
    return {};
}

std::string CheckCatalog(const ChunkCatalog& catalog) {
    const std::pair<const char*, const ChunkTable*> tables[] = {
        {"OBJD", &catalog.objd}, {"PALT", &catalog.palt}, {"CTSS", &catalog.ctss},
        {"STR#", &catalog.strs}, {"TTAs", &catalog.ttas}, {"DGRP", &catalog.dgrp},
        {"BHAV", &catalog.bhav}, {"BMP_", &catalog.bmp},
    };
    for (const auto& [name, table] : tables) {
        if (std::string broken = CheckTable(name, *table); !broken.empty())
            return broken;
    }
    return {};
}

std::string ReadObjects(const std::string& path, const ChunkCatalog& catalog) {
    ObjectDefinitionTable table;
    BuyModeNames names;
    for (int i = 0; i < catalog.objd.count; ++i) {
        for (const int group : kGroupNumbers) {
            if (!ReadObjectDefinition(path, catalog, i, static_cast<FieldGroup>(group), table, names))
                return "ReadObjectDefinition failed on content";
            if (names.roomIndex < -1 || names.roomIndex > 8 || names.typeIndex < -1 || names.typeIndex > 8)
                return "a buy-mode index outside -1..8";
        }
    }
    return {};
}

std::string ReadDescriptions(const std::string& path, const ChunkCatalog& catalog,
                             const std::vector<ObjectRow>& rows) {
    for (const ObjectRow& row : rows) {
        if (row.ctssIndex < -1 || row.ctssIndex >= catalog.ctss.count || row.bmpIndex < -1 ||
            row.bmpIndex >= catalog.bmp.count)
            return "an object row names no table entry";
        ThumbnailPosition(row.bmpIndex, catalog.bmp.count);
        if (!ReadCatalogDescription(path, catalog, row.ctssIndex))
            return "ReadCatalogDescription failed for an object row";
    }
    for (int j = 0; j < catalog.ctss.count; ++j) {
        if (!ReadCatalogDescription(path, catalog, j))
            return "ReadCatalogDescription failed on content";
    }
    return {};
}

} // namespace

std::string ExerciseReaders(const std::string& path) {
    ChunkCatalog catalog;
    const auto outcome = ScanArchive(path, catalog);
    if (!outcome)
        return "ScanArchive could not open the archive";
    if (std::string broken = CheckCatalog(catalog); !broken.empty())
        return broken;
    if (outcome.value() != ScanOutcome::Scanned)
        return catalog.objd.count == 0 ? std::string() : "a failed scan left a catalog behind";

    const std::vector<ObjectRow> rows = MatchObjectRows(catalog);
    if (rows.size() != static_cast<std::size_t>(catalog.objd.count))
        return "MatchObjectRows gave another number of rows than objects";
    if (std::string broken = ReadObjects(path, catalog); !broken.empty())
        return broken;
    return ReadDescriptions(path, catalog, rows);
}

} // namespace tessilor::testing
