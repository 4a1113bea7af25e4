#include "iff/archive_file.h"

#include "iff/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#define TESSILOR_POSIX_FILES 1
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#elif defined(_WIN32)
#include "iff/file_path.h"
#include "iff/windows_api.h"
#endif

namespace tessilor {

namespace {

constexpr std::intptr_t kNoFile = -1;
constexpr const char* kNotARegularFile = "Not a regular file";

struct SystemFile {
    std::intptr_t handle;
    std::uint64_t size;
    std::optional<FileIdentity> identity;
    std::int64_t modified = 0; // nanoseconds
    bool readOnly = false;
    std::uint64_t links = 1;
};


#ifdef TESSILOR_POSIX_FILES

// Reads and writes at absolute offsets with one system call each and no buffer of the C
// library's in between: opening an archive to read one record costs little more than the read.

int Descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

Result<SystemFile> OpenSystemFile(const std::string& path, bool writable, ArchiveError openError) {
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

#elif defined(_WIN32)

// The file is opened through its UTF-16 name, and every read and write names its 64-bit offset
// in an OVERLAPPED, so no seek and no 32-bit position stands between the call and the bytes.

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// A FILETIME counts 100-nanosecond steps from 1601; Linux counts from 1970.
std::int64_t NanosecondsSince1970(FILETIME time) {
    constexpr std::int64_t kStepsFrom1601To1970 = 116'444'736'000'000'000;
    const std::int64_t steps = static_cast<std::int64_t>(
        (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    return (steps - kStepsFrom1601To1970) * 100;
}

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
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    return SystemFile{reinterpret_cast<std::intptr_t>(file),
                      static_cast<std::uint64_t>(size.QuadPart),
                      identity,
                      modified,
                      readOnly,
                      links};
}

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// One call moves at most 1 GiB: the count is a 32-bit DWORD.
constexpr std::size_t kLargestCall = std::size_t{1} << 30;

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

#else

// Where there are no descriptors, a C stream does the same work with a seek before each access.

std::FILE* Stream(std::intptr_t handle) {
    return reinterpret_cast<std::FILE*>(handle);
}

Result<SystemFile> OpenSystemFile(const std::string& path, bool writable, ArchiveError openError) {
    std::error_code ignored;
    const auto status = std::filesystem::status(path, ignored);
    if (std::filesystem::is_directory(status))
        return Failure{openError, std::strerror(EISDIR)};
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return Failure{openError, kNotARegularFile};
    // "r+b" opens an existing file for update without truncating it.
    std::FILE* file = std::fopen(path.c_str(), writable ? "r+b" : "rb");
    if (file == nullptr)
        return Failure{openError, std::strerror(errno)};
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0) {
        const int reason = errno;
        std::fclose(file);
        return Failure{openError, std::strerror(reason)};
    }
    // A stream tells nothing of which file it is.
    const auto modified = std::filesystem::last_write_time(path, ignored);
    return SystemFile{reinterpret_cast<std::intptr_t>(file), static_cast<std::uint64_t>(size),
                      std::nullopt,
                      static_cast<std::int64_t>(modified.time_since_epoch().count())};
}

bool SeekSystemFile(std::intptr_t handle, std::uint64_t offset) {
    return offset <= static_cast<std::uint64_t>(LONG_MAX) &&
           std::fseek(Stream(handle), static_cast<long>(offset), SEEK_SET) == 0;
}

bool ReadSystemFile(std::intptr_t handle, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    return SeekSystemFile(handle, offset) && std::fread(out, 1, n, Stream(handle)) == n;
}

bool WriteSystemFile(std::intptr_t handle, std::uint64_t offset, const std::uint8_t* bytes,
                     std::size_t n) {
    return SeekSystemFile(handle, offset) && std::fwrite(bytes, 1, n, Stream(handle)) == n;
}

bool FlushSystemFile(std::intptr_t handle) {
    return std::fflush(Stream(handle)) == 0;
}

void CloseSystemFile(std::intptr_t handle) {
    std::fclose(Stream(handle));
}

#endif

// One spare window per thread: a file that goes away leaves its window here for the next one to
// take, so opening file after file (a folder scan, the reads of one selection) allocates none.
struct SpareWindow {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};
thread_local SpareWindow tSpareWindow;

void KeepAsSpare(std::unique_ptr<std::uint8_t[]>& window, std::size_t size) {
    if (window && size > tSpareWindow.size) {
        tSpareWindow.bytes = std::move(window);
        tSpareWindow.size = size;
    }
    window.reset();
}

} // namespace

Result<ArchiveFile> ArchiveFile::Open(const std::string& path) {
    return OpenWithMode(path, false);
}

Result<ArchiveFile> ArchiveFile::OpenForPatching(const std::string& path) {
    return OpenWithMode(path, true);
}

Result<ArchiveFile> ArchiveFile::OpenWithMode(const std::string& path, bool writable) {
    auto opened = OpenSystemFile(
        path, writable, writable ? ArchiveError::CannotOpenToWrite : ArchiveError::CannotOpen);
    if (!opened)
        return opened.failure();
    return ArchiveFile(opened->handle, opened->size, opened->identity, opened->modified, writable,
                       opened->readOnly, opened->links);
}

ArchiveFile::ArchiveFile(ArchiveFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoFile)), size_(other.size_),
      identity_(other.identity_), modified_(other.modified_), writable_(other.writable_),
      readOnly_(other.readOnly_), links_(other.links_), window_(std::move(other.window_)),
      windowAllocated_(std::exchange(other.windowAllocated_, 0)), windowStart_(other.windowStart_),
      windowLength_(std::exchange(other.windowLength_, 0)), lastRead_(other.lastRead_) {}

ArchiveFile& ArchiveFile::operator=(ArchiveFile&& other) noexcept {
    if (this != &other) {
        if (handle_ != kNoFile)
            CloseSystemFile(handle_);
        KeepAsSpare(window_, windowAllocated_);
        handle_ = std::exchange(other.handle_, kNoFile);
        size_ = other.size_;
        identity_ = other.identity_;
        modified_ = other.modified_;
        writable_ = other.writable_;
        readOnly_ = other.readOnly_;
        links_ = other.links_;
        window_ = std::move(other.window_);
        windowAllocated_ = std::exchange(other.windowAllocated_, 0);
        windowStart_ = other.windowStart_;
        windowLength_ = std::exchange(other.windowLength_, 0);
        lastRead_ = other.lastRead_;
    }
    return *this;
}

ArchiveFile::~ArchiveFile() {
    if (handle_ != kNoFile)
        CloseSystemFile(handle_);
    KeepAsSpare(window_, windowAllocated_);
}

bool ArchiveFile::fill(std::uint64_t offset, std::size_t n) {
    // Someone still looks at the window through inspect(): moving it would leave them reading
    // freed or overwritten memory.
    if (pins_ > 0)
        std::abort();
    // A read that follows on from the window, as a walk running past its end does, takes twice
    // as much as the last one; any other read takes kFirstRead bytes.
    const std::uint64_t windowEnd = windowStart_ + windowLength_;
    const bool followsOn =
        windowLength_ > 0 && offset >= windowStart_ && offset - windowEnd <= lastRead_;
    const std::uint64_t start = offset - offset % kAlign;
    std::uint64_t length = followsOn ? std::min(2 * lastRead_, kWindowCapacity) : kFirstRead;
    // offset - start < kAlign and n <= kLargestView, so the request always fits the capacity.
    length = std::max<std::uint64_t>(length, offset + n - start);
    length = std::min<std::uint64_t>(length, size_ - start);

    if (windowAllocated_ < length) {
        if (tSpareWindow.size >= length) {
            window_ = std::move(tSpareWindow.bytes);
            windowAllocated_ = std::exchange(tSpareWindow.size, 0);
        } else {
            // The smaller window goes; growing again later takes at least twice as much.
            windowAllocated_ = std::max<std::size_t>(
                static_cast<std::size_t>(length), std::min(2 * windowAllocated_, kWindowCapacity));
            window_.reset(new std::uint8_t[windowAllocated_]);
        }
    }
    windowLength_ = 0;
    if (!ReadSystemFile(handle_, start, window_.get(), static_cast<std::size_t>(length)))
        return false;
    windowStart_ = start;
    windowLength_ = static_cast<std::size_t>(length);
    lastRead_ = windowLength_;
    return true;
}

std::optional<std::uint8_t> ArchiveFile::byteAtSlow(std::uint64_t offset) {
    if (offset >= size_ || !fill(offset, 1))
        return std::nullopt;
    return window_[offset - windowStart_];
}

bool ArchiveFile::readSlow(std::uint64_t offset, std::size_t n, std::uint8_t* out) {
    if (!contains(offset, n))
        return false;
    if (n == 0)
        return true;
    // A read larger than the window goes straight to the caller's memory.
    if (n > kLargestView)
        return ReadSystemFile(handle_, offset, out, n);
    if (!fill(offset, n))
        return false;
    std::memcpy(out, window_.get() + (offset - windowStart_), n);
    return true;
}

std::span<const std::uint8_t> ArchiveFile::view(std::uint64_t offset, std::size_t n) {
    if (n > kLargestView || !contains(offset, n))
        return {};
    const bool inWindow =
        offset - windowStart_ < windowLength_ && n <= windowLength_ - (offset - windowStart_);
    if (!inWindow && (n == 0 || !fill(offset, n)))
        return {};
    return {window_.get() + (offset - windowStart_), n};
}

std::optional<std::uint64_t> ArchiveFile::find(std::uint64_t offset, std::uint8_t byte,
                                               std::uint64_t within) {
    return copyText(offset, {byte, byte}, nullptr, within);
}

std::optional<std::uint64_t> ArchiveFile::copyText(std::uint64_t offset, TextEnds ends,
                                                   std::string* text, std::uint64_t within) {
    if (text != nullptr)
        text->clear();
    const std::uint64_t end = offset < size_ ? offset + std::min(within, size_ - offset) : offset;
    for (std::uint64_t at = offset; at < end;) {
        if (!(at - windowStart_ < windowLength_) && !fill(at, 1)) {
            if (text != nullptr)
                text->clear(); // a read the system refuses ends the text: nothing
            return std::nullopt;
        }
        // `begin` points into the window and is used up before the next fill moves it.
        const std::uint8_t* begin = window_.get() + (at - windowStart_);
        const std::size_t available = static_cast<std::size_t>(
            std::min<std::uint64_t>(windowLength_ - (at - windowStart_), end - at));
        const std::uint8_t* stop =
            ends.first == ends.second
                ? static_cast<const std::uint8_t*>(std::memchr(begin, ends.first, available))
                : std::find_if(begin, begin + available, [&](std::uint8_t b) {
                      return b == ends.first || b == ends.second;
                  });
        if (stop == nullptr)
            stop = begin + available;
        const auto taken = static_cast<std::size_t>(stop - begin);
        if (text != nullptr && text->size() < kTextLimit)
            text->append(reinterpret_cast<const char*>(begin),
                         std::min(taken, kTextLimit - text->size()));
        if (taken < available)
            return at + taken;
        at += available;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ArchiveFile::u32le(std::uint64_t offset) {
    std::uint8_t b[4];
    if (!read(offset, 4, b))
        return std::nullopt;
    return ReadBigEndian32(b[3], b[2], b[1], b[0]);
}

std::optional<std::uint32_t> ArchiveFile::u32be(std::uint64_t offset) {
    std::uint8_t b[4];
    if (!read(offset, 4, b))
        return std::nullopt;
    return ReadBigEndian32(b[0], b[1], b[2], b[3]);
}

std::string ArchiveFile::textUntilNul(std::uint64_t offset) {
    std::string text;
    textUntilNul(offset, text);
    return text;
}

void ArchiveFile::textUntilNul(std::uint64_t offset, std::string& text) {
    // A text without a NUL ends at the end of the file or after kTextLimit bytes, whichever
    // comes first.
    (void)copyText(offset, {0, 0}, &text, kTextLimit);
}

bool ArchiveFile::patch(std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
    if (!writable_ || !contains(offset, n))
        return false;
    windowLength_ = 0; // the window may hold the bytes about to change
    return WriteSystemFile(handle_, offset, bytes, n);
}

bool ArchiveFile::flush() {
    if (const WriteFaultPlan* faults = PlannedWriteFaults(); faults != nullptr && faults->failFlush) {
        errno = EIO;
        return false;
    }
    return FlushSystemFile(handle_);
}

bool StillTheSameFile(const std::string& path, const FileStamp& stamp) {
    auto now = ArchiveFile::Open(path);
    return now && now->stamp() == stamp;
}

} // namespace tessilor
