#include "iff/atomic_file.h"

#include "iff/archive_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "iff/file_path.h"
#include "iff/windows_api.h"
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessilor {

namespace {

thread_local std::optional<WriteFaultPlan> tFaults;

constexpr std::intptr_t kNoFile = -1;

// Each new file gets a name no other writer of this process picks; the process ID keeps other
// processes apart, and create-exclusive settles whatever is left.
std::atomic<unsigned> gNewFileCount{0};

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of(
#ifdef _WIN32
        "/\\"
#else
        "/"
#endif
    );
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

#ifdef _WIN32

// Paths are UTF-8 in the program and UTF-16 for the system.
std::wstring Wide(const std::string& text) {
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

std::string Narrow(const std::wstring& wide) {
    if (wide.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                        length, nullptr, nullptr);
    return text;
}

std::string SystemReason(DWORD code) {
    return WindowsErrorReason(code);
}

std::string LastReason() {
    return SystemReason(GetLastError());
}

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The file the target's links lead to, or the target itself when it does not exist.
std::string ResolveLinks(const std::string& target) {
    const HANDLE file = CreateFileW(Wide(target).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return target;
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                             FILE_NAME_NORMALIZED);
    if (length >= path.size()) {
        path.resize(length + 1);
        length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                           FILE_NAME_NORMALIZED);
    }
    CloseHandle(file);
    if (length == 0 || length >= path.size())
        return target;
    path.resize(length);
    return Narrow(path);
}

struct NewFile {
    std::intptr_t handle = kNoFile;
    std::string path;
};

Result<NewFile> CreateBeside(const std::string& destination, const std::string*) {
    const std::string folder = ParentOf(destination);
    const std::string name = NameOf(destination);
    DWORD lastError = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = folder + "\\" + name + ".new-" +
                                 std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(gNewFileCount.fetch_add(1));
        // Others may read the new file (a writer checks what it wrote), but not change it.
        const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return NewFile{reinterpret_cast<std::intptr_t>(file), path};
        lastError = GetLastError();
        if (lastError != ERROR_FILE_EXISTS && lastError != ERROR_ALREADY_EXISTS)
            break;
    }
    return Failure{ArchiveError::CannotCreateFile, SystemReason(lastError)};
}

bool WriteSome(std::intptr_t handle, const std::uint8_t* bytes, std::size_t n, std::string& reason) {
    while (n > 0) {
        const DWORD step = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(Handle(handle), bytes, step, &put, nullptr) || put == 0) {
            reason = LastReason();
            return false;
        }
        bytes += put;
        n -= put;
    }
    return true;
}

bool FlushFile(std::intptr_t handle, std::string& reason) {
    if (FlushFileBuffers(Handle(handle)))
        return true;
    reason = LastReason();
    return false;
}

bool CloseChecked(std::intptr_t handle, std::string& reason) {
    if (CloseHandle(Handle(handle)))
        return true;
    reason = LastReason();
    return false;
}

void CloseFile(std::intptr_t handle) {
    CloseHandle(Handle(handle));
}

void RemoveFile(const std::string& path) {
    DeleteFileW(Wide(path).c_str());
}

// MOVEFILE_WRITE_THROUGH returns only once the move is on the disk; without
// MOVEFILE_REPLACE_EXISTING the move fails when the destination exists.
//
// A file that another process holds open, even one that lets others delete it, cannot lose its
// name on Windows: a reader looking at the destination for a moment, or a second writer putting
// its own file there at the same time (two commands backing one archive up), makes the move fail
// with "access denied". Such a move is tried again for about two seconds; a destination that is
// a folder or read-only is refused at once.
Status MoveOver(const std::string& from, const std::string& to, ExistingTarget existing) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH |
                        (existing == ExistingTarget::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
    const std::wstring source = Wide(from);
    const std::wstring destination = Wide(to);
    constexpr int kAttempts = 100;
    DWORD error = 0;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(source.c_str(), destination.c_str(), flags))
            return Success();
        error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
            break;
        const DWORD attributes = GetFileAttributesW(destination.c_str());
        if (attempt == kAttempts ||
            (attributes != INVALID_FILE_ATTRIBUTES &&
             (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0))
            break;
        Sleep(attempt < 10 ? 1 : 20);
    }
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return ArchiveError::TargetExists;
    return Failure{ArchiveError::WriteFailed, SystemReason(error)};
}

// The move was written through.
void FlushFolder(const std::string&) {}

#else

std::string Reason(int error) {
    return std::strerror(error);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The file the target's symbolic links lead to, or the target itself when it is none. A chain
// longer than the system itself follows is left to fail where it is used.
std::string ResolveLinks(const std::string& target) {
    std::string path = target;
    for (int step = 0; step < 40; ++step) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string link(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + 256, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size())
            return path;
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : ParentOf(path) + "/" + link;
    }
    return path;
}

