#pragma once
// The system's side of ArchiveFile: one open file, read and written at absolute offsets with no
// buffer in between. One source per kind of system, each built only there:
// system_file_posix.cpp (descriptors, pread and pwrite), system_file_windows.cpp (UTF-16 names,
// 64-bit offsets in an OVERLAPPED) and system_file_stream.cpp (C streams, where there are
// neither).

#include "iff/archive_file.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessilor::system_file {

inline constexpr std::intptr_t kNoFile = -1;
inline constexpr const char* kNotARegularFile = "Not a regular file";

struct SystemFile {
    std::intptr_t handle;
    std::uint64_t size;
    std::optional<FileIdentity> identity;
    std::int64_t modified = 0; // nanoseconds
    bool readOnly = false;
    std::uint64_t links = 1;
};

// Opens the file (never a folder, pipe or device: they fail with `openError`).
Result<SystemFile> OpenSystemFile(const std::string& path, bool writable, ArchiveError openError);
bool ReadSystemFile(std::intptr_t handle, std::uint64_t offset, std::uint8_t* out, std::size_t n);
bool WriteSystemFile(std::intptr_t handle, std::uint64_t offset, const std::uint8_t* bytes,
                     std::size_t n);
// Puts what was written on the disk.
bool FlushSystemFile(std::intptr_t handle);
void CloseSystemFile(std::intptr_t handle);

} // namespace tessilor::system_file
