#pragma once
// The archive open in the program: its path, its chunk catalog, the thumbnails of its list, what
// the file looked like when it was read, and whether this opening has backed it up yet. The main
// window owns the one session; every other window gets it when it is made, reads the archive
// through it and writes through it, and refreshes itself from its signals. No window asks another
// window for the archive.
//
// A window keeps the path and catalog it was opened on: when the session opens another archive,
// a window of the old one keeps showing it and no longer writes (compare its path with path()).
//
// The writers' lock is not held here: the core takes it around each write, from its last check to
// its last byte. Holding it while an archive is merely open would keep tessilor-cli from writing
// for as long as a window is open.

#include "app/image_list.h"
#include "iff/ParseIFF.h"
#include "iff/archive_file.h"
#include "objects/object_definition.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace tessilor {

class ArchiveSession : public QObject {
    Q_OBJECT

  public:
    explicit ArchiveSession(QObject* parent = nullptr);

    // Opens the archive at `systemPath` (the system's bytes; made absolute here) and reads its
    // catalog. Whatever the outcome, the session names this archive from now on and has not backed
    // it up; the catalog holds what the scan read (empty when the file could not be read).
    Result<ScanOutcome> Open(const std::string& systemPath);

    // The archive's path as the system's bytes: what every reader opens. A name that is not valid
    // in the system's encoding has no QString of its own, so windows compare these bytes.
    const std::string& path() const { return path_; }
    // The path as the user sees it, with the system's separators, and the file's name alone.
    const QString& shownPath() const { return shownPath_; }
    const QString& fileName() const { return fileName_; }

    const ChunkCatalog& catalog() const { return catalog_; }
    // The archive has no resource map, but its chunks tile the file: the catalog was built from
    // the walk of its chunks (iff/chunk_walk.h), and the archive is shown read-only until
    // AddResourceMap gives it a map.
    bool withoutMap() const { return withoutMap_; }
    // Writes the map that lists every chunk (after the backup, once per opening), then reads the
    // catalog again from it and emits rewritten().
    Status AddResourceMap();
    // The archive's thumbnails, BMP_ entry j at position j + 1, each decoded when first asked for.
    const ImageList& thumbnails() const { return thumbnails_; }

    // Whether this opening has copied the archive to FILE.bak yet: the questions before a write
    // tell what the copy will hold.
    bool backedUp() const { return backedUp_; }
    // The first call after an open copies the archive to "FILE.bak" (flushed); later calls do
    // nothing. A failure means nothing may be written. A window still showing an archive that the
    // session no longer has open (`archive` another path) backs that archive up at every write.
    Status BackUpOnce(const std::string& archive);

    // A write that replaces the archive with a rewritten copy, made by `write`, which is told
    // whether it must back the archive up first. On success the catalog is read again and
    // rewritten() is emitted. `archive` is the path the window shows; a write to an archive the
    // session no longer has open neither backs it up once nor refreshes anything.
    // `what` names what was written for the user ("The strings of #128 - Menu").
    Status Rewrite(const std::string& archive, const QString& what,
                   const std::function<Status(bool backUpFirst)>& write);
    // After words of an object were patched in place (the catalog holds): patched() is emitted when
    // `archive` is the open one.
    void NotePatched(const std::string& archive);
    // Tells the windows what a write put into the open archive: written() is emitted.
    void NoteWritten(const std::string& archive, const QString& what);

    // Puts FILE.bak back in place of the open archive, which becomes the new backup (so the revert
    // can be undone), then reads the catalog again and emits rewritten(). Later writes of this
    // opening make no new backup: it keeps the archive as it was before the revert.
    Status RevertToBackup();
    // Whether the open archive has a backup to revert to.
    bool hasBackup() const;

    // A window read a chunk's ID from its own header, which the map may give otherwise: the
    // session's catalog takes it too, so later listings and exports use it; only while the session
    // still has `archive` open and the entry still starts at `offset`.
    void KeepHeaderId(const std::string& archive, ChunkType type, int index, std::uint32_t offset,
                      std::int32_t id);

    // Why the last read of the catalog after a write failed; empty when it did not.
    const std::optional<Failure>& lastReadFailure() const { return lastReadFailure_; }

    // Whether the file on the disk differs from the one last read, and if so, reads it again and
    // emits changedOnDisk(). The session calls it when the system reports a change; tests call it
    // to skip the wait.
    void CheckForOutsideChange();

  signals:
    // Another archive was opened.
    void opened();
    // The archive was rewritten by a window: chunks may have moved, the catalog is new.
    void rewritten();
    // An object's words were patched in place: the catalog holds, values changed.
    void patched();
    // Another program changed or replaced the file; the catalog was read again. A save prepared
    // from the old file is refused by its own checks.
    void changedOnDisk();
    // A window wrote `what` into the archive; the backup, if any, is `backup`.
    void written(const QString& what, const QString& backup);

  private:
    // Scans the file into the catalog and rebuilds the thumbnails; remembers the file's stamp.
    Result<ScanOutcome> readCatalog();
    // After the archive was replaced by this program: backed up, read again, watched again, and
    // rewritten() emitted.
    void readAfterRewrite();
    void watch();

    std::string path_;
    QString shownPath_;
    QString fileName_;
    ChunkCatalog catalog_;
    bool withoutMap_ = false;
    ImageList thumbnails_;
    bool backedUp_ = false;
    std::optional<FileStamp> stamp_;
    std::optional<Failure> lastReadFailure_;
    QFileSystemWatcher watcher_;
};

} // namespace tessilor
