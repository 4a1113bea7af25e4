/*
 * Implements the system file calls with C streams where there are neither Windows handles nor
 * POSIX descriptors. The handle is the FILE pointer cast to an integer. Every read and write first
 * seeks to its absolute offset, so the stream's own position carries nothing from one call to the
 * next. Opening refuses folders and other files that are not regular files, measures the size by
 * seeking to the end, and reports no file identity.
 */
#include "iff/system_file.h"

#if !defined(_WIN32) && !defined(__unix__) && !defined(__APPLE__)

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tessilor::system_file {

// Where there are no descriptors, a C stream does the same work with a seek before each access.

namespace {

// Only a handle made by OpenSystemFile below may be passed in: it is that FILE pointer cast to an
// integer.
std::FILE* Stream(std::intptr_t handle) {
    return reinterpret_cast<std::FILE*>(handle);
}

} // namespace

Result<SystemFile> OpenSystemFile(const std::string& path, bool writable, ArchiveError openError) {
    std::error_code ignored;
    // The error is ignored on purpose. A path that cannot be examined falls through to fopen,
    // which reports its own reason.
    const auto status = std::filesystem::status(path, ignored);
    if (std::filesystem::is_directory(status))
        return Failure{openError, std::strerror(EISDIR)};
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return Failure{openError, kNotARegularFile};
    // "r+b" opens an existing file for update without truncating it.
    std::FILE* file = std::fopen(path.c_str(), writable ? "r+b" : "rb");
    if (file == nullptr)
        return Failure{openError, std::strerror(errno)};
    // ftell gives -1 on failure, and a long caps the size at LONG_MAX. Either failure closes the
    // stream before the reason is reported.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0) {
        // errno is saved before fclose, which may overwrite it.
        const int reason = errno;
        std::fclose(file);
        return Failure{openError, std::strerror(reason)};
    }
    // A stream tells nothing of which file it is.
    const auto modified = std::filesystem::last_write_time(path, ignored);
    // The modified time is the raw tick count of the filesystem library's clock. readOnly and
    // links keep their defaults, false and 1.
    return SystemFile{reinterpret_cast<std::intptr_t>(file), static_cast<std::uint64_t>(size),
                      std::nullopt, static_cast<std::int64_t>(modified.time_since_epoch().count())};
}

namespace {

bool SeekSystemFile(std::intptr_t handle, std::uint64_t offset) {
    // fseek takes a long, so an offset above LONG_MAX fails before any seek is tried.
    return offset <= static_cast<std::uint64_t>(LONG_MAX) &&
           std::fseek(Stream(handle), static_cast<long>(offset), SEEK_SET) == 0;
}

} // namespace

bool ReadSystemFile(std::intptr_t handle, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    // A short fread, from the end of the file or from an error, counts as a failure.
    return SeekSystemFile(handle, offset) && std::fread(out, 1, n, Stream(handle)) == n;
}

bool WriteSystemFile(std::intptr_t handle, std::uint64_t offset, const std::uint8_t* bytes,
                     std::size_t n) {
    return SeekSystemFile(handle, offset) && std::fwrite(bytes, 1, n, Stream(handle)) == n;
}

// fflush hands the stream's buffered bytes to the system.
bool FlushSystemFile(std::intptr_t handle) {
    return std::fflush(Stream(handle)) == 0;
}

void CloseSystemFile(std::intptr_t handle) {
    std::fclose(Stream(handle));
}

} // namespace tessilor::system_file

#endif
