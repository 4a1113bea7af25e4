#pragma once
// The backup of an archive: the archive as it was, kept beside it as "FILE.bak". It is a new file
// under its own name: a link planted there is replaced, never followed, and nothing of an older
// backup (owner, mode) passes to it; it takes the archive's looks. Like every new file it is
// written whole, flushed, read back and only then named.

#include "iff/archive_file.h"
#include "iff/atomic_file.h"

#include <optional>
#include <string>

namespace tessilor {

// "Chair.iff" -> "Chair.iff.bak".
std::string BackupPath(const std::string& archivePath);

// Why no backup can be made under BackupPath (a folder or a device stands there): BackupFailed.
std::optional<Failure> BackupNameRefused(const std::string& archivePath);

// The copy of `archive` that will become the backup of `archivePath`, written whole, flushed and
// read back under its hidden name; commit() gives it its name. It takes the looks of
// `archiveModel`. Fails with BackupFailed and the reason.
Result<AtomicFile> WriteBackup(ArchiveFile& archive, const std::string& archivePath,
                               const std::string& archiveModel);

// Copies the archive to BackupPath as a new file, flushed to the disk and read back, renamed over
// an older backup (or over a link of that name, whose target is never written). The backup takes
// the archive's permissions, owner and attributes. Fails with BackupFailed and the reason (a
// folder or device under the backup's name is refused); the archive itself is never touched.
Status MakeBackup(const std::string& archivePath);
// The same from an archive already open (under the writers' lock, say).
Status MakeBackupOf(ArchiveFile& archive, const std::string& archivePath);

// Where a revert keeps the archive as it was until the backup has taken the archive's name:
// "Chair.iff" -> "Chair.iff.before-revert".
std::string BeforeRevertPath(const std::string& archivePath);

} // namespace tessilor
