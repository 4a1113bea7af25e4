// strings, export-strings, dgrp, ttas, palette and thumbnails: the resource readers.

#include "cli/cli_support.h"
#include "iff/atomic_file.h"
#include "iff/file_path.h"
#include "viewers/draw_groups.h"
#include "viewers/palettes.h"
#include "viewers/pie_menu_strings.h"
#include "viewers/string_tables.h"
#include "viewers/thumbnail_bodies.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace tessilor::cli {

namespace {

namespace fs = std::filesystem;

// FILE INDEX of one entry of a table: the archive scanned and the index checked against the
// table. Without an archive, the command has already failed with `status`.
struct EntryRequest {
    // Empty when loading failed or the index was refused; status then holds the exit code the
    // command returns.
    std::optional<ScannedArchive> archive;
    int index = 0;
    int status = kDone;
};

// The member pointer picks which catalog table the index is parsed against, for example
// &ChunkCatalog::strs for STR#. A failed load passes on LoadArchive's status, and a refused index
// gives kUsageError.
EntryRequest LoadEntry(const Arguments& arguments, ChunkTable ChunkCatalog::*table,
                       const char* tableName) {
    LoadResult loaded = LoadArchive(arguments.file);
    if (!loaded.archive)
        return {std::nullopt, 0, loaded.status};
    const auto index = ParseIndex(arguments.index, loaded.archive->catalog.*table, tableName);
    if (!index)
        return {std::nullopt, 0, kUsageError};
    return {std::move(loaded.archive), *index, kDone};
}

// Exports without --dir go into the current folder: a program installed in a system folder
// cannot write beside itself.
fs::path CurrentFolder() {
    // The error_code overload reports failure instead of throwing. The fallback "." is a relative
    // path that still names the current folder.
    std::error_code error;
    fs::path folder = fs::current_path(error);
    return error ? fs::path(".") : folder;
}

// Every read or write failure of these commands exits with kFileError, and its message names the
// given path.
int FileFailure(const Failure& failure, const std::string& path) {
    return Fail(kFileError, DescribeFailure(failure, path));
}

Json Numbers(std::initializer_list<int> values) {
    Json array = Json::array();
    for (const int value : values)
        array.push(value);
    return array;
}

// Recurses through the menu tree. A group has a null entryIndex. A command is a leaf written
// without a children key. Plain and group nodes always carry a children array, which may be empty.
Json MenuNodeDocument(const MenuNode& node) {
    const char* kind = node.kind == MenuNodeKind::Plain   ? "plain"
                       : node.kind == MenuNodeKind::Group ? "group"
                                                          : "command";
    Json document =
        Json::object()
            .set("kind", kind)
            .set("text", Text(node.text))
            .set("entryIndex", node.kind == MenuNodeKind::Group ? Json() : Json(node.entryIndex));
    if (node.kind == MenuNodeKind::Command)
        return document;
    Json children = Json::array();
    for (const MenuNode& child : node.children)
        children.push(MenuNodeDocument(child));
    document.set("children", std::move(children));
    return document;
}

} // namespace

int StringsCommand(const Arguments& arguments) {
    EntryRequest request = LoadEntry(arguments, &ChunkCatalog::strs, "STR#");
    if (!request.archive)
        return request.status;
    ScannedArchive& archive = *request.archive;
    const int index = request.index;
    auto table = ReadStringTable(archive.path, archive.catalog, index);
    if (!table)
        return FileFailure(table.failure(), archive.path);
    Json strings = Json::array();
    for (const std::string& string : table->strings)
        strings.push(Text(ShownString(string)));
    Print(Json::object()
              .set("id", table->id)
              .set("name", Text(archive.catalog.strs.entries[static_cast<std::size_t>(index)].name))
              .set("strings", std::move(strings)));
    return kDone;
}

// Takes the same loading and index steps as LoadEntry, written out inline.
int ExportStringsCommand(const Arguments& arguments) {
    LoadResult loaded = LoadArchive(arguments.file);
    if (!loaded.archive)
        return loaded.status;
    ScannedArchive& archive = *loaded.archive;
    const auto index = ParseIndex(arguments.index, archive.catalog.strs, "STR#");
    if (!index)
        return kUsageError;
    // As the Strings Editor does: the table is read when it is selected, then exported.
    auto table = ReadStringTable(archive.path, archive.catalog, *index);
    if (!table)
        return FileFailure(table.failure(), archive.path);
    // Without --dir the export goes into the process's current folder.
    const fs::path folder = arguments.dir ? PathFromUtf8(*arguments.dir) : CurrentFolder();
    auto exported = ExportStringTable(archive.path, archive.catalog, *index, folder);
    if (!exported) {
        // CannotOpen is reported against the archive. Any other error is reported against the path
        // the table would have been exported to.
        const bool archiveFailed = exported.error() == ArchiveError::CannotOpen;
        return FileFailure(
            exported.failure(),
            archiveFailed ? archive.path
                          : Utf8FromPath(StringTableExportPath(archive.catalog, *index, folder)));
    }
    Print(Json::object().set("path", Utf8FromPath(exported.value())));
    return kDone;
}

