#include "iff/archive_transaction.h"

#include "iff/archive_backup.h"
#include "iff/new_file_system.h"

#include <cerrno>
#include <cstring>

namespace tessilor {

namespace {

ReplacedKeeper gReplacedKeeper;

Failure Changed(std::string why) {
    return Failure{ArchiveError::ArchiveChanged, std::move(why)};
}

Failure ChangedMeanwhile() {
    return Changed("another program changed it meanwhile");
}

} // namespace

void SetReplacedKeeper(ReplacedKeeper keeper) {
    gReplacedKeeper = std::move(keeper);
}

Failure OldArchiveKept(Failure failure, const std::string& path) {
    if (failure.error == ArchiveError::WriteFailed ||
        failure.error == ArchiveError::CannotCreateFile)
        failure.reason += (failure.reason.empty() ? "" : "; ") + path + " was left as it was";
    return failure;
}

Result<ArchiveTransaction> ArchiveTransaction::Begin(const std::string& path, Kind kind,
                                                     const char* undertaking) {
    // Every writer of the archive waits for this one from here until its last write: none can
    // pass its checks on the file this one changes.
    auto locked = OpenLockedArchive(path, kind == Kind::Patch);
    if (!locked)
        return locked.failure();
    // Only this name would show a rewrite; the others would keep the old archive.
    if (kind == Kind::Rewrite && locked->file.linkCount() > 1)
        return Failure{ArchiveError::NotRewritable,
                       "it has " + std::to_string(locked->file.linkCount()) +
                           " names (hard links), which " + undertaking +
                           " would separate: only this name would show the change, the others "
                           "would keep the old archive"};
    return ArchiveTransaction(path, std::move(locked->lock), std::move(locked->file));
}

Status ArchiveTransaction::expectStamp(const FileStamp& read) const {
    if (read_.identity != read.identity)
        return Changed("another file has taken its place");
    if (read_.size != read.size)
        return Changed("its size changed");
    if (read_.modified != read.modified)
        return Changed("it was modified");
    return Success();
}

Result<AtomicFile> ArchiveTransaction::writeNewArchive(const std::vector<ArchivePiece>& pieces,
                                                       ArchiveFile* source,
                                                       const PassingBytes& watch) {
    // A folder that takes no new file, or where only the archive's owner may replace it, refuses
    // the rewrite here, with no backup made.
    auto out = AtomicFile::Begin(path_, ExistingTarget::Replace);
    if (!out)
        return OldArchiveKept(out.failure(), path_);
    if (auto written =
            WriteVerifiedPieces(source ? *source : archive(), pieces, out.value(), watch);
        !written) {
        // A program that does not take the lock and patched the archive during the copy is what
        // most often makes the new file differ from what was planned.
        if (written.error() == ArchiveError::RewriteCheckFailed && !StillTheSameFile(path_, read_))
            return ChangedMeanwhile();
        return OldArchiveKept(written.failure(), path_);
    }
    return out;
}

Status ArchiveTransaction::keepReplaced(std::span<const PatchRun> patched) {
    if (!gReplacedKeeper)
        return Success();
    return gReplacedKeeper(ReplacedArchive{path_, archive(), patched});
}

Result<FileStamp> ArchiveTransaction::readAnew() const {
    auto named = ArchiveFile::Open(path_);
    if (!named)
        return Failure{ArchiveError::CannotOpen,
                       "it was written, but could not be opened again: " + named.failure().reason};
    return named->stamp();
}

// Gives the new archive, written and read back, the archive's name, and keeps the archive as it
// was as the backup when asked. A program that takes no writers' lock may still change or replace
// the archive up to this moment: its change must not be renamed away.
//
// Where the system exchanges two names in one step, the new archive and the old one swap names,
// and only then is the old one checked: unchanged, it becomes the backup (or is removed); changed,
// the names swap back and the change stays. What remains is a write through a descriptor that the
// other program opened before the swap: it lands in the old file, which is then the backup.
// Elsewhere the backup is copied first under a hidden name, the archive is checked once more just
// before the rename, and the backup takes its name only once the new archive has taken its own: an
// archive that cannot be replaced leaves the older backup as it was.
Result<FileStamp> ArchiveTransaction::commit(AtomicFile& newArchive, bool backup) {
    if (!StillTheSameFile(path_, read_))
        return ChangedMeanwhile();
    if (backup) {
        if (auto refused = BackupNameRefused(path_))
            return *refused;
        // The old file itself becomes the backup: on the disk before it is named so.
        (void)archive().flush();
    }
    if (Status kept = keepReplaced({}); !kept)
        return kept.failure();
    ReachWriteStep(WriteStep::BeforeArchiveReplaced);
    const Result<bool> exchanged =
        newArchive.commitByExchange([&](const std::string& oldFile) -> Status {
            if (!StillTheSameFile(oldFile, read_))
                return ChangedMeanwhile();
            if (!backup) {
                new_file::RemoveFile(oldFile);
                return Success();
            }
            if (Status moved =
                    new_file::MoveOver(oldFile, BackupPath(path_), ExistingTarget::Replace);
                !moved)
                return Failure{ArchiveError::BackupFailed, moved.failure().reason};
            return Success();
        });
    if (!exchanged)
        return OldArchiveKept(exchanged.failure(), path_);
    if (exchanged.value())
        return readAnew();

    std::optional<AtomicFile> backupFile;
    if (backup) {
        auto written = WriteBackup(archive(), path_, newArchive.destination());
        if (!written)
            return written.failure();
        backupFile.emplace(std::move(written.value()));
    }
    if (!StillTheSameFile(path_, read_))
        return ChangedMeanwhile();
    // Windows cannot give an open file's name to another; the lock stays until the rename.
    file_.reset();
    if (auto committed = newArchive.commit(); !committed)
        return OldArchiveKept(committed.failure(), path_);
    if (backupFile) {
        if (Status named = backupFile->commit(); !named)
            return Failure{ArchiveError::WriteFailed,
                           "the new archive was written, but the backup of the archive as it was "
                           "could not take the name " +
                               BackupPath(path_) + " (" + named.failure().reason + ")"};
    }
    return readAnew();
}

Result<FileStamp> ArchiveTransaction::patch(std::span<const PatchRun> runs,
                                            const std::function<Status()>& backUp,
                                            PatchProgress& progress) {
    ArchiveFile& file = archive();
    if (backUp) {
        if (const Status made = backUp(); !made)
            return made.failure();
    }
    if (Status kept = keepReplaced(runs); !kept)
        return kept.failure();
    // A program that takes no lock may have replaced the archive meanwhile (during the backup):
    // the words would go into the old file, which no name shows any more.
    ReachWriteStep(WriteStep::BeforeFirstPatch);
    if (!StillTheSameFile(path_, read_))
        return Changed("another program changed or replaced it meanwhile");
    for (const PatchRun& run : runs) {
        if (!file.patch(run.offset, run.bytes.data(), run.bytes.size())) {
            progress.failedRun = progress.written;
            return Failure{ArchiveError::WriteFailed, std::strerror(errno)};
        }
        ++progress.written;
    }
    if (!file.flush())
        return Failure{ArchiveError::WriteFailed, std::strerror(errno)};
    for (const PatchRun& run : runs) {
        std::vector<std::uint8_t> onDisk(run.bytes.size());
        if (!file.read(run.offset, onDisk.size(), onDisk.data()) || onDisk != run.bytes)
            return Failure{ArchiveError::RewriteCheckFailed, "the bytes read back at offset " +
                                                                 std::to_string(run.offset) +
                                                                 " differ from those written"};
    }
    ReachWriteStep(WriteStep::AfterLastPatch);
    auto named = ArchiveFile::Open(path_);
    if (!named || named->identity() != file.identity())
        return Changed("another file took its name while it was written: the change went into "
                       "the file it replaced");
    return named->stamp();
}

Status CommitCopy(ArchiveFile& source, const std::string& sourcePath,
                  const std::vector<ArchivePiece>& pieces, AtomicFile& out, const char* changed) {
    const Status written = WriteVerifiedPieces(source, pieces, out);
    if (!StillTheSameFile(sourcePath, source.stamp()))
        return Changed(changed);
    if (!written)
        return written;
    return out.commit();
}

} // namespace tessilor
