#pragma once
// One archive file as the whole program sees it: its path, its chunk catalog, the thumbnails of
// its list, what the file looked like when it was read, whether this run of the program has backed
// it up, and whether it may be written. There is one document per file: DocumentRegistry hands
// out the document of a file to the main window, to every window opened on it and to the
// Downloads browser, which all read and write the archive through it and refresh themselves from
// its signals. A window holds its document for as long as it lives; when the main window opens
// another archive, a window of the old one keeps showing it, still writes it, and still backs it
// up once only. The Downloads browser holds the documents of the archives it wrote, so that their
// backups are made once, whichever window writes next.
//
// The writers' lock is not held here: the core takes it around each write, from its last check to
// its last byte. Holding it while an archive is merely open would keep tessilor-cli from writing
// for as long as a window is open.

#include "app/background_work.h"
#include "app/image_list.h"
#include "iff/ParseIFF.h"
#include "iff/archive_file.h"
#include "objects/object_definition.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tessilor {

class ArchiveDocument : public QObject {
    Q_OBJECT

  public:
    // An empty document: no archive (the main window before its first open). Documents of files
    // come from DocumentRegistry.
    ArchiveDocument();
    ~ArchiveDocument() override;

    // The archive's path as the system's bytes: what every reader opens. A name that is not valid
    // in the system's encoding has no QString of its own, so windows compare these bytes.
    const std::string& path() const { return path_; }
    // The path as the user sees it, with the system's separators, and the file's name alone.
    const QString& shownPath() const { return shownPath_; }
    const QString& fileName() const { return fileName_; }

    // What the last read of the file gave: the scan's outcome or why the file could not be read.
    const Result<ScanOutcome>& scanned() const { return scanned_; }
    const ChunkCatalog& catalog() const { return catalog_; }
    // The archive has no resource map, but its chunks tile the file: the catalog was built from
    // the walk of its chunks (iff/chunk_walk.h), and the archive is shown read-only until
    // AddResourceMap gives it a map.
    bool withoutMap() const { return withoutMap_; }
    // Whether Tessilor may write the archive as it was last read, and if not, why, as the clause
    // the windows show after "Read-only: ": it has no map, the file is read-only, it has other
    // hard links (which a rewrite would separate from it), or it is gone.
    bool writable() const { return readOnlyReason_.isEmpty(); }
    const QString& readOnlyReason() const { return readOnlyReason_; }
    // The file is gone from its path (removed or moved away); the windows show it read-only.
    bool missing() const { return missing_; }

    // Writes the map that lists every chunk (after the backup, once per run), then reads the
    // catalog again from it and emits rewritten().
    Status AddResourceMap();
    // The archive's thumbnails, BMP_ entry j at position j + 1, each decoded when first asked for.
    const ImageList& thumbnails() const { return thumbnails_; }

    // Whether this run of the program has copied the archive to FILE.bak yet: the questions before
    // a write tell what the copy will hold.
    bool backedUp() const { return backedUp_; }
    // The first call copies the archive to "FILE.bak" (flushed); later calls do nothing.
    // A failure means nothing may be written.
    Status BackUpOnce();

    // A write that replaces the archive with a rewritten copy, made by `write`, which is told
    // whether it must back the archive up first. An archive the document may not write is refused
    // with the reason before `write` runs. `write` runs off the GUI thread (WriteInBackground) and
    // must touch no widget. On success the catalog is read again and rewritten() is emitted. `what`
    // names what was written for the user ("The strings of #128 - Menu").
    Status Rewrite(const QString& what, const std::function<Status(bool backUpFirst)>& write);
    // A write made elsewhere (the Downloads browser's new GUID): `backedUp` says whether it made
    // the backup. The catalog is read again and rewritten() emitted.
    void NoteRewritten(bool backedUp);
    // After words of an object were patched in place (the catalog holds): patched() is emitted.
    void NotePatched();
    // Tells the windows what a write put into the archive: written() is emitted.
    void NoteWritten(const QString& what);