struct NewFile {
    std::intptr_t handle = kNoFile;
    std::string path;
};

// Makes the new file with create-exclusive, so that no other file of that name is ever written
// over. It takes the permissions (and, where the system allows, the owner) of `permissionsOf`.
Result<NewFile> CreateBeside(const std::string& destination, const std::string* permissionsOf) {
    struct stat model {};
    const bool hasModel = permissionsOf != nullptr && ::stat(permissionsOf->c_str(), &model) == 0;
    const std::string folder = ParentOf(destination);
    const std::string name = NameOf(destination);
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = (folder == "/" ? "" : folder) + "/." + name + ".new-" +
                                 std::to_string(::getpid()) + "-" +
                                 std::to_string(gNewFileCount.fetch_add(1));
        int fd;
        do {
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = errno;
            if (error == EEXIST)
                continue;
            break;
        }
        if (hasModel) {
            // Only an owner the system lets us give: a user may change the group, root both.
            if (model.st_uid != ::geteuid() || model.st_gid != ::getegid())
                (void)!::fchown(fd, model.st_uid, model.st_gid);
            if (::fchmod(fd, model.st_mode & 07777) != 0) {
                error = errno;
                ::close(fd);
                ::unlink(path.c_str());
                return Failure{ArchiveError::WriteFailed, Reason(error)};
            }
        }
        return NewFile{fd, path};
    }
    return Failure{ArchiveError::CannotCreateFile, Reason(error)};
}

bool WriteSome(std::intptr_t handle, const std::uint8_t* bytes, std::size_t n, std::string& reason) {
    while (n > 0) {
        const ssize_t put = ::write(static_cast<int>(handle), bytes, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            reason = put < 0 ? Reason(errno) : Reason(ENOSPC);
            return false;
        }
        bytes += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

bool FlushFile(std::intptr_t handle, std::string& reason) {
    int result;
    do {
        result = ::fsync(static_cast<int>(handle));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        reason = Reason(errno);
    return result == 0;
}

// A close that fails may have lost written bytes on some file systems (NFS).
bool CloseChecked(std::intptr_t handle, std::string& reason) {
    if (::close(static_cast<int>(handle)) == 0)
        return true;
    reason = Reason(errno);
    return false;
}

void CloseFile(std::intptr_t handle) {
    ::close(static_cast<int>(handle));
}

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}

// A rename within one folder replaces the destination in one step. Creating a new file only
// uses a rename that refuses an existing destination where the system has one, else a hard
// link, which refuses it too; on a file system with neither, the check and the rename are two
// steps.
Status MoveOver(const std::string& from, const std::string& to, ExistingTarget existing) {
    if (existing == ExistingTarget::Replace) {
        if (::rename(from.c_str(), to.c_str()) == 0)
            return Success();
        return Failure{ArchiveError::WriteFailed, Reason(errno)};
    }
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Success();
    if (errno == EEXIST)
        return ArchiveError::TargetExists;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return Failure{ArchiveError::WriteFailed, Reason(errno)};
#endif
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return Success();
    }
    if (errno == EEXIST)
        return ArchiveError::TargetExists;
    if (Exists(to))
        return ArchiveError::TargetExists;
    if (::rename(from.c_str(), to.c_str()) == 0)
        return Success();
    return Failure{ArchiveError::WriteFailed, Reason(errno)};
}

// Makes the rename itself survive a power cut. The new file is in place whatever happens here,
// and some file systems cannot flush a folder at all, so a failure is not reported.
void FlushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

#endif

} // namespace

WriteFaults::WriteFaults(WriteFaultPlan plan) {
    tFaults = plan;
}

WriteFaults::~WriteFaults() {
    tFaults.reset();
}

Result<AtomicFile> AtomicFile::Begin(const std::string& target, ExistingTarget existing) {
    const std::string resolved = ResolveLinks(target);
    return Begin(target, existing, existing == ExistingTarget::Replace ? &resolved : nullptr);
}

Result<AtomicFile> AtomicFile::Begin(const std::string& target, ExistingTarget existing,
                                     const std::string* permissionsOf) {
    AtomicFile file;
    file.existing_ = existing;
    if (existing == ExistingTarget::Refuse) {
        // A link in the target's place is an existing target too, whatever it names.
        if (Exists(target))
            return ArchiveError::TargetExists;
        file.destination_ = target;
    } else {
        file.destination_ = ResolveLinks(target);
    }
    auto created = CreateBeside(file.destination_, permissionsOf);
    if (!created)
        return created.failure();
    file.handle_ = created->handle;
    file.temporary_ = std::move(created->path);
    return file;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoFile)), destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)), existing_(other.existing_), failed_(other.failed_),
      flushed_(other.flushed_), written_(other.written_), writeCalls_(other.writeCalls_) {
    other.temporary_.clear();
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        discard();
        handle_ = std::exchange(other.handle_, kNoFile);
        destination_ = std::move(other.destination_);
        temporary_ = std::move(other.temporary_);
        other.temporary_.clear();
        existing_ = other.existing_;
        failed_ = other.failed_;
        flushed_ = other.flushed_;
        written_ = other.written_;
        writeCalls_ = other.writeCalls_;
    }
    return *this;
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::discard() {
    if (handle_ != kNoFile)
        CloseFile(std::exchange(handle_, kNoFile));
    if (!temporary_.empty()) {
        RemoveFile(temporary_);
        temporary_.clear();
    }
}

