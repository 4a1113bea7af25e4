#include "app/archive_session.h"

#include "app/file_names.h"
#include "app/thumbnail_extraction.h"
#include "iff/archive_rewrite.h"
#include "iff/chunk_walk.h"
#include "iff/file_path.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace tessilor {

namespace {

std::optional<FileStamp> StampOf(const std::string& path) {
    Result<ArchiveFile> file = ArchiveFile::Open(path);
    if (!file)
        return std::nullopt;
    return file->stamp();
}

} // namespace

ArchiveSession::ArchiveSession(QObject* parent) : QObject(parent) {
    // A write replaces the file under its name, which ends the watch on the file itself; the
    // folder's watch sees the new file arrive.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this,
            &ArchiveSession::CheckForOutsideChange);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
            &ArchiveSession::CheckForOutsideChange);
}

Result<ScanOutcome> ArchiveSession::Open(const std::string& systemPath) {
    // Made absolute by its bytes: a name the system's encoding does not take stays whole.
    std::error_code ignored;
    const std::filesystem::path absolute =
        std::filesystem::absolute(PathFromUtf8(systemPath), ignored);
    path_ = absolute.empty() ? systemPath : Utf8FromPath(absolute.lexically_normal());
    shownPath_ = QDir::toNativeSeparators(ShownFileName(path_));
    fileName_ = ShownFileName(Utf8FromPath(PathFromUtf8(path_).filename()));
    backedUp_ = false;
    lastReadFailure_.reset();
    const Result<ScanOutcome> scanned = readCatalog();
    watch();
    emit opened();
    return scanned;
}

Result<ScanOutcome> ArchiveSession::readCatalog() {
    // Stamped before the scan: a change while it reads shows at the next check.
    stamp_ = StampOf(path_);
    const Result<ScanOutcome> scanned = ScanArchive(path_, catalog_);
    withoutMap_ = false;
    // An archive without a map is read from its chunks when they tile the file.
    if (scanned && scanned.value() == ScanOutcome::NoResourceMap) {
        if (Result<ArchiveFile> file = ArchiveFile::Open(path_)) {
            const ChunkWalk walk = WalkArchive(file.value());
            if (walk.tiles) {
                CatalogFromWalk(walk, file.value(), catalog_);
                withoutMap_ = true;
            }
        }
    }
    thumbnails_ = ExtractThumbnails(path_, catalog_);
    return scanned;
}

void ArchiveSession::watch() {
    const QStringList watched = watcher_.files() + watcher_.directories();
    if (!watched.isEmpty())
        watcher_.removePaths(watched);
    const QString file = QFile::decodeName(QByteArray::fromStdString(path_));
    if (QFileInfo::exists(file))
        watcher_.addPath(file);
    const QString folder = QFileInfo(file).absolutePath();
    if (QFileInfo(folder).isDir())
        watcher_.addPath(folder);
}

Status ArchiveSession::BackUpOnce(const std::string& archive) {
    if (archive != path_)
        return MakeBackup(archive);
    if (backedUp_)
        return Success();
    if (const Status made = MakeBackup(path_); !made)
        return made;
    backedUp_ = true;
    return Success();
}

Status ArchiveSession::Rewrite(const std::string& archive, const QString& what,
                               const std::function<Status(bool backUpFirst)>& write) {
    const bool open = archive == path_;
    const Status written = write(!open || !backedUp_);
    if (!written || !open)
        return written;
    // The rewrite made the backup when it was asked to; a later write of this opening makes none.
    readAfterRewrite();
    NoteWritten(archive, what);
    return written;
}

void ArchiveSession::readAfterRewrite() {
    backedUp_ = true;
    const Result<ScanOutcome> scanned = readCatalog();
    if (scanned)
        lastReadFailure_.reset();
    else
        lastReadFailure_ = scanned.failure();
    watch();
    emit rewritten();
}

Status ArchiveSession::AddResourceMap() {
    return Rewrite(path_, QStringLiteral("A resource map"), [this](bool backUpFirst) -> Status {
        const Result<ChunkCatalog> added = tessilor::AddResourceMap(path_, backUpFirst);
        if (!added)
            return added.failure();
        return Success();
    });
}

void ArchiveSession::NoteWritten(const std::string& archive, const QString& what) {
    if (archive != path_)
        return;
    emit written(what, hasBackup() ? QDir::toNativeSeparators(ShownFileName(BackupPath(path_)))
                                   : QString());
}

bool ArchiveSession::hasBackup() const {
    std::error_code ignored;
    return !path_.empty() &&
           std::filesystem::is_regular_file(PathFromUtf8(BackupPath(path_)), ignored);
}

Status ArchiveSession::RevertToBackup() {
    const Status reverted = tessilor::RevertToBackup(path_);
    if (!reverted)
        return reverted;
    // The backup now holds the archive as it was before the revert: no later write replaces it.
    readAfterRewrite();
    return reverted;
}

void ArchiveSession::NotePatched(const std::string& archive) {
    if (archive != path_)
        return;
    stamp_ = StampOf(path_);
    emit patched();
}

void ArchiveSession::KeepHeaderId(const std::string& archive, ChunkType type, int index,
                                  std::uint32_t offset, std::int32_t id) {
    ChunkTable* table = catalog_.table(type);
    ChunkEntry* entry = table != nullptr ? table->entry(index) : nullptr;
    if (archive == path_ && entry != nullptr && entry->offset == offset)
        entry->id = id;
}

void ArchiveSession::CheckForOutsideChange() {
    if (path_.empty())
        return;
    const std::optional<FileStamp> now = StampOf(path_);
    watch();
    if (now == stamp_)
        return;
    // Only a file that still reads as an archive replaces what the windows show; a file that is
    // gone or broken for now leaves them as they are, and their writes refuse it by their checks.
    ChunkCatalog fresh;
    const Result<ScanOutcome> scanned = ScanArchive(path_, fresh);
    stamp_ = now;
    if (!scanned || scanned.value() != ScanOutcome::Scanned)
        return;
    catalog_ = std::move(fresh);
    thumbnails_ = ExtractThumbnails(path_, catalog_);
    emit changedOnDisk();
}

} // namespace tessilor
