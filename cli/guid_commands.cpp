// guids, new-guid and catalog: the objects of a whole download folder that share a GUID, a fresh
// GUID written into one of them, and every object of the folder, one row each. Two objects with one
// GUID make one of them vanish from the game, so every pair counts, in one archive or in two.
//
// Each archive is opened once; the scan reads its header, its map and the labels and catalog
// IDs of its objects, and the GUID adds four bytes per object. Thumbnails and the rest of the
// file are never read, so the work per archive does not grow with its size. The walk takes each
// entry's type from the folder listing and looks at a file only when it is a link; the open's
// one look at the file tells what it is and which file it is, so an archive reached by two paths
// counts once.

#include "cli/cli_support.h"
#include "iff/archive_rewrite.h"
#include "iff/archive_search.h"
#include "iff/chunk_walk.h"
#include "iff/file_path.h"
#include "objects/folder_catalog.h"
#include "objects/guid_clone.h"
#include "objects/object_definition.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <ranges>
#include <unordered_set>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tessilor::cli {

namespace {

// One object that holds a GUID.
struct Holder {
    std::string guid;       // eight hex digits: sorting them sorts the output
    std::size_t archive;    // index into the scanned archives
    int index;              // object index in the archive's OBJD table
    std::string objectName; // as stored; made text only when it is shown
};

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(2) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// Rewrites one line on standard error, at most a few times a second, when someone watches it.
class Progress {
  public:
    explicit Progress(std::size_t total) : total_(total), shown_(StandardErrorIsTerminal()) {}
    void update(std::size_t done, bool last = false) {
        if (!shown_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!last && now - lastShown_ < std::chrono::milliseconds(100))
            return;
        lastShown_ = now;
        std::fprintf(stderr, "\rScanned %zu of %zu archives", done, total_);
        if (last)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }

  private:
    std::size_t total_;
    bool shown_;
    std::chrono::steady_clock::time_point lastShown_{};
};

} // namespace

int GuidsCommand(const Arguments& arguments) {
    FoundArchives found = FindArchives(arguments.paths);

    std::int64_t archives = 0;
    std::int64_t objects = 0;
    // Every object with a GUID, sorted by GUID once all are read: a folder holds tens of
    // thousands, nearly all of them unique.
    std::vector<Holder> holders;
    ChunkCatalog catalog;
    // Archives already scanned, by file identity: a file named on its own and inside its folder,
    // a folder named twice, a link or a second hard link to it, or the name in another case on
    // a system that ignores case, counts once, under the path that reached it first.
    std::unordered_set<FileIdentity, FileIdentityHash> scanned;
    Progress progress(found.archives.size());
    for (std::size_t a = 0; a < found.archives.size(); ++a) {
        progress.update(a);
        const std::string& path = found.archives[a];
        auto opened = ArchiveFile::Open(path);
        if (!opened) {
            const Failure& failure = opened.failure();
            found.unreadable.push_back(
                {path, failure.reason.empty() ? DescribeFailure(failure, path) : failure.reason});
            continue;
        }
        ArchiveFile& file = opened.value();
        if (const auto& identity = file.identity(); identity && !scanned.insert(*identity).second)
            continue;
        const ScanOutcome outcome = ScanArchive(file, catalog);
        if (outcome != ScanOutcome::Scanned) {
            found.unreadable.push_back({path, DescribeUnscanned(file, outcome).text});
            continue;
        }
        ++archives;
        objects += catalog.objd.count;
        for (int i = 0; i < catalog.objd.count; ++i) {
            const ChunkEntry& object = *catalog.objd.entry(i);
            // An object whose GUID would lie past the end of the file has none to share.
            if (auto guid = ReadObjectGuid(file, object))
                holders.push_back({std::move(*guid), a, i, object.objectName});
        }
    }
    progress.update(found.archives.size(), true);

    Json unreadable = Json::array();
    for (UnusablePath& entry : found.unreadable)
        unreadable.push(Json::object()
                            .set("path", std::move(entry.path))
                            .set("reason", std::move(entry.reason)));
    // Holders of one GUID stay in the order in which they were found.
    std::stable_sort(holders.begin(), holders.end(),
                     [](const Holder& l, const Holder& r) { return l.guid < r.guid; });
    Json conflicts = Json::array();
    bool shared = false;
    for (auto first = holders.begin(); first != holders.end();) {
        const auto last = std::find_if(first, holders.end(),
                                       [&](const Holder& h) { return h.guid != first->guid; });
        if (last - first >= 2) {
            shared = true;
            Json list = Json::array();
            for (auto holder = first; holder != last; ++holder)
                list.push(Json::object()
                              .set("path", found.archives[holder->archive])
                              .set("index", holder->index)
                              .set("objectName", Text(holder->objectName)));
            conflicts.push(Json::object().set("guid", first->guid).set("objects", std::move(list)));
        }
        first = last;
    }
    Print(Json::object()
              .set("archives", archives)
              .set("objects", objects)
              .set("unreadable", std::move(unreadable))
              .set("conflicts", std::move(conflicts)));
    return arguments.exitCode && shared ? kConflictsFound : kDone;
}

