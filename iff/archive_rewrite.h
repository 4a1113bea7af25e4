#pragma once
// Rewriting an archive with one chunk's body replaced, so that the chunk may change its length.
//
// The archive's layout is checked before anything is written (iff/archive_layout.h): every chunk
// keeps its place in the order, the chunks after it move by the change in its length, and the map
// keeps its size (iff/rewrite_plan.h). Each write here is one transaction
// (iff/archive_transaction.h): the new archive is written beside the old one, flushed, read back
// and checked, and only then renamed over the old archive: a check that fails leaves the old
// archive in place, and so does any failure of the disk.

#include "iff/ParseIFF.h"
#include "iff/archive_backup.h"
#include "iff/archive_layout.h"
#include "iff/atomic_file.h"
#include "iff/rewrite_plan.h"
#include "iff/verified_write.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tessilor {

// The largest body of the chunk that a rewrite replaces: it is held in memory, and no string
// table, pie menu or thumbnail comes near it (the readers take at most 301 texts of 65,535 bytes).
inline constexpr std::uint64_t kLargestRewrittenBody = 64u << 20;

// Gives the new body of the chunk from its old body, or the failure that stops the rewrite.
using BodyEdit =
    std::function<Result<std::vector<std::uint8_t>>(std::span<const std::uint8_t> oldBody)>;

struct RewriteRequest {
    std::uint64_t chunkOffset = 0; // the chunk whose body is replaced
    std::optional<ChunkCode> code; // when set, the type that chunk must have
    BodyEdit edit;
    // Copy the archive to its name with ".bak" added before the new archive takes its name, once
    // every check has passed and the new archive was read back.
    bool backup = false;
    // Whether zero bytes after the new body would change nothing any reader shows (a bitmap, a
    // table whose readers stop at its end marker). A body that may not gain them is refused when
    // its moved offsets would make the map read differently. Unset: it may not.
    std::function<bool(std::span<const std::uint8_t> newBody)> mayPad;
};

// Takes the archive's writers' lock, checks the archive at `path` against `shown`, asks the edit
// for the chunk's new body, writes the new archive beside the old one, reads it back, makes the
// backup and renames the new archive over the old one. Nothing is written unless the whole
// rewrite succeeds (the backup aside, which is made just before the rename). When the moved
// offsets would make the map read differently, the body gains a few zero bytes at its end, which
// no reader looks at. Failures: ReadOnlyArchive; NotRewritable with the reason (among them an
// archive with other hard links, which the rename would separate); the edit's own failure;
// BackupFailed, CannotCreateFile, WriteFailed, CannotOpen; RewriteCheckFailed (the new archive did
// not read back as written: a disk fault); ArchiveChanged (another program changed or replaced the
// archive since `shown` was read, or kept writing it: its change stays).
Status RewriteChunk(const std::string& path, const ChunkCatalog& shown,
                    const RewriteRequest& request);

// Gives an archive without a resource map (its header names no "rsmp" chunk) the map that lists
// every chunk of it (BuildResourceMap, iff/chunk_walk.h): the map is appended at the end and the
// header's map offset set to it. The new archive is written beside the old one, read back, and
// scanned: only when its scan gives exactly the catalog that the walk gave does it take the
// archive's name (after the backup, when asked). Refuses (NotRewritable, with the reason) an
// archive that has a map, that is none, whose chunks do not tile the file, or that no map can list
// as it is (more than 255 chunks of a type, a name that the map's code search would misread);
// otherwise the failures of RewriteChunk. On success, the catalog the new archive scans to.
Result<ChunkCatalog> AddResourceMap(const std::string& path, bool backup);

// The largest data a chunk of this type may take by an import: the readers of the types Tessilor
// shows take the low 16 bits of a chunk's size, so those chunks stay below 65,536 bytes; any other
// chunk stays below kLargestRewrittenBody.
std::uint64_t LargestChunkData(const ChunkCode& code);

// A chunk as a walk of the archive found it, with the stamp of the file walked: an export or an
// import acts on that chunk only while the archive is still that file, unchanged, so that the
// chunk the user chose is the one written, whatever another writer moved meanwhile.
struct ChunkAsRead {
    std::uint64_t offset = 0;
    ChunkCode code{"    "};
    std::uint16_t id = 0;
    FileStamp stamp;
};

// Writes the data of the chunk (the bytes after its 76-byte header) to the new file `destination`
// through an AtomicFile, read back before it takes its name. A link under the destination's name
// is replaced, never followed. Fails with ArchiveChanged when the archive is no longer the file
// the chunk was found in (or changes during the copy), and with TargetExists when the destination
// is the archive itself, by any name.
Status ExportChunkData(const std::string& archivePath, const ChunkAsRead& chunk,
                       const std::string& destination, ExistingTarget existing);

// Replaces the data of the chunk through the rewrite, with its checks and (when asked) its
// backup. Under the writers' lock, in the file the rewrite copies, the archive must still be the
// file the chunk was found in, unchanged (ArchiveChanged otherwise). Refuses data longer than
// LargestChunkData of the chunk's type, and the map.
Status ImportChunkData(const std::string& archivePath, const ChunkAsRead& chunk,
                       std::vector<std::uint8_t> data, bool backup);

// Puts the backup back: the archive takes the bytes of BackupPath, and the archive as it was
// becomes the new backup, so that the revert itself can be undone. At every step each of the two
// versions lies in a file of its own name (the archive as it was first goes to BeforeRevertPath,
// which the last step renames over the backup), and every file is read back before it takes its
// name. Holds the writers' lock throughout. Refuses a backup that is not an archive Tessilor reads
// (NotRewritable), a read-only archive (ReadOnlyArchive) and an archive with several names.
Status RevertToBackup(const std::string& archivePath);

} // namespace tessilor