int DgrpCommand(const Arguments& arguments) {
    EntryRequest request = LoadEntry(arguments, &ChunkCatalog::dgrp, "DGRP");
    if (!request.archive)
        return request.status;
    const ScannedArchive& archive = *request.archive;
    const int index = request.index;
    auto listing = ReadDrawGroup(archive.path, archive.catalog, index);
    if (!listing)
        return FileFailure(listing.failure(), archive.path);
    Json rows = Json::array();
    for (const auto& row : listing->rows) {
        Json numbers = Json::array();
        // Each signed 16-bit value is widened to int before it goes into the JSON array.
        for (const std::int16_t value : row)
            numbers.push(int{value});
        rows.push(std::move(numbers));
    }
    // rowCount is printed as the listing holds it, apart from the length of the rows array.
    Print(Json::object().set("rowCount", int{listing->rowCount}).set("rows", std::move(rows)));
    return kDone;
}

int TtasCommand(const Arguments& arguments) {
    EntryRequest request = LoadEntry(arguments, &ChunkCatalog::ttas, "TTAs");
    if (!request.archive)
        return request.status;
    ScannedArchive& archive = *request.archive;
    const int index = request.index;
    auto menu = ReadPieMenuStrings(archive.path, archive.catalog, index);
    if (!menu)
        return FileFailure(menu.failure(), archive.path);
    Json entries = Json::array();
    for (const PieMenuEntry& entry : menu->entries)
        entries.push(Json::object().set("text", Text(entry.text)).set("note", Text(entry.note)));
    Json tree = Json::array();
    // The tree is built from the same entries as the flat list, so each command's entryIndex can
    // be matched against that list.
    for (const MenuNode& node : BuildMenuTree(menu->entries))
        tree.push(MenuNodeDocument(node));
    Print(Json::object()
              .set("id", menu->id)
              .set("entries", std::move(entries))
              .set("tree", std::move(tree)));
    return kDone;
}

int PaletteCommand(const Arguments& arguments) {
    EntryRequest request = LoadEntry(arguments, &ChunkCatalog::palt, "PALT");
    if (!request.archive)
        return request.status;
    const ScannedArchive& archive = *request.archive;
    const int index = request.index;
    auto palette = ReadPaletteColors(archive.path, archive.catalog, index);
    if (!palette)
        return FileFailure(palette.failure(), archive.path);
    Json colors = Json::array();
    for (const PaletteColor& color : palette->colors)
        colors.push(Numbers({color.red, color.green, color.blue}));
    Print(Json::object().set("id", palette->id).set("colors", std::move(colors)));
    return kDone;
}

// Writes every thumbnail body of the archive as a .bmp file into --dir. It then prints one record
// per body, giving its catalog id and name, its byte count and the path written.
int ThumbnailsCommand(const Arguments& arguments) {
    LoadResult loaded = LoadArchive(arguments.file);
    if (!loaded.archive)
        return loaded.status;
    const ScannedArchive& archive = *loaded.archive;
    // Every body is read before the first file is written.
    auto bodies = ReadThumbnailBodies(archive.path, archive.catalog);
    if (!bodies)
        return FileFailure(bodies.failure(), archive.path);
    // The parser makes --dir required here.
    const fs::path folder = PathFromUtf8(arguments.dir.value_or(""));
    std::vector<std::string> names;
    std::vector<fs::path> files;
    // Files are named by position: the third body goes to thumbnail-2.bmp.
    for (std::size_t j = 0; j < bodies->size(); ++j) {
        names.push_back("thumbnail-" + std::to_string(j) + ".bmp");
        files.push_back(folder / names.back());
    }
    // The listing is printed only after WriteFilesTogether returns kDone; any other status is
    // returned unchanged.
    if (const int status = WriteFilesTogether(folder, names, bodies.value()); status != kDone)
        return status;

    Json list = Json::array();
    for (std::size_t j = 0; j < bodies->size(); ++j) {
        // Body j is paired with the j-th entry of the bmp table, so the records follow the order
        // in which ReadThumbnailBodies returned the bodies.
        const ChunkEntry& entry = archive.catalog.bmp.entries[j];
        list.push(Json::object()
                      .set("index", static_cast<int>(j))
                      .set("id", entry.id)
                      .set("name", Text(entry.name))
                      .set("bytes", static_cast<std::uint64_t>(bodies.value()[j].size()))
                      .set("path", Utf8FromPath(files[j])));
    }
    // The printed result is a bare array, one object per file, with no wrapping object.
    Print(list);
    return kDone;
}

} // namespace tessilor::cli
