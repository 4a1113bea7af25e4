#pragma once
// The one bounded read path of the archive core. Every reader, the scan and the writer take
// bytes at absolute file offsets through an ArchiveFile: a read that reaches past the end of the
// file yields no value at all (never a partial or clamped one), so every walk that runs until
// it meets a marker byte ends at the end of the file. A patch only ever overwrites bytes that
// already exist: the file never changes its length.

#include "iff/result.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tessilor {

class ArchiveFile {
  public:
    // Opens the file for reading as raw bytes; the file is closed when the object goes away.
    static Result<ArchiveFile> Open(const std::string& path);
    // Opens the file for reading and patching in place, neither truncated nor extended.
    static Result<ArchiveFile> OpenForPatching(const std::string& path);

    ArchiveFile(ArchiveFile&& other) noexcept;
    ArchiveFile& operator=(ArchiveFile&& other) noexcept;
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;
    ~ArchiveFile();

    std::uint64_t size() const { return size_; }

    // True when the n bytes from offset all lie inside the file; cannot overflow.
    bool contains(std::uint64_t offset, std::uint64_t n) const {
        return offset <= size_ && n <= size_ - offset;
    }

    std::optional<std::uint8_t> byteAt(std::uint64_t offset);
    std::optional<std::uint16_t> u16le(std::uint64_t offset);
    std::optional<std::uint16_t> u16be(std::uint64_t offset);
    std::optional<std::int16_t> i16le(std::uint64_t offset);
    std::optional<std::uint32_t> u32le(std::uint64_t offset);
    std::optional<std::uint32_t> u32be(std::uint64_t offset);

    // Copies n bytes from offset into out; false (and nothing copied) when any lies past the end.
    bool read(std::uint64_t offset, std::size_t n, std::uint8_t* out);

    // The bytes from offset up to, not including, the first NUL; stops at the end of the file
    // and after kTextLimit bytes.
    std::string textUntilNul(std::uint64_t offset);

    // The most a text that runs to a NUL keeps. No text of the format comes near it (a chunk
    // holds at most 65535 bytes by the size the readers use), and it keeps a file without NULs,
    // whose every object or description starts at the same offset, from making a reader hold
    // the whole file once per entry.
    static constexpr std::size_t kTextLimit = 65535;

    // Overwrites n existing bytes at offset; false, with nothing written, when any of them lies
    // past the end of the file or the file was opened for reading only.
    bool patch(std::uint64_t offset, const std::uint8_t* bytes, std::size_t n);
    // Hands patched bytes to the system; false when it refused them.
    bool flush();

  private:
    ArchiveFile(std::FILE* file, std::uint64_t size, bool writable)
        : file_(file), size_(size), writable_(writable) {}
    static Result<ArchiveFile> OpenWithMode(const std::string& path, bool writable);
    bool fill(std::uint64_t offset);

    // Readers walk forward a byte at a time, so one window of the file is kept in memory;
    // it is small enough that memory does not grow with the archive.
    static constexpr std::size_t kWindowSize = 16384;

    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    bool writable_ = false;
    std::uint64_t windowStart_ = 0;
    std::size_t windowLength_ = 0;
    std::array<std::uint8_t, kWindowSize> window_{};
};

// b0 is the byte at the lowest offset: b0 * 16777216 + b1 * 65536 + b2 * 256 + b3.
constexpr std::uint32_t ReadBigEndian32(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                                        std::uint8_t b3) {
    return (std::uint32_t{b0} << 24) | (std::uint32_t{b1} << 16) | (std::uint32_t{b2} << 8) |
           std::uint32_t{b3};
}

} // namespace tessilor
