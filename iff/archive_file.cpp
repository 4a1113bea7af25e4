#include "iff/archive_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <utility>

namespace tessilor {

std::string DescribeFailure(const Failure& failure, const std::string& path) {
    std::string text;
    switch (failure.error) {
    case ArchiveError::CannotOpen:
        text = "Cannot open " + path + " for reading";
        break;
    case ArchiveError::CannotOpenToWrite:
        text = "Cannot open " + path + " for writing";
        break;
    case ArchiveError::WriteFailed:
        text = "Writing to " + path + " failed";
        break;
    case ArchiveError::IndexOutsideTable:
        text = "The index names no entry of the archive's table";
        break;
    case ArchiveError::NotAnObjectRecord:
        text = "The object's offset in " + path + " does not hold an OBJD chunk; nothing was written";
        break;
    case ArchiveError::RecordTooShort:
        text = "The object record in " + path + " is too short for these fields; nothing was written";
        break;
    case ArchiveError::ArchiveChanged:
        text = "The archive " + path + " has changed since it was opened; nothing was written";
        break;
    }
    if (!failure.reason.empty())
        text += ": " + failure.reason;
    return text + ".";
}

Result<ArchiveFile> ArchiveFile::Open(const std::string& path) {
    return OpenWithMode(path, false);
}

Result<ArchiveFile> ArchiveFile::OpenForPatching(const std::string& path) {
    return OpenWithMode(path, true);
}

Result<ArchiveFile> ArchiveFile::OpenWithMode(const std::string& path, bool writable) {
    const ArchiveError openError =
        writable ? ArchiveError::CannotOpenToWrite : ArchiveError::CannotOpen;
    // A folder opens like a file on some systems; it is no archive.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        return Failure{openError, std::strerror(EISDIR)};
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
    return ArchiveFile(file, static_cast<std::uint64_t>(size), writable);
}

ArchiveFile::ArchiveFile(ArchiveFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), size_(other.size_), writable_(other.writable_),
      windowStart_(other.windowStart_), windowLength_(std::exchange(other.windowLength_, 0)),
      window_(other.window_) {}

ArchiveFile& ArchiveFile::operator=(ArchiveFile&& other) noexcept {
    if (this != &other) {
        if (file_ != nullptr)
            std::fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        size_ = other.size_;
        writable_ = other.writable_;
        windowStart_ = other.windowStart_;
        windowLength_ = std::exchange(other.windowLength_, 0);
        window_ = other.window_;
    }
    return *this;
}

ArchiveFile::~ArchiveFile() {
    if (file_ != nullptr)
        std::fclose(file_);
}

bool ArchiveFile::fill(std::uint64_t offset) {
    if (offset >= size_ || offset > static_cast<std::uint64_t>(LONG_MAX))
        return false;
    windowLength_ = 0;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0)
        return false;
    const std::uint64_t wanted = std::min<std::uint64_t>(kWindowSize, size_ - offset);
    windowStart_ = offset;
    windowLength_ = std::fread(window_.data(), 1, static_cast<std::size_t>(wanted), file_);
    return windowLength_ > 0;
}

std::optional<std::uint8_t> ArchiveFile::byteAt(std::uint64_t offset) {
    if (offset >= size_)
        return std::nullopt;
    if (offset < windowStart_ || offset - windowStart_ >= windowLength_) {
        if (!fill(offset))
            return std::nullopt;
    }
    return window_[static_cast<std::size_t>(offset - windowStart_)];
}

bool ArchiveFile::read(std::uint64_t offset, std::size_t n, std::uint8_t* out) {
    if (!contains(offset, n))
        return false;
    for (std::size_t i = 0; i < n;) {
        const std::uint64_t at = offset + i;
        if (at < windowStart_ || at - windowStart_ >= windowLength_) {
            if (!fill(at))
                return false;
        }
        const std::size_t inWindow = static_cast<std::size_t>(at - windowStart_);
        const std::size_t take = std::min(n - i, windowLength_ - inWindow);
        std::memcpy(out + i, window_.data() + inWindow, take);
        i += take;
    }
    return true;
}

std::optional<std::uint16_t> ArchiveFile::u16le(std::uint64_t offset) {
    std::uint8_t b[2];
    if (!read(offset, 2, b))
        return std::nullopt;
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::optional<std::uint16_t> ArchiveFile::u16be(std::uint64_t offset) {
    std::uint8_t b[2];
    if (!read(offset, 2, b))
        return std::nullopt;
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

std::optional<std::int16_t> ArchiveFile::i16le(std::uint64_t offset) {
    const auto word = u16le(offset);
    if (!word)
        return std::nullopt;
    return static_cast<std::int16_t>(*word);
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
    for (std::uint64_t at = offset; text.size() < kTextLimit; ++at) {
        const auto byte = byteAt(at);
        if (!byte || *byte == 0)
            return text;
        text.push_back(static_cast<char>(*byte));
    }
    return text;
}

bool ArchiveFile::patch(std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
    if (!writable_ || !contains(offset, n) || offset > static_cast<std::uint64_t>(LONG_MAX))
        return false;
    windowLength_ = 0; // the window may hold the bytes about to change
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0)
        return false;
    return std::fwrite(bytes, 1, n, file_) == n;
}

bool ArchiveFile::flush() {
    return std::fflush(file_) == 0;
}

} // namespace tessilor