    // Puts FILE.bak back in place of the archive, which becomes the new backup (so the revert can
    // be undone), then reads the catalog again and emits rewritten(). Later writes of this run
    // make no new backup: it keeps the archive as it was before the revert.
    Status RevertToBackup();
    // Whether the archive has a backup to revert to.
    bool hasBackup() const;

    // A window read a chunk's ID from its own header, which the map may give otherwise: the
    // catalog takes it too, so later listings and exports use it; only while the entry still
    // starts at `offset`.
    void KeepHeaderId(ChunkType type, int index, std::uint32_t offset, std::int32_t id);

    // Why the last read of the catalog after a write failed; empty when it did not.
    const std::optional<Failure>& lastReadFailure() const { return lastReadFailure_; }

    // Runs a write of this archive off the GUI thread (RunInBackground: the windows paint, and
    // take no input until it ends). The document ignores the system's notices of a change to its
    // file meanwhile: the write itself sets them off.
    template <typename Value> Value WriteInBackground(const std::function<Value()>& write) {
        const bool wasWriting = std::exchange(writing_, true);
        Value value =
            RunInBackground<Value>(nullptr, QStringLiteral("Writing %1...").arg(fileName_), write);
        writing_ = wasWriting;
        return value;
    }

    // Whether the file on the disk differs from the one last read, and if so, reads it again and
    // emits changedOnDisk() (or removed() when it is gone). The document calls it when the system
    // reports a change; tests call it to skip the wait.
    void CheckForOutsideChange();

  signals:
    // The archive was rewritten by a window: chunks may have moved, the catalog is new.
    void rewritten();
    // An object's words were patched in place: the catalog holds, values changed.
    void patched();
    // Another program changed or replaced the file; the catalog was read again, and whether the
    // archive may be written with it. A save prepared from the old file is refused by its own
    // checks.
    void changedOnDisk();
    // The file is gone from its path: removed, or moved away.
    void removed();
    // A window wrote `what` into the archive; the backup, if any, is `backup`.
    void written(const QString& what, const QString& backup);

  private:
    friend class DocumentRegistry;

    // Names the file at `systemPath` (made absolute here) and reads it.
    void Name(const std::string& systemPath);
    // Scans the file into the catalog and rebuilds the thumbnails; remembers the file's stamp and
    // works out whether the archive may be written.
    void readCatalog();
    // After the archive was replaced by this program: backed up, read again, watched again, and
    // rewritten() emitted.
    void readAfterRewrite();
    void watch();
    // Reads the file again when it is not the one read last (DocumentRegistry::Open).
    void readAgainIfChanged();

    std::string path_;
    QString shownPath_;
    QString fileName_;
    Result<ScanOutcome> scanned_ = ScanOutcome::NotAnArchive;
    ChunkCatalog catalog_;
    bool withoutMap_ = false;
    QString readOnlyReason_;
    bool missing_ = false;
    ImageList thumbnails_;
    bool backedUp_ = false;
    bool writing_ = false; // a write of this program is under way
    std::optional<FileStamp> stamp_;
    std::optional<Failure> lastReadFailure_;
    QFileSystemWatcher watcher_;
};

// "Read-only: " and the reason the document may not be written, as a window shows it.
QString ReadOnlyNote(const ArchiveDocument& document);

// Hands out the one document of each archive file. A file is known by what the system says makes
// it one file (its device and inode, or volume and file ID), so two paths of one file, through a
// link or another hard link, give one document. The registry keeps no document alive: a document
// lives while a window holds it.
class DocumentRegistry {
  public:
    // The document of the archive at `systemPath` (the system's bytes): the one a window holds
    // already, checked for a change by another program, or a new one read now. A file that cannot
    // be read still gives a document, whose scanned() says why.
    static std::shared_ptr<ArchiveDocument> Open(const std::string& systemPath);
    // The document a window holds of that file, or nothing.
    static std::shared_ptr<ArchiveDocument> Find(const std::string& systemPath);
};

} // namespace tessilor
