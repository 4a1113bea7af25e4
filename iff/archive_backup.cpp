/*
 * Copies an archive, whole, to its backup name beside it. BackupNameRefused first checks what
 * stands under that name. WriteBackup then opens a new AtomicFile, copies the archive's full byte
 * range into it and checks the copy. MakeBackupOf commits that file, which gives it its name.
 * MakeBackup opens the archive and runs the same steps.
 */
#include "iff/archive_backup.h"

#include "iff/verified_write.h"

#include <filesystem>
#include <system_error>

namespace tessilor {

std::string BackupPath(const std::string& archivePath) {
    return archivePath + ".bak";
}

std::string BeforeRevertPath(const std::string& archivePath) {
    return archivePath + ".before-revert";
}

std::optional<Failure> BackupNameRefused(const std::string& archivePath) {
    const std::string backup = BackupPath(archivePath);
    std::error_code ignored;
    // symlink_status looks at the name itself, never a link's target. A missing name gives a
    // not-found status and passes the checks.
    const auto status = std::filesystem::symlink_status(std::filesystem::u8path(backup), ignored);
    if (std::filesystem::is_directory(status))
        return Failure{ArchiveError::BackupFailed, backup + " is a folder, not a file"};
    // Regular files and links pass, since a link is replaced rather than followed. Devices, pipes
    // and sockets are refused.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_symlink(status))
        return Failure{ArchiveError::BackupFailed, backup + " is not a regular file"};
    return std::nullopt;
}

Result<AtomicFile> WriteBackup(ArchiveFile& archive, const std::string& archivePath,
                               const std::string& archiveModel) {
    if (auto refused = BackupNameRefused(archivePath))
        return *refused;
    NewFileOptions options;
    options.replaceLinkItself = true;
    options.model = archiveModel;
    auto backup = AtomicFile::Begin(BackupPath(archivePath), options);
    if (!backup)
        return Failure{ArchiveError::BackupFailed, backup.failure().reason};
    // One piece from offset 0 to archive.size() covers the whole archive.
    if (Status written = WriteVerifiedPieces(archive, {{0, archive.size(), {}}}, backup.value());
        !written)
        return Failure{ArchiveError::BackupFailed, written.failure().reason};
    return backup;
}

Status MakeBackupOf(ArchiveFile& archive, const std::string& archivePath) {
    // The archive is its own model, so the backup takes its looks.
    auto backup = WriteBackup(archive, archivePath, archivePath);
    if (!backup)
        return backup.failure();
    // Until commit the copy keeps its hidden name.
    if (Status committed = backup->commit(); !committed)
        return Failure{ArchiveError::BackupFailed, committed.failure().reason};
    return Success();
}

Status MakeBackup(const std::string& archivePath) {
    auto archive = ArchiveFile::Open(archivePath);
    if (!archive)
        return Failure{ArchiveError::BackupFailed, archive.failure().reason};
    return MakeBackupOf(archive.value(), archivePath);
}

} // namespace tessilor
