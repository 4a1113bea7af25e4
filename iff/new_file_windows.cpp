#include "iff/new_file_system.h"

#ifdef _WIN32

#include "iff/file_path.h"
#include "iff/windows_api.h"

#include <algorithm>
#include <cstring>

namespace tessilor::new_file {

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

NameHolds WhatNameHolds(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return NameHolds::Nothing;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return NameHolds::Link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? NameHolds::Other : NameHolds::File;
}

// The file the target's links lead to, or the target itself when it does not exist.
std::string ResolveLinks(const std::string& target) {
    const HANDLE file =
        CreateFileW(Wide(target).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
                                 std::to_string(NextNewFileNumber());
        // Others may read the new file (a writer checks what it wrote), but not change it.
        const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return NewFile{reinterpret_cast<std::intptr_t>(file), path};
        lastError = GetLastError();
        if (lastError != ERROR_FILE_EXISTS && lastError != ERROR_ALREADY_EXISTS)
            break;
    }
    return Failure{ArchiveError::CannotCreateFile, SystemReason(lastError)};
}

bool WriteSome(std::intptr_t handle, const std::uint8_t* bytes, std::size_t n,
               std::string& reason) {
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

// Windows exchanges no names in one step.
std::optional<Status> ExchangeNames(const std::string&, const std::string&) {
    return std::nullopt;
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
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
                0)
            continue;
        const std::string path = folder + "\\" + entry;
        if (DeleteFileW(Wide(path).c_str()))
            UserNotice("Removed " + path + ", left behind by an interrupted write.");
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace tessilor::new_file

#endif
