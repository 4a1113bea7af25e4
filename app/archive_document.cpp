#include "app/archive_document.h"

#include "app/file_names.h"
#include "app/thumbnail_extraction.h"
#include "iff/archive_rewrite.h"
#include "iff/chunk_walk.h"
#include "iff/file_path.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tessilor {

namespace {

// The documents the windows hold.
std::vector<std::weak_ptr<ArchiveDocument>>& Documents() {
    static std::vector<std::weak_ptr<ArchiveDocument>> documents;
    return documents;
}

std::string AbsolutePath(const std::string& systemPath) {
    // Made absolute by its bytes: a name the system's encoding does not take stays whole.
    std::error_code ignored;
    const std::filesystem::path absolute =
        std::filesystem::absolute(PathFromUtf8(systemPath), ignored);
    return absolute.empty() ? systemPath : Utf8FromPath(absolute.lexically_normal());
}

// One file: the same path, or two paths the system says name one file.
bool OneFile(const std::string& a, const std::string& b) {
    return a == b || SameFile(a, b);
}

} // namespace

ArchiveDocument::ArchiveDocument() {
    // A write replaces the file under its name, which ends the watch on the file itself; the
    // folder's watch sees the new file arrive.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this,
            &ArchiveDocument::CheckForOutsideChange);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
            &ArchiveDocument::CheckForOutsideChange);
}

ArchiveDocument::~ArchiveDocument() = default;

void ArchiveDocument::Name(const std::string& systemPath) {
    path_ = AbsolutePath(systemPath);
    shownPath_ = QDir::toNativeSeparators(ShownFileName(path_));
    fileName_ = ShownFileName(Utf8FromPath(PathFromUtf8(path_).filename()));
    backedUp_ = false;
    lastReadFailure_.reset();
    readCatalog();
    watch();
}

void ArchiveDocument::readCatalog() {
    // Stamped before the scan: a change while it reads shows at the next check.
    std::optional<Result<ArchiveFile>> file;
    file.emplace(ArchiveFile::Open(path_));
    stamp_.reset();
    if (*file)
        stamp_ = (*file)->stamp();
    std::error_code unknown;
    // A file that cannot be opened but is there (no permission) is not taken for a removed one.
    missing_ = !*file && !std::filesystem::exists(PathFromUtf8(path_), unknown) && !unknown;
    scanned_ = ScanArchive(path_, catalog_);
    withoutMap_ = false;
    // An archive without a map is read from its chunks when they tile the file.
    if (scanned_ && scanned_.value() == ScanOutcome::NoResourceMap && *file) {
        const ChunkWalk walk = WalkArchive(file->value());
        if (walk.tiles) {
            CatalogFromWalk(walk, file->value(), catalog_);
            withoutMap_ = true;
        }
    }
    if (missing_)
        readOnlyReason_ = QStringLiteral("the file is no longer there: it was removed or moved");
    else if (withoutMap_)
        readOnlyReason_ = QStringLiteral("the archive has no resource map; File > Add Resource "
                                         "Map... in the main window gives it one");
    else if (*file && (*file)->readOnly())
        readOnlyReason_ = QStringLiteral("the file is read-only");
    else if (*file && (*file)->linkCount() > 1)
        readOnlyReason_ =
            QStringLiteral("the file has other hard links, which a rewrite would separate from it");
    else
        readOnlyReason_.clear();
    file.reset();
    thumbnails_ = ExtractThumbnails(path_, catalog_);
}

