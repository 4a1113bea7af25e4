#include "iff/new_file_system.h"

#ifndef _WIN32

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace tessilor::new_file {

std::string Reason(int error) {
    return std::strerror(error);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

NameHolds WhatNameHolds(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return NameHolds::Nothing;
    if (S_ISREG(info.st_mode))
        return NameHolds::File;
    return S_ISLNK(info.st_mode) ? NameHolds::Link : NameHolds::Other;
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
                                 std::to_string(NextNewFileNumber());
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

bool WriteSome(std::intptr_t handle, const std::uint8_t* bytes, std::size_t n,
               std::string& reason) {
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

std::optional<Status> ExchangeNames(const std::string& a, const std::string& b) {
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        return Success();
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
        return std::nullopt; // a file system that cannot exchange names
    return Failure{ArchiveError::WriteFailed, Reason(errno)};
#else
    (void)a;
    (void)b;
    return std::nullopt;
#endif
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

} // namespace tessilor::new_file

#endif
