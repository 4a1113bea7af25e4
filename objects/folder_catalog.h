#pragma once
// The objects of a whole folder of archives, one row each: what the Downloads browser lists and
// `tessilor-cli catalog` prints. Both take their rows from here, so they never disagree.
//
// Archives are found as `guids` finds them (FindArchives: one walk, every ".iff" in any case) and
// each file is read once, by its identity: a second name, a link or the same folder named twice
// adds nothing. An archive that cannot be read is kept with the reason, never dropped. Each
// archive is opened once; an object row costs its record's two field groups, its catalog
// description and its GUID, never a thumbnail.

#include "iff/ParseIFF.h"
#include "iff/archive_file.h"
#include "iff/archive_search.h"

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessilor {

struct CatalogRow {
    std::string archive;            // the path that reached the archive first
    int objectIndex = 0;            // in the archive's OBJD table
    std::string objectName;         // as stored: archive text
    std::int32_t chunkId = 0;       // the OBJD chunk's ID
    std::uint32_t objectOffset = 0; // the OBJD chunk's offset: its record names its draw group
    std::int16_t price = 0;
    std::string roomName; // as the main window names the buy-mode room and type
    std::string typeName;
    std::string catalogName;         // archive text; empty without a catalog description
    std::string description;         // its first line
    std::optional<std::string> guid; // eight hex digits as `guids` prints it; none past the end
    int bmpIndex = -1;               // the BMP_ entry of its thumbnail, -1 for none
    std::optional<std::uint32_t> thumbnailOffset; // that entry's chunk, read only when shown
    std::uint64_t fileSize = 0;
    std::int64_t modified = 0; // nanoseconds since the system's epoch
    int sharers = 0;           // how many other rows hold the same GUID
};

struct UnreadableArchive {
    std::string path;
    std::string reason;
    std::uint64_t fileSize = 0;
    std::int64_t modified = 0;
};

// What one archive gives: its object rows, or why it gives none.
struct ArchiveRows {
    std::vector<CatalogRow> objects;
    std::optional<UnreadableArchive> unreadable;
    std::optional<FileIdentity> identity; // the file read, where the system tells
};

// A path the walk could not use, listed as an unreadable archive with the walk's reason: it has no
// size or time to tell.
inline UnreadableArchive UnusableArchive(const UnusablePath& path) {
    return {path.path, path.reason, 0, 0};
}

// Reads one archive's rows (no walk, no check for a second name).
ArchiveRows ReadArchiveRows(const std::string& path);
// The same, scanning into `scratch`: a catalog filled again and again keeps the room of its
// tables, which saves a folder of archives most of its allocations.
ArchiveRows ReadArchiveRows(const std::string& path, ChunkCatalog& scratch);

// A folder read one archive at a time, so that a window can show its progress, stop, and show
// rows as they come.
class FolderCatalogReader {
  public:
    // Walks the files and folders now; reads nothing yet.
    explicit FolderCatalogReader(const std::vector<std::string>& paths);

    std::size_t archiveCount() const { return found_.archives.size(); }
    const std::string& archivePath(std::size_t i) const { return found_.archives[i]; }
    // Paths the walk could not use (a folder that cannot be listed, a link to nothing, a pipe
    // named like an archive), with the reason.
    const std::vector<UnusablePath>& unusablePaths() const { return found_.unreadable; }

    // Reads archive `i` of the walk. A file already read under another path gives nothing.
    ArchiveRows read(std::size_t i);

  private:
    FoundArchives found_;
    ChunkCatalog catalog_;
    // The identities lie together in one pool rather than scattered among the rows read: each
    // archive looks them up, and a walk through scattered memory costs more than the look.
    std::pmr::monotonic_buffer_resource identities_;
    std::pmr::unordered_set<FileIdentity, FileIdentityHash> read_{&identities_};
};

// Sets every row's `sharers`: how many other rows hold its GUID. Takes any range of rows: a whole
// folder's rows are best kept archive by archive, as they were read, and never moved.
template <class Rows> void CountSharers(Rows& rows) {
    // Sorting the rows by GUID is many times quicker than hashing the texts of tens of thousands
    // of rows; a GUID's eight digits, read as one number, order nearly every pair at once.
    struct Held {
        std::uint64_t lead; // the first eight bytes, the first byte highest
        std::string_view guid;
        CatalogRow* row;
    };
    std::vector<Held> held;
    for (CatalogRow& row : rows) {
        row.sharers = 0;
        if (!row.guid)
            continue;
        std::uint64_t lead = 0;
        for (std::size_t i = 0; i < 8; ++i)
            lead =
                lead << 8 | (i < row.guid->size() ? static_cast<unsigned char>((*row.guid)[i]) : 0);
        held.push_back({lead, *row.guid, &row});
    }
    std::sort(held.begin(), held.end(), [](const Held& l, const Held& r) {
        return l.lead != r.lead ? l.lead < r.lead : l.guid < r.guid;
    });
    for (auto first = held.begin(); first != held.end();) {
        auto last = first;
        while (last != held.end() && last->guid == first->guid)
            ++last;
        const int others = static_cast<int>(last - first) - 1;
        for (; first != last; ++first)
            first->row->sharers = others;
    }
}

} // namespace tessilor
