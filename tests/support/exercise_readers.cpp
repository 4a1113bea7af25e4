/*
 * Drives every archive reader over one archive and reports the first broken limit as text, or
 * empty text when none is broken. ScanArchive fills one ChunkCatalog that all later steps share.
 * CheckCatalog validates its tables before anything reads them, and only a completed scan goes on
 * to MatchObjectRows and the reader groups. Each helper walks its tables' entries in order and
 * stops at its first problem, while ReadGraphics opens the archive again and walks its chunks
 * without the catalog.
 */
#include "tests/support/exercise_readers.h"

#include "iff/ParseIFF.h"
#include "objects/object_definition.h"
#include "viewers/behaviours.h"
#include "viewers/catalog_descriptions.h"
#include "viewers/draw_groups.h"
#include "viewers/palettes.h"
#include "viewers/pie_menu_strings.h"
#include "viewers/sprite_drawing.h"
#include "viewers/string_tables.h"
#include "viewers/thumbnail_bodies.h"

namespace tessilor::testing {

namespace {

// The group numbers a caller may pass, the five groups and two that name none.
constexpr int kGroupNumbers[] = {1, 2, 3, 4, 5, 6, 7};

// The longest thumbnail body: a chunk size's low half is at most 65535 and counts the header.
constexpr std::size_t kLongestBody = 65535 - kChunkHeaderSize;

// Applies three rules to one table: a count in 0..255, exactly count entries, and a non-zero count
// only on a listed table. It returns the first broken rule, prefixed with the table's name, or
// empty text.
std::string CheckTable(const char* name, const ChunkTable& table) {
    if (table.count < 0 || table.count > 255)
        return std::string(name) + " count outside 0..255";
    if (table.entries.size() != static_cast<std::size_t>(table.count))
        return std::string(name) + " holds another number of entries than its count";
    if (!table.listed && table.count != 0)
        return std::string(name) + " has entries but is not listed";
    return {};
}

// Tables are checked in this fixed order, so a catalog that breaks several rules reports the first
// table in this list.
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

// Reads every object once for each group number, reusing one record and one names object across
// all calls; a false return or an out-of-range index stops the walk.
std::string ReadObjects(const std::string& path, const ChunkCatalog& catalog) {
    ObjectDefinition record;
    BuyModeNames names;
    for (int i = 0; i < catalog.objd.count; ++i) {
        for (const int group : kGroupNumbers) {
            if (!ReadObjectDefinition(path, catalog, i, static_cast<FieldGroup>(group), record,
                                      names))
                return "ReadObjectDefinition failed on content";
            // Checked after every call, because each call may overwrite the indexes that the
            // previous one left.
            if (names.roomIndex < -1 || names.roomIndex > 8 || names.typeIndex < -1 ||
                names.typeIndex > 8)
                return "a buy-mode index outside -1..8";
        }
    }
    return {};
}

// Reads descriptions in two passes: first through each object row's CTSS index, which may be -1,
// then every CTSS entry directly by its position.
std::string ReadDescriptions(const std::string& path, const ChunkCatalog& catalog,
                             const std::vector<ObjectRow>& rows) {
    for (const ObjectRow& row : rows) {
        // Both indexes may be -1; any other value must name an existing entry before it reaches
        // the readers.
        if (row.ctssIndex < -1 || row.ctssIndex >= catalog.ctss.count || row.bmpIndex < -1 ||
            row.bmpIndex >= catalog.bmp.count)
            return "an object row names no table entry";
        // The result is not used; the call runs ThumbnailPosition on every row's BMP_ index, -1
        // included.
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

// For each STR# entry, it reads the table, exports it into exportFolder, checks that the file
// landed in that folder, removes it, and checks that the folder is empty again before the next
// entry.
std::string ReadStringTables(const std::string& path, ChunkCatalog& catalog,
                             const std::filesystem::path& exportFolder) {
    for (int j = 0; j < catalog.strs.count; ++j) {
        const auto table = ReadStringTable(path, catalog, j);
        if (!table)
            return "ReadStringTable failed on content";
        // A table must hold at least one string and no more than kTableCapacity.
        if (table->strings.empty() || table->strings.size() > kTableCapacity)
            return "a string table outside 1..301 strings";
        // A name the file system refuses (one too long, say) fails the export without harm.
        const auto exported = ExportStringTable(path, catalog, j, exportFolder);
        std::error_code error;
        // equivalent compares the folders as the file system resolves them, so a different
        // spelling of the same folder still passes.
        if (exported && !std::filesystem::equivalent(exported->parent_path(), exportFolder, error))
            return "a string-table export left its folder";
        // Only the two write errors are tolerated; any other error means the exporter rejected
        // content that ReadStringTable had just accepted.
        if (!exported && exported.error() != ArchiveError::CannotOpenToWrite &&
            exported.error() != ArchiveError::WriteFailed)
            return "ExportStringTable failed on content";
        if (exported)
            std::filesystem::remove(exported.value(), error);
        // exportFolder must be empty before ExerciseReaders is called, or this check fails on the
        // first entry.
        if (!std::filesystem::is_empty(exportFolder, error))
            return "a string-table export left a file behind";
    }
    return {};
}

// Listings may hold fewer rows than their declared count but never more. A negative count is
// clamped to 0: for example, an instructionCount of -3 allows no cells at all.
std::string ReadListings(const std::string& path, const ChunkCatalog& catalog) {
    for (int j = 0; j < catalog.bhav.count; ++j) {
        const auto listing = ReadBehaviour(path, catalog, j);
        if (!listing)
            return "ReadBehaviour failed on content";
        if (listing->cells.size() > kTableCapacity ||
            listing->cells.size() >
                static_cast<std::size_t>(std::max<int>(listing->instructionCount, 0)))
            return "a behaviour listing with more rows than its count or 301";
    }
    for (int j = 0; j < catalog.dgrp.count; ++j) {
        const auto listing = ReadDrawGroup(path, catalog, j);
        if (!listing)
            return "ReadDrawGroup failed on content";
        if (listing->rows.size() > kTableCapacity ||
            listing->rows.size() > static_cast<std::size_t>(std::max<int>(listing->rowCount, 0)))
            return "a draw group listing with more rows than its count or 301";
    }
    return {};
}

// Each pie menu is read, its entries are built into a menu tree, and the text the tree holds is
// compared with a budget worked out from the entries.
std::string ReadPieMenus(const std::string& path, ChunkCatalog& catalog) {
    for (int j = 0; j < catalog.ttas.count; ++j) {
        const auto strings = ReadPieMenuStrings(path, catalog, j);
        if (!strings)
            return "ReadPieMenuStrings failed on content";
        if (strings->entries.size() > kTableCapacity)
            return "a pie menu with more than 301 entries";
        // Each text's nodes hold its characters once, and at most kMenuSplitLimit more.
        std::size_t allowed = 0;
        for (const PieMenuEntry& entry : strings->entries)
            allowed += entry.text.size() + kMenuSplitLimit;
        std::size_t held = 0;
        // Only top nodes and their direct children are counted. A node is a group exactly when its
        // entryIndex is -1, and no index may reach past the entries.
        for (const MenuNode& node : BuildMenuTree(strings->entries)) {
            if (node.entryIndex >= static_cast<int>(strings->entries.size()) ||
                (node.kind == MenuNodeKind::Group) != (node.entryIndex == -1))
                return "a menu node names no entry";
            held += node.text.size();
            for (const MenuNode& command : node.children)
                held += command.text.size();
        }
        if (held > allowed)
            return "a menu tree holds more than its texts and the split limit";
    }
    return {};
}

// Palettes are read twice, as raw colours and into one shared PaletteColors. Thumbnails are read
// one by one and then in bulk, and the two reads must agree.
std::string ReadPalettesAndThumbnails(const std::string& path, const ChunkCatalog& catalog) {
    PaletteColors colors;
    for (int j = 0; j < catalog.palt.count; ++j) {
        const auto palette = ReadPaletteColors(path, catalog, j);
        if (!palette || palette->colorsInFile < 0 || palette->colorsInFile > 256)
            return "ReadPaletteColors failed on content";
        // The same colors object collects every palette, so ReadPalette is expected to accept
        // exactly the first kPaletteRoom palettes and refuse the rest.
        const Status kept = ReadPalette(path, catalog, j, colors);
        if (kept.ok() != (j < kPaletteRoom))
            return "ReadPalette kept a palette it has no room for, or refused one it has";
    }
    for (int j = 0; j < catalog.bmp.count; ++j) {
        const auto body = ReadThumbnailBody(path, catalog, j);
        if (!body || body->size() > kLongestBody)
            return "a thumbnail body failed or is longer than a chunk can hold";
        const auto size = ReadThumbnailDimensions(body.value());
        // A body that ThumbnailFitsBound accepts must also yield dimensions within
        // kThumbnailSideLimit; the height may be negative down to -kThumbnailSideLimit, while the
        // width is only checked from above.
        if (ThumbnailFitsBound(body.value()) &&
            (!size || size->width > kThumbnailSideLimit || size->height > kThumbnailSideLimit ||
             size->height < -kThumbnailSideLimit))
            return "a thumbnail passed the bound on its size without fitting it";
    }
    // The bulk reader must give one body per BMP_ entry, the same count the per-entry loop walked.
    const auto bodies = ReadThumbnailBodies(path, catalog);
    if (!bodies || bodies->size() != static_cast<std::size_t>(catalog.bmp.count))
        return "the thumbnail bodies are not one per BMP_ entry";
    return {};
}

// Every sprite frame drawn with its palette and every draw group image drawn, as the sprite
// commands do, from a walk of the archive's chunks.
std::string ReadGraphics(const std::string& path) {
    auto file = ArchiveFile::Open(path);
    if (!file)
        return "the archive could not be opened for its sprites";
    const ArchiveGraphics graphics = ReadArchiveGraphics(file.value());
    for (const auto& sprite : graphics.sprites) {
        if (sprite.value.frames.size() > kLargestFrameCount)
            return "a sprite with more frames than a sprite holds";
        // The total is kept in 64 bits so that summing every frame's pixels cannot wrap before it
        // is compared with the budget.
        std::uint64_t pixels = 0;
        for (const SpriteFrame& frame : sprite.value.frames) {
            pixels += frame.index.size();
            // Each frame is drawn with whatever palette PaletteForFrame picks; the output must
            // hold exactly one pixel per index entry.
            const SpritePalette* palette = PaletteForFrame(graphics, sprite.value, frame, nullptr);
            if (DrawSpriteFrame(frame, palette, {}).colour.pixels.size() != frame.index.size())
                return "a frame drawn to another size than its planes";
        }
        if (pixels > kLargestSpritePixels)
            return "a sprite decoded more pixels than its budget";
    }
    for (const auto& group : graphics.drawGroups)
        for (const DrawGroupImage& image : group.value.images) {
            std::vector<std::string> notices;
            // The expected size comes from the image's zoom alone, not from what the image
            // contains.
            const TileCanvas canvas = CanvasForZoom(image.zoom);
            if (DrawDrawGroupImage(graphics, image, {}, notices).pixels.size() !=
                static_cast<std::size_t>(canvas.width) * canvas.height)
                return "a draw group image drawn to another size than its canvas";
        }
    return {};
}

} // namespace

// Catalog checks run before the scan outcome is looked at, so even a scan that did not complete
// must leave well-formed tables.
std::string ExerciseReaders(const std::string& path, const std::filesystem::path& exportFolder) {
    ChunkCatalog catalog;
    const auto outcome = ScanArchive(path, catalog);
    if (!outcome)
        return "ScanArchive could not open the archive";
    if (std::string broken = CheckCatalog(catalog); !broken.empty())
        return broken;
    // A scan that opened the file but did not complete counts as success only when it left no
    // objects behind.
    if (outcome.value() != ScanOutcome::Scanned)
        return catalog.objd.count == 0 ? std::string() : "a failed scan left a catalog behind";

    const std::vector<ObjectRow> rows = MatchObjectRows(catalog);
    if (rows.size() != static_cast<std::size_t>(catalog.objd.count))
        return "MatchObjectRows gave another number of rows than objects";
    // The braced list builds every result before the loop looks at any of them, so all seven
    // reader groups always run; the first non-empty text in this order is returned.
    for (const std::string& broken :
         {ReadObjects(path, catalog), ReadDescriptions(path, catalog, rows),
          ReadStringTables(path, catalog, exportFolder), ReadListings(path, catalog),
          ReadPieMenus(path, catalog), ReadPalettesAndThumbnails(path, catalog),
          ReadGraphics(path)}) {
        if (!broken.empty())
            return broken;
    }
    return {};
}

} // namespace tessilor::testing