void ArchiveDocument::watch() {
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

Status ArchiveDocument::BackUpOnce() {
    if (backedUp_)
        return Success();
    if (const Status made = MakeBackup(path_); !made)
        return made;
    backedUp_ = true;
    return Success();
}

Status ArchiveDocument::Rewrite(const QString& what,
                                const std::function<Status(bool backUpFirst)>& write) {
    // Refused here with its reason: the core's checks would call an archive without a map one
    // that changed since it was read.
    if (!writable())
        return Failure{ArchiveError::NotRewritable, readOnlyReason_.toStdString()};
    const bool backUpFirst = !backedUp_;
    const Status written =
        WriteInBackground<Status>([&write, backUpFirst] { return write(backUpFirst); });
    if (!written)
        return written;
    // The rewrite made the backup when it was asked to; a later write of this run makes none.
    readAfterRewrite();
    NoteWritten(what);
    return written;
}

void ArchiveDocument::NoteRewritten(bool backedUp) {
    if (backedUp) {
        backedUp_ = true;
    }
    const bool wasBackedUp = backedUp_;
    readAfterRewrite();
    backedUp_ = wasBackedUp;
}

void ArchiveDocument::readAfterRewrite() {
    backedUp_ = true;
    readCatalog();
    if (scanned_)
        lastReadFailure_.reset();
    else
        lastReadFailure_ = scanned_.failure();
    watch();
    emit rewritten();
}

Status ArchiveDocument::AddResourceMap() {
    if (!withoutMap_)
        return Failure{ArchiveError::NotRewritable, "it has a resource map already"};
    const bool backUpFirst = !backedUp_;
    const Status added = WriteInBackground<Status>([this, backUpFirst]() -> Status {
        if (const Result<ChunkCatalog> written = tessilor::AddResourceMap(path_, backUpFirst);
            !written)
            return written.failure();
        return Success();
    });
    if (!added)
        return added.failure();
    readAfterRewrite();
    NoteWritten(QStringLiteral("A resource map"));
    return Success();
}

void ArchiveDocument::NoteWritten(const QString& what) {
    emit written(what, hasBackup() ? QDir::toNativeSeparators(ShownFileName(BackupPath(path_)))
                                   : QString());
}

bool ArchiveDocument::hasBackup() const {
    std::error_code ignored;
    return !path_.empty() &&
           std::filesystem::is_regular_file(PathFromUtf8(BackupPath(path_)), ignored);
}

Status ArchiveDocument::RevertToBackup() {
    const Status reverted =
        WriteInBackground<Status>([this] { return tessilor::RevertToBackup(path_); });
    if (!reverted)
        return reverted;
    // The backup now holds the archive as it was before the revert: no later write replaces it.
    readAfterRewrite();
    return reverted;
}

void ArchiveDocument::NotePatched() {
    if (Result<ArchiveFile> file = ArchiveFile::Open(path_))
        stamp_ = file->stamp();
    emit patched();
}

void ArchiveDocument::KeepHeaderId(ChunkType type, int index, std::uint32_t offset,
                                   std::int32_t id) {
    ChunkTable* table = catalog_.table(type);
    ChunkEntry* entry = table != nullptr ? table->entry(index) : nullptr;
    if (entry != nullptr && entry->offset == offset)
        entry->id = id;
}

void ArchiveDocument::CheckForOutsideChange() {
    if (path_.empty() || writing_)
        return;
    std::optional<FileStamp> now;
    if (Result<ArchiveFile> file = ArchiveFile::Open(path_))
        now = file->stamp();
    watch();
    if (now == stamp_ && !(missing_ && now))
        return;
    if (!now) {
        // Removed or moved away: what the windows show stays, read-only, until it comes back.
        std::error_code ignored;
        if (missing_ || std::filesystem::exists(PathFromUtf8(path_), ignored))
            return;
        stamp_.reset();
        missing_ = true;
        readOnlyReason_ = QStringLiteral("the file is no longer there: it was removed or moved");
        emit removed();
        return;
    }
    // Only a file that still reads as an archive replaces what the windows show; a file that is
    // broken for now leaves them as they are, and their writes refuse it by their checks.
    ChunkCatalog fresh;
    const Result<ScanOutcome> scan = ScanArchive(path_, fresh);
    if (!scan ||
        (scan.value() != ScanOutcome::Scanned && scan.value() != ScanOutcome::NoResourceMap)) {
        stamp_ = now;
        return;
    }
    // Read again whole: whether it has a map, and so whether it may be written, may have changed.
    readCatalog();
    if (withoutMap_ || scanned_.value() == ScanOutcome::Scanned)
        emit changedOnDisk();
}

void ArchiveDocument::readAgainIfChanged() {
    std::optional<FileStamp> now;
    if (Result<ArchiveFile> file = ArchiveFile::Open(path_))
        now = file->stamp();
    if (now && now == stamp_)
        return;
    // Opened anew by the user: whatever the file is now is what the windows show.
    readCatalog();
    watch();
    if (missing_)
        emit removed();
    else
        emit changedOnDisk();
}

QString ReadOnlyNote(const ArchiveDocument& document) {
    return QStringLiteral("Read-only: ") + document.readOnlyReason() + QStringLiteral(".");
}

// --- The registry ------------------------------------------------------------------------------

std::shared_ptr<ArchiveDocument> DocumentRegistry::Find(const std::string& systemPath) {
    const std::string path = AbsolutePath(systemPath);
    std::vector<std::weak_ptr<ArchiveDocument>>& documents = Documents();
    std::erase_if(documents, [](const std::weak_ptr<ArchiveDocument>& document) {
        return document.expired();
    });
    for (const std::weak_ptr<ArchiveDocument>& held : documents) {
        std::shared_ptr<ArchiveDocument> document = held.lock();
        if (document && OneFile(document->path(), path))
            return document;
    }
    return nullptr;
}

std::shared_ptr<ArchiveDocument> DocumentRegistry::Open(const std::string& systemPath) {
    if (std::shared_ptr<ArchiveDocument> document = Find(systemPath)) {
        document->readAgainIfChanged();
        return document;
    }
    auto document = std::make_shared<ArchiveDocument>();
    document->Name(systemPath);
    Documents().push_back(document);
    return document;
}

} // namespace tessilor
