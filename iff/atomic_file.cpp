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
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#endif

namespace tessilor {

namespace {

thread_local std::optional<WriteFaultPlan> tFaults;

NoticeSink gNoticeSink;

// The file whose looks a new file takes, and which of them.
struct Model {
    std::string path;
    TakenLooks looks;
};

// "NAME.new-PID-N" after `prefix` ("NAME.new-"): the PID, or nothing for any other name.
std::optional<unsigned long> WriterOfLeftover(const std::string& entry, const std::string& prefix) {
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string rest = entry.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size() || dash > 9)
        return std::nullopt;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (i != dash && (rest[i] < '0' || rest[i] > '9'))
            return std::nullopt;
    }
    return std::stoul(rest.substr(0, dash));
}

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
    return WideFromUtf8(text);
}

std::string Narrow(const std::wstring& wide) {
    return Utf8FromWide(wide);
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

// Windows files have no permission bits, and their owner and attributes stay with the folder's
// defaults.
Result<NewFile> CreateBeside(const std::string& destination, const std::optional<Model>&,
                             std::vector<std::string>&) {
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

// Windows folders have no sticky bit; the move's own refusal says what holds it up.
std::optional<std::string> ReplaceRefused(const std::string&) {
    return std::nullopt;
}

bool ProcessRuns(unsigned long pid) {
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return GetLastError() != ERROR_INVALID_PARAMETER; // no such process; else it is not ours
    DWORD code = 0;
    const bool runs = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

void RemoveLeftovers(const std::string& destination) {
    const std::string folder = ParentOf(destination);
    const std::string prefix = NameOf(destination) + ".new-";
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(Wide(folder + "\\" + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string entry = Narrow(found.cFileName);
        const auto pid = WriterOfLeftover(entry, prefix);
        if (!pid || *pid == GetCurrentProcessId() || ProcessRuns(*pid) ||
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            continue;
        const std::string path = folder + "\\" + entry;
        if (DeleteFileW(Wide(path).c_str()))
            UserNotice("Removed " + path + ", left behind by an interrupted write.");
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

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

#ifdef __linux__
std::string AttributeName(const std::string& name) {
    if (name == "system.posix_acl_access")
        return "its access control list";
    return "its extended attribute " + name;
}

// Copies every extended attribute of `from` (the access control list among them) to the new file;
// what the system refuses is added to `lost`.
void CopyExtendedAttributes(const std::string& from, int fd, std::vector<std::string>& lost) {
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0)
        return; // none, or a file system without them
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size <= 0)
        return;
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        if (name.empty())
            continue;
        std::vector<char> value;
        ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (length > 0) {
            value.resize(static_cast<std::size_t>(length));
            length = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        }
        if (length < 0 ||
            ::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(length), 0) != 0)
            lost.push_back(AttributeName(name) + " (" + Reason(errno) + ")");
    }
}
#endif

// Gives the new file the owner, group, extended attributes and permissions of the model, as far
// as the system lets this process: a user may give a file a group of their own, root any owner.
// What could not be given is added to `lost`; only a refused chmod fails the new file.
Status TakeLooks(int fd, const Model& model, const struct stat& info,
                 std::vector<std::string>& lost) {
    if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
        if (::fchown(fd, info.st_uid, info.st_gid) != 0)
            (void)!::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
        struct stat now {};
        if (::fstat(fd, &now) == 0) {
            if (now.st_uid != info.st_uid)
                lost.push_back("its owner (user " + std::to_string(info.st_uid) + ")");
            if (now.st_gid != info.st_gid)
                lost.push_back("its group (group " + std::to_string(info.st_gid) + ")");
        }
    }
#ifdef __linux__
    CopyExtendedAttributes(model.path, fd, lost);
#endif
    // Last: a change of owner clears the set-ID bits, and the bits agree with the ACL's.
    if (::fchmod(fd, info.st_mode & 07777) != 0)
        return Failure{ArchiveError::WriteFailed, Reason(errno)};
    return Success();
}

// Makes the new file with create-exclusive, so that no other file of that name is ever written
// over. It takes the looks of the model, when there is one.
Result<NewFile> CreateBeside(const std::string& destination, const std::optional<Model>& model,
                             std::vector<std::string>& lost) {
    struct stat info {};
    const bool hasModel = model && ::stat(model->path.c_str(), &info) == 0;
    // The system takes the umask from the mode a file is created with.
    const mode_t createMode =
        hasModel && model->looks == TakenLooks::PermissionsLessUmask ? (info.st_mode & 0777) : 0666;
    const std::string folder = ParentOf(destination);
    const std::string name = NameOf(destination);
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = (folder == "/" ? "" : folder) + "/." + name + ".new-" +
                                 std::to_string(::getpid()) + "-" +
                                 std::to_string(gNewFileCount.fetch_add(1));
        int fd;
        do {
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = errno;
            if (error == EEXIST)
                continue;
            break;
        }
        if (hasModel && model->looks == TakenLooks::Everything) {
            if (auto taken = TakeLooks(fd, *model, info, lost); !taken) {
                ::close(fd);
                ::unlink(path.c_str());
                return taken.failure();
            }
        }
        return NewFile{fd, path};
    }
    return Failure{ArchiveError::CannotCreateFile, Reason(error)};
}

// In a folder with the sticky bit (/tmp, a shared folder), only the owner of a file, the folder's
// owner or root may replace it: the rename would fail once everything else was written.
std::optional<std::string> ReplaceRefused(const std::string& destination) {
    struct stat folder {};
    struct stat file {};
    if (::stat(ParentOf(destination).c_str(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0 ||
        ::lstat(destination.c_str(), &file) != 0)
        return std::nullopt;
    const uid_t me = ::geteuid();
    if (me == 0 || me == file.st_uid || me == folder.st_uid)
        return std::nullopt;
    return "it belongs to another user, and its folder's sticky bit lets only the owner replace it";
}

// A process that is gone no longer writes its new file. One that runs under another user
// (EPERM) runs all the same.
bool ProcessRuns(unsigned long pid) {
    return pid > 0 && pid <= static_cast<unsigned long>(INT32_MAX) &&
           (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH);
}

void RemoveLeftovers(const std::string& destination) {
    const std::string folder = ParentOf(destination);
    const std::string prefix = "." + NameOf(destination) + ".new-";
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr)
        return;
    while (const dirent* entry = ::readdir(entries)) {
        const auto pid = WriterOfLeftover(entry->d_name, prefix);
        if (!pid || *pid == static_cast<unsigned long>(::getpid()) || ProcessRuns(*pid))
            continue;
        const std::string path = (folder == "/" ? "" : folder) + "/" + entry->d_name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue; // never a link, a folder or anything but a file a writer left
        if (::unlink(path.c_str()) == 0)
            UserNotice("Removed " + path + ", left behind by an interrupted write.");
    }
    ::closedir(entries);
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

void SetNoticeSink(NoticeSink sink) {
    gNoticeSink = std::move(sink);
}

void UserNotice(const std::string& notice) {
    if (gNoticeSink)
        gNoticeSink(notice);
}

const WriteFaultPlan* PlannedWriteFaults() {
    return tFaults ? &*tFaults : nullptr;
}

Result<AtomicFile> AtomicFile::Begin(const std::string& target, ExistingTarget existing) {
    NewFileOptions options;
    options.existing = existing;
    return Begin(target, options);
}

Result<AtomicFile> AtomicFile::Begin(const std::string& target, const NewFileOptions& options) {
    AtomicFile file;
    file.existing_ = options.existing;
    if (options.existing == ExistingTarget::Refuse) {
        // A link in the target's place is an existing target too, whatever it names.
        if (Exists(target))
            return ArchiveError::TargetExists;
        file.destination_ = target;
    } else {
        file.destination_ = options.replaceLinkItself ? target : ResolveLinks(target);
    }
    std::optional<Model> model;
    if (!options.model.empty())
        model = Model{options.model, options.looks};
    else if (options.existing == ExistingTarget::Replace && !options.replaceLinkItself)
        model = Model{file.destination_, options.looks}; // when it exists
    if (options.existing == ExistingTarget::Replace) {
        if (auto refused = ReplaceRefused(file.destination_))
            return Failure{ArchiveError::WriteFailed, *refused};
    }
    RemoveLeftovers(file.destination_);
    auto created = CreateBeside(file.destination_, model, file.lostLooks_);
    if (!created)
        return created.failure();
    file.handle_ = created->handle;
    file.temporary_ = std::move(created->path);
    return file;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoFile)), destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)), existing_(other.existing_),
      lostLooks_(std::move(other.lostLooks_)), failed_(other.failed_),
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
        lostLooks_ = std::move(other.lostLooks_);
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
    if (!lostLooks_.empty()) {
        std::string lost;
        for (std::size_t i = 0; i < lostLooks_.size(); ++i)
            lost += (i == 0 ? "" : i + 1 == lostLooks_.size() ? " and " : ", ") + lostLooks_[i];
        UserNotice(destination_ + " was written, but could not keep " + lost + ".");
    }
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
    // A target that is replaced keeps its own looks; a new one takes the source's.
    const std::string resolved = ResolveLinks(target);
    const bool replacing = existing == ExistingTarget::Replace && Exists(resolved);
    NewFileOptions options;
    options.existing = existing;
    options.model = replacing ? resolved : source;
    return CopyWholeFile(source, target, options);
}

Status CopyWholeFile(const std::string& source, const std::string& target,
                     const NewFileOptions& options) {
    auto input = ArchiveFile::Open(source);
    if (!input)
        return input.failure();
    auto output = AtomicFile::Begin(target, options);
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
