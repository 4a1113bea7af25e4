#include "iff/system_file.h"

#if defined(__unix__) || defined(__APPLE__)

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessilor::system_file {

// Reads and writes at absolute offsets with one system call each and no buffer of the C
// library's in between: opening an archive to read one record costs little more than the read.

namespace {

int Descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

} // namespace

Result<SystemFile> OpenSystemFile(const std::string& path, bool writable, ArchiveError openError) {
    // A pipe is refused before it is opened: an open would release a writer waiting on it, whose
    // next write then fails. The open below checks again, for what came in between.
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
        return Failure{openError,
                       S_ISDIR(before.st_mode) ? std::strerror(EISDIR) : kNotARegularFile};
    // Without O_NONBLOCK, opening a pipe would wait for a writer that never comes.
    const int flags = (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Failure{openError, std::strerror(errno)};
    struct stat info {};
    const char* reason = nullptr;
    if (::fstat(fd, &info) != 0)
        reason = std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        reason = std::strerror(EISDIR);
    else if (!S_ISREG(info.st_mode) || info.st_size < 0)
        reason = kNotARegularFile;
    if (reason != nullptr) {
        ::close(fd);
        return Failure{openError, reason};
    }
#ifdef __APPLE__
    const struct timespec modified = info.st_mtimespec;
#else
    const struct timespec modified = info.st_mtim;
#endif
    return SystemFile{fd,
                      static_cast<std::uint64_t>(info.st_size),
                      FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                   static_cast<std::uint64_t>(info.st_ino)},
                      std::int64_t{modified.tv_sec} * 1'000'000'000 + modified.tv_nsec,
                      (info.st_mode & S_IWUSR) == 0,
                      static_cast<std::uint64_t>(info.st_nlink)};
}

bool ReadSystemFile(std::intptr_t handle, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return false;
        const ssize_t got = ::pread(Descriptor(handle), out, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteSystemFile(std::intptr_t handle, std::uint64_t offset, const std::uint8_t* bytes,
                     std::size_t n) {
    while (n > 0) {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return false;
        const ssize_t put = ::pwrite(Descriptor(handle), bytes, n, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        offset += static_cast<std::uint64_t>(put);
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// Every write went to the system as it was made; this puts it on the disk.
bool FlushSystemFile(std::intptr_t handle) {
    int result;
    do {
        result = ::fdatasync(Descriptor(handle));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void CloseSystemFile(std::intptr_t handle) {
    ::close(Descriptor(handle));
}

} // namespace tessilor::system_file

#endif
