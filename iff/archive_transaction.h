#pragma once
// One write of an archive. Whatever it changes (a chunk, the map, the whole file by a revert, or
// words patched in place), every write of an archive takes these steps, in this order:
//
//   1. the writers' lock is taken and the archive opened as the lock holds it (Begin);
//   2. the archive is checked against the stamp of the file the change was made on (expectStamp,
//      and the caller's own checks of what it read);
//   3. the new archive is written beside it (writeNewArchive), or the words are patched in place
//      (patch), and flushed once;
//   4. what was written is read back from the disk and compared with what was meant;
//   5. the stamp is checked again: a program that takes no lock may have changed it meanwhile;
//   6. what the change replaces is kept: the backup is made and read back, and the old file or
//      the old bytes are handed to the keeper of replaced archives (SetReplacedKeeper);
//   7. commit: the new archive takes the archive's name (patched words are on the disk already);
//   8. the archive is read anew: its name must lead to the file written, whose stamp is returned.
//
// A patch keeps the archive's own file, so it keeps what it replaces (6) before its first word;
// a rewrite keeps the old file itself as the backup once the new archive has taken its name.

#include "iff/archive_file.h"
#include "iff/archive_lock.h"
#include "iff/atomic_file.h"
#include "iff/verified_write.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessilor {

// New bytes over existing ones, in place.
struct PatchRun {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// What a write is about to replace, handed over before the commit: the archive as it is (the
// whole file for a rewrite; for a patch only the runs it overwrites change, and they still hold
// their old bytes).
struct ReplacedArchive {
    const std::string& path;
    ArchiveFile& file;
    std::span<const PatchRun> patched; // empty for a rewrite
};
// Keeps what a write replaces (a history of changes); its failure stops the write with nothing
// written. The sink serves the whole process; without one nothing is kept but the backup.
using ReplacedKeeper = std::function<Status(const ReplacedArchive& replaced)>;
void SetReplacedKeeper(ReplacedKeeper keeper);

// What a failed patch left: how many runs, from the first, are in the file, and the run whose
// write failed, which may hold a part of its new bytes.
struct PatchProgress {
    std::size_t written = 0;
    std::optional<std::size_t> failedRun;
};

class ArchiveTransaction {
  public:
    enum class Kind {
        Rewrite, // a new file takes the archive's name: an archive with other names is refused
        Patch,   // words are patched in place: they reach every name of the file
    };
    // Step 1. Fails with the failures of OpenLockedArchive; a rewrite refuses an archive with
    // other hard links (NotRewritable), which `undertaking` ("a rewrite") would separate.
    static Result<ArchiveTransaction> Begin(const std::string& path, Kind kind,
                                            const char* undertaking = "a rewrite");

    ArchiveTransaction(ArchiveTransaction&&) noexcept = default;
    ArchiveTransaction& operator=(ArchiveTransaction&&) noexcept = default;

    const std::string& path() const { return path_; }
    // The archive as the lock holds it: every check reads it.
    ArchiveFile& archive() { return *file_; }

    // Step 2: the archive is the file `read` was taken of, unchanged (ArchiveChanged otherwise,
    // saying what differs).
    Status expectStamp(const FileStamp& read) const;

    // Steps 3 and 4 of a rewrite: the new archive, made of the pieces (runs of `source`, the
    // archive itself unless given), written beside the archive, flushed and read back.
    // `watch` sees the bytes as they pass, for a check made in the same pass.
    Result<AtomicFile> writeNewArchive(const std::vector<ArchivePiece>& pieces,
                                       ArchiveFile* source = nullptr,
                                       const PassingBytes& watch = {});
    // Steps 5 to 8 of a rewrite: the new archive takes the archive's name, and the archive as it
    // was becomes the backup when asked. The stamp of the archive read anew.
    Result<FileStamp> commit(AtomicFile& newArchive, bool backup);

    // Steps 5 to 8 of a patch: `backUp` (when given) and the keeper run first; then the runs are
    // written, flushed, read back, and the archive is read anew. `progress` tells how many runs
    // reached the file when the patch fails part way.
    Result<FileStamp> patch(std::span<const PatchRun> runs, const std::function<Status()>& backUp,
                            PatchProgress& progress);

  private:
    ArchiveTransaction(std::string path, ArchiveLock lock, ArchiveFile file)
        : path_(std::move(path)), lock_(std::move(lock)), file_(std::move(file)),
          read_(file_->stamp()) {}
    // Step 6's hand-over: the one place that sees what a change replaces before it is committed.
    Status keepReplaced(std::span<const PatchRun> patched);
    // Step 8.
    Result<FileStamp> readAnew() const;

    std::string path_;
    ArchiveLock lock_;
    std::optional<ArchiveFile> file_; // closed before the rename: Windows renames no open file
    FileStamp read_;                  // the archive as the lock found it
};

// The failure of a write that left the archive as it was, saying so.
Failure OldArchiveKept(Failure failure, const std::string& path);

// A new file made from runs of `source` (an export, a copy with fresh GUIDs): written, flushed,
// read back, and given its name only while `source` is still the file `sourceStamp` was taken of,
// unchanged (ArchiveChanged otherwise, saying `changed`): a change made during the copy would give
// bytes of neither version.
Status CommitCopy(ArchiveFile& source, const std::string& sourcePath,
                  const std::vector<ArchivePiece>& pieces, AtomicFile& out, const char* changed);

} // namespace tessilor
