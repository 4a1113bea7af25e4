/*
 * Takes an exclusive per-archive lock shared across processes, so that one writer at a time works
 * on a file. On POSIX systems the lock is a non-blocking flock on a duplicated descriptor, retried
 * with growing pauses until a deadline. On Windows it is a named mutex built from the file's final
 * path. Elsewhere no lock is taken. OpenLockedArchive opens the file to learn its identity, takes
 * the lock, then reopens the file and refuses it if a different file now sits at the path. Where
 * locking fails for lack of support, the lock holds kNoLock and the write goes ahead unlocked.
 */
#include "iff/archive_lock.h"

#include "iff/atomic_file.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#if defined(_WIN32)
#include "iff/file_path.h"
#include "iff/windows_api.h"
#elif defined(__unix__) || defined(__APPLE__)
#define TESSILOR_POSIX_LOCKS 1
#include <cerrno>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace tessilor {

namespace {

// The handle of a lock that holds nothing; release() does nothing for it.
constexpr std::intptr_t kNoLock = -1;

enum class Attempt { Taken, Busy, Unsupported };

// Moving the file into a local closes it when the function returns, so the caller's handle is
// closed before any wait.
void CloseNow(ArchiveFile&& file) {
    const ArchiveFile closed(std::move(file));
}

// Whole seconds, rounded down: a wait of 2500 ms reads "2 seconds".
Failure WaitedTooLong(int waitMilliseconds) {
    return Failure{ArchiveError::ArchiveChanged, "another program kept writing it for " +
                                                     std::to_string(waitMilliseconds / 1000) +
                                                     " seconds"};
}

#if defined(TESSILOR_POSIX_LOCKS)

// An interrupted call is retried. EWOULDBLOCK means another holder; any other error counts as a
// system without these locks.
Attempt TryLock(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return Attempt::Taken;
    return errno == EWOULDBLOCK ? Attempt::Busy : Attempt::Unsupported;
}

void Release(std::intptr_t handle) {
    ::close(static_cast<int>(handle)); // the last descriptor of the open file lets the lock go
}

#elif defined(_WIN32)

// The archive's full path, the same whichever name or case reached it, as one mutex name.
std::wstring MutexName(HANDLE file) {
    // When the buffer is too small, the call returns the length it needs, so the second call gets
    // a buffer that fits. A length that still does not fit leaves the path empty.
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                               FILE_NAME_NORMALIZED);
    if (length >= path.size()) {
        path.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                             FILE_NAME_NORMALIZED);
    }
    path.resize(length < path.size() ? length : 0);
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a: a mutex name has no backslashes
    // Uppercasing each character before hashing gives paths that differ only in case the same
    // mutex name.
    for (wchar_t c : path) {
        hash ^= static_cast<std::uint64_t>(::towupper(c));
        hash *= 1099511628211ull;
    }
    wchar_t name[64];
    ::swprintf(name, 64, L"Local\\Tessilor-archive-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

// The mutex is released before its handle is closed.
void Release(std::intptr_t handle) {
    ::ReleaseMutex(reinterpret_cast<HANDLE>(handle));
    ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

#else

void Release(std::intptr_t) {}

#endif

} // namespace

Result<ArchiveLock> ArchiveLock::Take(ArchiveFile archive, int waitMilliseconds) {
#if defined(TESSILOR_POSIX_LOCKS)
    // The lock is held by the open file; a descriptor of its own keeps it when `archive` closes.
    const int fd = ::dup(static_cast<int>(archive.handle_));
    // The lock is tried only on the duplicate, which outlives the archive closed here.
    CloseNow(std::move(archive));
    // With no descriptor left, the write goes ahead as on a system without locks.
    if (fd < 0)
        return ArchiveLock(kNoLock); // out of descriptors: written as on a system without locks
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    // The pauses between tries run 1, 2, 4, 8, 16, 32, then 50 ms each.
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        switch (TryLock(fd)) {
        case Attempt::Taken:
            return ArchiveLock(fd);
        case Attempt::Unsupported:
            ::close(fd);
            return ArchiveLock(kNoLock);
        case Attempt::Busy:
            // The waiting step is reported once, on the first busy try.
            if (pause == std::chrono::milliseconds(1))
                ReachWriteStep(WriteStep::WaitingForLock);
            break;
        }
        // The deadline is checked only after a try, so even a wait of zero makes one attempt.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return WaitedTooLong(waitMilliseconds);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
#elif defined(_WIN32)
    const HANDLE mutex = ::CreateMutexW(
        nullptr, FALSE, MutexName(reinterpret_cast<HANDLE>(archive.handle_)).c_str());
    CloseNow(std::move(archive));
    if (mutex == nullptr)
        return ArchiveLock(kNoLock);
    const DWORD waited = ::WaitForSingleObject(mutex, static_cast<DWORD>(waitMilliseconds));
    // A writer that died holding the lock left its archive whole: the lock is ours.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        return ArchiveLock(reinterpret_cast<std::intptr_t>(mutex));
    ::CloseHandle(mutex);
    return WaitedTooLong(waitMilliseconds);
#else
    (void)archive;
    (void)waitMilliseconds;
    return ArchiveLock(kNoLock);
#endif
}

// The source is left holding kNoLock, so only one object ever releases a given handle.
ArchiveLock::ArchiveLock(ArchiveLock&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoLock)) {}

ArchiveLock& ArchiveLock::operator=(ArchiveLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, kNoLock);
    }
    return *this;
}

ArchiveLock::~ArchiveLock() {
    release();
}

void ArchiveLock::release() {
    if (handle_ != kNoLock)
        Release(std::exchange(handle_, kNoLock));
}

Result<LockedArchive> OpenLockedArchive(const std::string& path, bool forPatching) {
    // The first open only learns whether the file is read-only and which file it is. A read-only
    // archive is refused before any lock is taken.
    auto before = ArchiveFile::Open(path);
    if (!before)
        return Failure{forPatching ? ArchiveError::CannotOpenToWrite : ArchiveError::CannotOpen,
                       before.failure().reason};
    if (before->readOnly())
        return ArchiveError::ReadOnlyArchive;
    const auto identity = before->identity();
    auto lock = ArchiveLock::Take(std::move(before.value()));
    if (!lock)
        return lock.failure();
    // The file is reopened under the lock, in the mode the caller asked for.
    auto file = forPatching ? ArchiveFile::OpenForPatching(path) : ArchiveFile::Open(path);
    if (!file)
        return file.failure();
    // The writer before may have renamed a new archive over the one this waited for.
    if (file->identity() != identity)
        return Failure{ArchiveError::ArchiveChanged, "another program replaced it meanwhile"};
    return LockedArchive{std::move(lock.value()), std::move(file.value())};
}

} // namespace tessilor
