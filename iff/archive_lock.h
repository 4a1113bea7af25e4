#pragma once
// One writer at a time for each archive. Every writer (a patch in place, a rewrite, the desktop
// program and tessilor-cli alike) takes the archive's writers' lock before its last check of the
// file and holds it until its last write or its rename: two writers never both pass their checks
// on the same old file, so neither can throw the other's change away.
//
// On Linux and other POSIX systems the lock is flock on the archive itself: it belongs to the
// open file, so it binds two opens in one program too, needs no write access, and outlives the
// archive's name (a writer that waited for it finds the name now leads to another file and gives
// up). Windows cannot rename over a file that is open, so there the lock is a named mutex of the
// archive's full path, which a rename does not touch.

#include "iff/archive_file.h"

#include <cstdint>
#include <string>

namespace tessilor {

// How long a writer waits for another writer of the same archive to finish.
inline constexpr int kLockWaitMilliseconds = 20000;

class ArchiveLock {
  public:
    // Waits at most `waitMilliseconds` for the lock of `archive`, which it closes first: on
    // Windows an open file would keep the writer being waited for from its rename. Fails with
    // ArchiveChanged when the wait ran out. A file system without locks is written unlocked.
    static Result<ArchiveLock> Take(ArchiveFile archive,
                                    int waitMilliseconds = kLockWaitMilliseconds);

    ArchiveLock(ArchiveLock&& other) noexcept;
    ArchiveLock& operator=(ArchiveLock&& other) noexcept;
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;
    ~ArchiveLock(); // lets the lock go

  private:
    explicit ArchiveLock(std::intptr_t handle) : handle_(handle) {}
    void release();
    std::intptr_t handle_ =
        -1; // POSIX: a descriptor sharing the locked open file; Windows: the mutex
};

// An archive opened by a writer: `file` was opened once `lock` was taken, so that its size, time
// and bytes are those no other writer changes until the lock goes. Refused with ReadOnlyArchive
// when the archive's owner may not write it, whoever runs the program; with ArchiveChanged when
// the wait for the lock ran out or another writer replaced the archive meanwhile.
struct LockedArchive {
    ArchiveLock lock;
    ArchiveFile file;
};
Result<LockedArchive> OpenLockedArchive(const std::string& path, bool forPatching);

} // namespace tessilor