int NewGuidCommand(const Arguments& arguments) {
    // The index is checked against the archive as every command checks it: a usage error.
    LoadResult loaded = LoadArchive(arguments.file);
    if (!loaded.archive)
        return loaded.status;
    const auto index = ParseIndex(arguments.index, loaded.archive->catalog.objd, "OBJD");
    if (!index)
        return kUsageError;

    NewGuidRequest request;
    request.archive = arguments.file;
    request.objectIndex = *index;
    request.uniqueIn = arguments.uniqueIn;
    request.backUp = !arguments.noBackup;
    Result<NewGuidReport> given = GiveNewGuid(request);
    if (!given) {
        const Failure& failure = given.failure();
        if (failure.error == ArchiveError::IndexOutsideTable)
            return Fail(kArchiveChanged,
                        DescribeFailure({ArchiveError::ArchiveChanged, "it has fewer objects now"},
                                        request.archive));
        return FailWith(failure, request.archive);
    }
    const NewGuidReport& report = given.value();
    if (report.outcome != ScanOutcome::Scanned) { // replaced by a file that is no archive
        Print(OutcomeDocument(report.outcome, request.archive));
        return Fail(kNotScanned, request.archive + " was not scanned: " +
                                     ScanOutcomeName(report.outcome) + "; nothing was written.");
    }
    // The GUIDs of an archive that could not be scanned were not avoided: say which.
    for (const UnusablePath& unread : report.unreadable)
        std::cerr << kErrorPrefix << "Not searched for GUIDs: " << unread.path << " ("
                  << unread.reason << ").\n";
    Print(Json::object()
              .set("path", request.archive)
              .set("index", report.objectIndex)
              .set("objectName", Text(report.objectName))
              .set("oldGuid", GuidHex(report.oldGuid))
              .set("newGuid", GuidHex(report.newGuid))
              .set("backup", report.backedUp ? Json(BackupPath(request.archive)) : Json()));
    return kDone;
}

namespace {

// The time as UTC text, "2026-12-13T15:17:16Z": what `date -u -Iseconds` and jq read.
std::string UtcTime(std::int64_t nanoseconds) {
    using namespace std::chrono;
    const sys_seconds time =
        floor<seconds>(sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(nanoseconds)));
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(time - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()));
    return text;
}

// A path as the user sees it in the folder named: relative to the first folder named that holds
// it, or the file's own name when it was named on its own.
std::string FileInFolders(const std::string& path, const std::vector<std::string>& folders) {
    const auto separator = [](char c) {
        return c == '/' || (std::filesystem::path::preferred_separator == '\\' && c == '\\');
    };
    std::optional<std::filesystem::path> file;
    for (const std::string& folder : folders) {
        // The walk joins names to the folder as it was named, so the folder is nearly always
        // the path's plain beginning; only another spelling of it needs the path rules.
        std::string_view named = folder;
        while (named.size() > 1 && separator(named.back()))
            named.remove_suffix(1);
        if (path.size() > named.size() + 1 && path.compare(0, named.size(), named) == 0 &&
            separator(path[named.size()]) && !separator(path[named.size() + 1]))
            return path.substr(named.size() + 1);
        if (!file)
            file = PathFromUtf8(path);
        const std::filesystem::path relative = file->lexically_relative(PathFromUtf8(folder));
        if (!relative.empty() && relative != "." && *relative.begin() != "..")
            return Utf8FromPath(relative);
    }
    return Utf8FromPath(PathFromUtf8(path).filename());
}

// What every row of one archive shows alike, written as JSON once per archive: a folder's rows
// come archive by archive.
struct ArchiveColumns {
    const std::string* archive = nullptr; // the path these were written for
    std::string path;
    std::string file;
    std::string size;
    std::string modified;
};

