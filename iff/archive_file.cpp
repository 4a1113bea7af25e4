#include "iff/archive_file.h"

#include "iff/atomic_file.h"
#include "iff/system_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tessilor {

namespace {

using namespace system_file;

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
    if (!inWindow(offset, n) && (n == 0 || !fill(offset, n)))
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
                : std::find_if(begin, begin + available,
                               [&](std::uint8_t b) { return b == ends.first || b == ends.second; });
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
    return ByteCursor(b).u32le(0);
}

std::optional<std::uint32_t> ArchiveFile::u32be(std::uint64_t offset) {
    std::uint8_t b[4];
    if (!read(offset, 4, b))
        return std::nullopt;
    return ByteCursor(b).u32be(0);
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
    if (const WriteFaultPlan* faults = PlannedWriteFaults();
        faults != nullptr && faults->failFlush) {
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
