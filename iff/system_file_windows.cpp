#include "iff/system_file.h"

#ifdef _WIN32

#include "iff/file_path.h"
#include "iff/windows_api.h"

#include <algorithm>
#include <cstring>

namespace tessilor::system_file {

// The file is opened through its UTF-16 name, and every read and write names its 64-bit offset
// in an OVERLAPPED, so no seek and no 32-bit position stands between the call and the bytes.

namespace {

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// A FILETIME counts 100-nanosecond steps from 1601; Linux counts from 1970.
std::int64_t NanosecondsSince1970(FILETIME time) {
    constexpr std::int64_t kStepsFrom1601To1970 = 116'444'736'000'000'000;
    const std::int64_t steps =
        static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    return (steps - kStepsFrom1601To1970) * 100;
}

} // namespace

Result<SystemFile> OpenSystemFile(const std::string& path, bool writable, ArchiveError openError) {
    const std::wstring name = WideFromUtf8(path);
    if (name.empty())
        return Failure{openError, std::strerror(ENOENT)};
    // A folder cannot be opened as a file; say so as Linux does.
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Failure{openError, std::strerror(EISDIR)};
    const HANDLE file =
        ::CreateFileW(name.c_str(), writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Failure{openError, WindowsErrorReason(::GetLastError())};
    // "NUL", "CON", "nul.iff" and "\\.\NUL" open as devices, pipes as pipes: neither is read.
    std::string reason;
    LARGE_INTEGER size{};
    if (::GetFileType(file) != FILE_TYPE_DISK)
        reason = kNotARegularFile;
    else if (!::GetFileSizeEx(file, &size))
        reason = WindowsErrorReason(::GetLastError());
    else if (size.QuadPart < 0)
        reason = kNotARegularFile;
    if (!reason.empty()) {
        ::CloseHandle(file);
        return Failure{openError, reason};
    }
    // The volume and the file's index on it: "a.iff" and "A.IFF" are one file here.
    std::optional<FileIdentity> identity;
    std::int64_t modified = 0;
    std::uint64_t links = 1;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file, &info)) {
        identity = FileIdentity{info.dwVolumeSerialNumber,
                                (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
        modified = NanosecondsSince1970(info.ftLastWriteTime);
        links = info.nNumberOfLinks;
    }
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    return SystemFile{reinterpret_cast<std::intptr_t>(file),
                      static_cast<std::uint64_t>(size.QuadPart),
                      identity,
                      modified,
                      readOnly,
                      links};
}

namespace {

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// One call moves at most 1 GiB: the count is a 32-bit DWORD.
constexpr std::size_t kLargestCall = std::size_t{1} << 30;

} // namespace

bool ReadSystemFile(std::intptr_t handle, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        OVERLAPPED at = At(offset);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(n, kLargestCall));
        if (!::ReadFile(Handle(handle), out, want, &got, &at) || got == 0)
            return false;
        out += got;
        offset += got;
        n -= got;
    }
    return true;
}

bool WriteSystemFile(std::intptr_t handle, std::uint64_t offset, const std::uint8_t* bytes,
                     std::size_t n) {
    while (n > 0) {
        OVERLAPPED at = At(offset);
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min(n, kLargestCall));
        if (!::WriteFile(Handle(handle), bytes, want, &put, &at) || put == 0)
            return false;
        bytes += put;
        offset += put;
        n -= put;
    }
    return true;
}

bool FlushSystemFile(std::intptr_t handle) {
    return ::FlushFileBuffers(Handle(handle)) != 0;
}

void CloseSystemFile(std::intptr_t handle) {
    ::CloseHandle(Handle(handle));
}

} // namespace tessilor::system_file

#endif