// Archive text as UTF-8: the text itself when it is ASCII, as nearly all is, else its
// conversion, kept in `converted`.
std::string_view Utf8Text(const std::string& archiveText, std::string& converted) {
    if (std::all_of(archiveText.begin(), archiveText.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return archiveText;
    converted = Text(archiveText);
    return converted;
}

void WriteRow(std::string& out, const CatalogRow& row, const std::vector<std::string>& folders,
              ArchiveColumns& columns) {
    if (columns.archive == nullptr || *columns.archive != row.archive) {
        columns.archive = &row.archive;
        columns.path = JsonString(row.archive);
        columns.file = JsonString(FileInFolders(row.archive, folders));
        columns.size = std::to_string(row.fileSize);
        columns.modified = JsonString(UtcTime(row.modified));
    }
    // The rows lie two levels deep: in "objects", in the document.
    static const JsonName kPath("path", 2), kFile("file", 2), kIndex("index", 2),
        kObjectName("objectName", 2), kId("id", 2), kPrice("price", 2), kRoomName("roomName", 2),
        kTypeName("typeName", 2), kCatalogName("catalogName", 2), kDescription("description", 2),
        kGuid("guid", 2), kHeldByOthers("heldByOthers", 2), kSize("size", 2),
        kModified("modified", 2);
    std::string converted[3];
    JsonObjectWriter object(out, 2);
    object.written(kPath, columns.path)
        .written(kFile, columns.file)
        .number(kIndex, row.objectIndex)
        .text(kObjectName, Utf8Text(row.objectName, converted[0]))
        .number(kId, row.chunkId)
        .number(kPrice, row.price)
        .text(kRoomName, row.roomName)
        .text(kTypeName, row.typeName)
        .text(kCatalogName, Utf8Text(row.catalogName, converted[1]))
        .text(kDescription, Utf8Text(row.description, converted[2]));
    if (row.guid)
        object.text(kGuid, *row.guid);
    else
        object.null(kGuid);
    object.number(kHeldByOthers, row.sharers)
        .written(kSize, columns.size)
        .written(kModified, columns.modified)
        .close();
}

Json UnreadableDocument(const UnreadableArchive& archive, const std::vector<std::string>& folders) {
    // A file that could not even be opened has no size or time to tell.
    const bool known = archive.modified != 0 || archive.fileSize != 0;
    return Json::object()
        .set("path", archive.path)
        .set("file", FileInFolders(archive.path, folders))
        .set("reason", archive.reason)
        .set("size", known ? Json(archive.fileSize) : Json())
        .set("modified", known ? Json(UtcTime(archive.modified)) : Json());
}

} // namespace

int CatalogCommand(const Arguments& arguments) {
    // The rows come from the unit that the Downloads browser lists, so the two never disagree.
    FolderCatalogReader reader(arguments.paths);
    // Each archive's rows stay as they were read: tens of thousands of rows, never moved again.
    std::vector<std::vector<CatalogRow>> archiveRows;
    std::vector<UnreadableArchive> unreadable;
    for (const UnusablePath& unusable : reader.unusablePaths())
        unreadable.push_back(UnusableArchive(unusable));
    std::int64_t archives = 0;
    Progress progress(reader.archiveCount());
    for (std::size_t a = 0; a < reader.archiveCount(); ++a) {
        progress.update(a);
        ArchiveRows read = reader.read(a);
        if (read.unreadable) {
            unreadable.push_back(std::move(*read.unreadable));
            continue;
        }
        // A file already read under another path gives nothing, not even an identity.
        if (read.identity || !read.objects.empty())
            ++archives;
        if (!read.objects.empty())
            archiveRows.push_back(std::move(read.objects));
    }
    progress.update(reader.archiveCount(), true);
    auto rows = std::views::join(archiveRows);
    CountSharers(rows);

    // Each filter keeps one kind of row; with neither, every row is printed.
    const bool anyFilter = arguments.onlyConflicts || arguments.onlyUnreadable;
    const bool showObjects = !anyFilter || arguments.onlyConflicts;
    const bool showUnreadable = !anyFilter || arguments.onlyUnreadable;
    const std::vector<std::string>& folders = arguments.paths;
    JsonDocumentPrinter document(stdout);
    document.member("archives", archives);
    ArchiveColumns columns;
    document.listMember("objects", rows, [&](std::string& out, const CatalogRow& row) {
        if (!showObjects || (arguments.onlyConflicts && row.sharers == 0))
            return false;
        WriteRow(out, row, folders, columns);
        return true;
    });
    document.listMember("unreadable", unreadable,
                        [&](std::string& out, const UnreadableArchive& archive) {
                            if (!showUnreadable)
                                return false;
                            out += UnreadableDocument(archive, folders).dumpNested(2);
                            return true;
                        });
    document.close();
    const bool shared = std::any_of(rows.begin(), rows.end(),
                                    [](const CatalogRow& row) { return row.sharers > 0; });
    return arguments.exitCode && shared ? kConflictsFound : kDone;
}

} // namespace tessilor::cli
