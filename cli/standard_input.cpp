/*
 * Turns standard input into a file that readers open by path. On Linux it is an in-memory file
 * reached through /proc/self/fd. Elsewhere, or when memfd_create fails, it is a file in the
 * temporary folder named with the process ID. CopyStandardInput is the copy loop and size check
 * shared by both routes, each with its own write function. The object owns the descriptor or the
 * temporary file; moving it hands that ownership over, and the destructor closes the descriptor or
 * removes the file.
 */
#include "cli/standard_input.h"

#include "cli/cli_support.h"
#include "iff/file_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tessilor::cli {

namespace {

// Reads one mebibyte (1 << 20 bytes) at a time.
constexpr std::size_t kBlock = std::size_t{1} << 20;

// Copies standard input into `write`, block by block; false when it is larger than an archive
// can be or cannot be read, with the sentence said.
template <class Write> bool CopyStandardInput(Write&& write, int& status) {
    std::vector<char> block(kBlock);
    unsigned long long total = 0;
    for (;;) {
        const std::size_t n = std::fread(block.data(), 1, block.size(), stdin);
        // The total is checked before the block is written, so the block that carries input past
        // kLargestStandardInput is refused and never kept.
        total += n;
        if (total > kLargestStandardInput) {
            status =
                Fail(kFileError, "Standard input holds more than the " +
                                     std::to_string(kLargestStandardInput) +
                                     " bytes an archive's offsets can reach; it was not read.");
            return false;
        }
        if (n > 0 && !write(block.data(), n)) {
            status = Fail(kFileError, std::string("Cannot keep standard input in memory: ") +
                                          std::strerror(errno) + ".");
            return false;
        }
        // A short read ends the copy, and ferror tells an error from the end of input. Input that
        // is an exact number of blocks ends with a read of 0 bytes.
        if (n < block.size()) {
            if (std::ferror(stdin)) {
                status = Fail(kFileError, std::string("Cannot read standard input: ") +
                                              std::strerror(errno) + ".");
                return false;
            }
            return true;
        }
    }
}

} // namespace

std::optional<StandardInputArchive> StandardInputArchive::Read(int& status) {
    StandardInputArchive archive;
#ifdef __linux__
    // A file in memory that no other program sees; readers open it anew by its name in /proc.
    archive.descriptor_ = ::memfd_create("tessilor-standard-input", MFD_CLOEXEC);
    // A negative descriptor means memfd_create failed, and the temporary-file route below is used
    // instead.
    if (archive.descriptor_ >= 0) {
        const int descriptor = archive.descriptor_;
        // Writes until all n bytes are out, retrying a write cut short by a signal (EINTR). A
        // write of zero bytes or an error fails the copy.
        const auto write = [descriptor](const char* bytes, std::size_t n) {
            while (n > 0) {
                const ssize_t written = ::write(descriptor, bytes, n);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    return false;
                bytes += written;
                n -= static_cast<std::size_t>(written);
            }
            return true;
        };
        if (!CopyStandardInput(write, status))
            return std::nullopt;
        // The descriptor stays open in the object, and readers reopen the file through this /proc
        // path.
        archive.path_ = "/proc/self/fd/" + std::to_string(descriptor);
        NameStandardInput(archive.path_);
        return archive;
    }
#endif
    // Elsewhere a private file in the temporary folder, removed when the command ends.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        status = Fail(kFileError,
                      "Cannot keep standard input: no temporary folder (" + error.message() + ").");
        return std::nullopt;
    }
#ifdef _WIN32
    const int process = ::_getpid();
#else
    // The process ID keeps two commands running at once in different processes from sharing one
    // file.
    const int process = static_cast<int>(::getpid());
#endif
    const std::filesystem::path path =
        folder / ("tessilor-standard-input-" + std::to_string(process) + ".iff");
    std::FILE* file = OpenStream(path, "wb");
    if (file == nullptr) {
        status = Fail(kFileError, "Cannot keep standard input in " + Utf8FromPath(path) + ": " +
                                      std::strerror(errno) + ".");
        return std::nullopt;
    }
    archive.path_ = Utf8FromPath(path);
    // Set before copying, so a failed copy still removes the file when `archive` is destroyed on
    // return.
    archive.temporary_ = true;
    const auto write = [file](const char* bytes, std::size_t n) {
        return std::fwrite(bytes, 1, n, file) == n;
    };
    const bool copied = CopyStandardInput(write, status);
    // The stream is closed in every case. A close error is reported only when the copy succeeded,
    // so the copy's own sentence is kept otherwise.
    if (std::fclose(file) != 0 && copied) {
        status = Fail(kFileError,
                      std::string("Cannot keep standard input: ") + std::strerror(errno) + ".");
        return std::nullopt;
    }
    if (!copied)
        return std::nullopt;
    NameStandardInput(archive.path_);
    return archive;
}

// The exchanges leave `other` with no descriptor and no temporary file, so its destructor closes
// and removes nothing.
StandardInputArchive::StandardInputArchive(StandardInputArchive&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)),
      temporary_(std::exchange(other.temporary_, false)) {}

// The removal error is ignored because a destructor has no caller to tell.
StandardInputArchive::~StandardInputArchive() {
    if (temporary_) {
        std::error_code ignored;
        std::filesystem::remove(PathFromUtf8(path_), ignored);
    }
#ifdef __linux__
    if (descriptor_ >= 0)
        ::close(descriptor_);
#endif
}

} // namespace tessilor::cli