Status AtomicFile::fail(Failure failure) {
    discard();
    failed_ = true;
    return failure;
}

Status AtomicFile::write(std::span<const std::uint8_t> bytes) {
    if (failed_ || handle_ == kNoFile)
        return Failure{ArchiveError::WriteFailed, "the new file was given up"};
    ++writeCalls_;
    std::size_t allowed = bytes.size();
    bool faulted = false;
    if (tFaults) {
        if (tFaults->failWriteCall && *tFaults->failWriteCall == writeCalls_) {
            allowed = 0;
            faulted = true;
        }
        if (tFaults->failAfterBytes && written_ + bytes.size() > *tFaults->failAfterBytes) {
            allowed = static_cast<std::size_t>(
                std::min<std::uint64_t>(allowed, *tFaults->failAfterBytes - std::min(written_,
                                                                *tFaults->failAfterBytes)));
            faulted = true;
        }
    }
    std::string reason;
    if (tFaults && tFaults->corruptByte && *tFaults->corruptByte >= written_ &&
        *tFaults->corruptByte - written_ < allowed) {
        std::vector<std::uint8_t> corrupted(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(allowed));
        corrupted[static_cast<std::size_t>(*tFaults->corruptByte - written_)] ^= 0xFF;
        if (!WriteSome(handle_, corrupted.data(), allowed, reason))
            return fail(Failure{ArchiveError::WriteFailed, reason});
    } else if (!WriteSome(handle_, bytes.data(), allowed, reason)) {
        return fail(Failure{ArchiveError::WriteFailed, reason});
    }
    written_ += allowed;
    flushed_ = false;
    if (faulted)
        return fail(Failure{ArchiveError::WriteFailed, std::strerror(ENOSPC)});
    return Success();
}

Status AtomicFile::flush() {
    if (failed_ || handle_ == kNoFile)
        return Failure{ArchiveError::WriteFailed, "the new file was given up"};
    if (tFaults && tFaults->failFlush)
        return fail(Failure{ArchiveError::WriteFailed, std::strerror(EIO)});
    std::string reason;
    if (!FlushFile(handle_, reason))
        return fail(Failure{ArchiveError::WriteFailed, reason});
    flushed_ = true;
    return Success();
}

Status AtomicFile::commit() {
    if (!flushed_) {
        if (auto flushed = flush(); !flushed)
            return flushed;
    }
    std::string reason;
    if (!CloseChecked(std::exchange(handle_, kNoFile), reason))
        return fail(Failure{ArchiveError::WriteFailed, reason});
    if (tFaults && tFaults->failRename)
        return fail(Failure{ArchiveError::WriteFailed, std::strerror(EIO)});
    auto moved = MoveOver(temporary_, destination_, existing_);
    if (!moved)
        return fail(moved.failure());
    temporary_.clear();
    FlushFolder(ParentOf(destination_));
    return Success();
}

Status WriteWholeFile(const std::string& target, std::span<const std::uint8_t> bytes,
                      ExistingTarget existing) {
    auto file = AtomicFile::Begin(target, existing);
    if (!file)
        return file.failure();
    if (auto written = file->write(bytes); !written)
        return written;
    return file->commit();
}

Status CopyWholeFile(const std::string& source, const std::string& target,
                     ExistingTarget existing) {
    auto input = ArchiveFile::Open(source);
    if (!input)
        return input.failure();
    // A target that is replaced keeps its own permissions; a new one takes the source's.
    const std::string resolved = ResolveLinks(target);
    const bool replacing = existing == ExistingTarget::Replace && Exists(resolved);
    auto output = AtomicFile::Begin(target, existing, replacing ? &resolved : &source);
    if (!output)
        return output.failure();
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    const std::uint64_t size = input->size();
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[std::min<std::uint64_t>(
        std::max<std::uint64_t>(size, 1), kBlock)]);
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - at));
        if (!input->read(at, n, block.get()))
            return Failure{ArchiveError::CannotOpen, "the file could not be read to its end"};
        if (auto written = output->write({block.get(), n}); !written)
            return written;
        at += n;
    }
    return output->commit();
}

} // namespace tessilor
