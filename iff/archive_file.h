#pragma once
// The one bounded read path of the archive core. Every reader, the scan and the writer take
// bytes at absolute file offsets through an ArchiveFile: a read that reaches past the end of the
// file yields no value at all (never a partial or clamped one), so every walk that runs until
// it meets a marker byte ends at the end of the file. A patch only ever overwrites bytes that
// already exist: the file never changes its length.

#include "iff/byte_cursor.h"
#include "iff/result.h"

#include <array>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tessilor {

// Which file an open file is, whatever path reached it: a link, a folder named twice or another
// case of the name on a system that ignores case all give the same identity. The device and the
// file's number on it (the inode; on Windows the volume and the file index).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// For sets of identities: a folder of tens of thousands of archives checks one per file.
struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& identity) const {
        return std::hash<std::uint64_t>{}(identity.file * 0x9E3779B97F4A7C15ull ^ identity.device);
    }
};

// What tells whether a file is still the one read: which file, its size and its last
// modification time (nanoseconds since the system's epoch). Another program's patch changes the
// time; a replacement changes the identity.
struct FileStamp {
    std::optional<FileIdentity> identity;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    bool operator==(const FileStamp&) const = default;
};

// Whether `path` still names the file `stamp` was taken of, unchanged.
bool StillTheSameFile(const std::string& path, const FileStamp& stamp);

class ArchiveFile {
  public:
    // Opens the file for reading as raw bytes; the file is closed when the object goes away.
    // Folders, pipes and devices are no archives and fail to open.
    static Result<ArchiveFile> Open(const std::string& path);
    // Opens the file for reading and patching in place, neither truncated nor extended.
    static Result<ArchiveFile> OpenForPatching(const std::string& path);

    ArchiveFile(ArchiveFile&& other) noexcept;
    ArchiveFile& operator=(ArchiveFile&& other) noexcept;
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;
    ~ArchiveFile();

    std::uint64_t size() const { return size_; }
    // Taken from the one look at the file that the open makes; nothing where the system does
    // not tell.
    const std::optional<FileIdentity>& identity() const { return identity_; }
    // The file's last modification time when it was opened, in nanoseconds since the system's
    // epoch; together with the identity and the size it tells whether a file changed since.
    std::int64_t modified() const { return modified_; }
    FileStamp stamp() const { return {identity_, size_, modified_}; }
    // The file's owner may not write it (mode without u+w; on Windows the read-only attribute).
    // Tessilor writes no such archive, whoever runs it.
    bool readOnly() const { return readOnly_; }
    // How many names (hard links) the file has; 1 where the system does not tell.
    std::uint64_t linkCount() const { return links_; }

    // True when the n bytes from offset all lie inside the file; cannot overflow.
    bool contains(std::uint64_t offset, std::uint64_t n) const {
        return offset <= size_ && n <= size_ - offset;
    }

    std::optional<std::uint8_t> byteAt(std::uint64_t offset) {
        // Walks take one byte at a time, nearly always from the window.
        if (offset - windowStart_ < windowLength_)
            return window_[offset - windowStart_];
        return byteAtSlow(offset);
    }
    std::optional<std::uint16_t> u16le(std::uint64_t offset) {
        std::uint8_t b[2];
        if (!read(offset, 2, b))
            return std::nullopt;
        return ByteCursor(b).u16le(0);
    }
    std::optional<std::uint16_t> u16be(std::uint64_t offset) {
        std::uint8_t b[2];
        if (!read(offset, 2, b))
            return std::nullopt;
        return ByteCursor(b).u16be(0);
    }
    std::optional<std::int16_t> i16le(std::uint64_t offset) {
        const auto word = u16le(offset);
        if (!word)
            return std::nullopt;
        return static_cast<std::int16_t>(*word);
    }
    std::optional<std::uint32_t> u32le(std::uint64_t offset);
    std::optional<std::uint32_t> u32be(std::uint64_t offset);

    // Copies n bytes from offset into out; false (and nothing copied) when any lies past the end.
    bool read(std::uint64_t offset, std::size_t n, std::uint8_t* out) {
        if (inWindow(offset, n)) {
            if (n > 0)
                std::memcpy(out, window_.get() + (offset - windowStart_), n);
            return true;
        }
        return readSlow(offset, n, out);
    }

    // Lets `inspect` look at the n bytes from offset without a copy and returns what it returns.
    // The bytes are empty when any of them lies past the end of the file or n is more than
    // kLargestView. They live in the file's window, which a later read may move or refill, so
    // they are only handed to `inspect` and are valid only while it runs; a read of this file
    // from inside `inspect` that would move the window ends the program rather than leave it
    // looking at freed or overwritten memory.
    template <class Inspect>
    decltype(auto) inspect(std::uint64_t offset, std::size_t n, Inspect&& look) {
        const std::span<const std::uint8_t> bytes = view(offset, n);
        const PinnedWindow pinned(*this);
        return look(bytes);
    }
    // Enough for the map search, which looks at most at 65,539 bytes.
    static constexpr std::size_t kLargestView = 65536 + 4096;

    // Takes the n bytes from offset into the window in one read, so that the reads that follow
    // within them cost no system call. Only speed depends on it: bytes past the end of the file,
    // more than the window holds, or a window someone looks at through inspect() are left alone.
    void prefetch(std::uint64_t offset, std::size_t n) {
        if (n == 0 || n > kLargestView || !contains(offset, n) || pins_ > 0 || inWindow(offset, n))
            return;
        fill(offset, n);
    }

    // The offset of the first byte at or after offset that equals `byte`, looking at no more
    // than `within` bytes; nothing when the file ends or the limit is reached first.
    std::optional<std::uint64_t> find(std::uint64_t offset, std::uint8_t byte,
                                      std::uint64_t within = UINT64_MAX);

    // The bytes from offset up to, not including, the first NUL; stops at the end of the file
    // and after kTextLimit bytes.
    std::string textUntilNul(std::uint64_t offset);
    // The same text written over `text`, whose room is used again.
    void textUntilNul(std::uint64_t offset, std::string& text);

    // The bytes that end a text: the first byte equal to either (the same byte twice for one).
    struct TextEnds {
        std::uint8_t first;
        std::uint8_t second;
    };
    // Looks for the first end byte at or after offset, within `within` bytes, and copies the
    // bytes before it into `text` (when given) as it goes, keeping at most kTextLimit of them:
    // no pointer into the window outlives the read that moves it. The offset of the end byte;
    // nothing when the file or the limit ends first, and then `text` holds the bytes up to there
    // (none when the system refused a read).
    std::optional<std::uint64_t> copyText(std::uint64_t offset, TextEnds ends, std::string* text,
                                          std::uint64_t within = UINT64_MAX);

    // The most a text that runs to a NUL keeps. No text of the format comes near it (a chunk
    // holds at most 65535 bytes by the size the readers use), and it keeps a file without NULs,
    // whose every object or description starts at the same offset, from making a reader hold
    // the whole file once per entry.
    static constexpr std::size_t kTextLimit = 65535;

    // Overwrites n existing bytes at offset; false, with nothing written, when any of them lies
    // past the end of the file or the file was opened for reading only.
    bool patch(std::uint64_t offset, const std::uint8_t* bytes, std::size_t n);
    // Puts patched bytes on the disk; false when the system refused to.
    bool flush();

  private:
    friend class ArchiveLock; // locks the system's file
    ArchiveFile(std::intptr_t handle, std::uint64_t size, std::optional<FileIdentity> identity,
                std::int64_t modified, bool writable, bool readOnly, std::uint64_t links)
        : handle_(handle), size_(size), identity_(identity), modified_(modified),
          writable_(writable), readOnly_(readOnly), links_(links) {}
    static Result<ArchiveFile> OpenWithMode(const std::string& path, bool writable);
    // True when the n bytes from offset all lie in the window; cannot overflow.
    bool inWindow(std::uint64_t offset, std::size_t n) const {
        return offset - windowStart_ < windowLength_ &&
               n <= windowLength_ - (offset - windowStart_);
    }
    // The n bytes from offset in the window; valid until the next read of this file.
    std::span<const std::uint8_t> view(std::uint64_t offset, std::size_t n);
    // While one lives, the window must not move: fill() ends the program instead.
    struct PinnedWindow {
        explicit PinnedWindow(ArchiveFile& pinnedFile) : file(pinnedFile) { ++file.pins_; }
        ~PinnedWindow() { --file.pins_; }
        PinnedWindow(const PinnedWindow&) = delete;
        PinnedWindow& operator=(const PinnedWindow&) = delete;
        ArchiveFile& file;
    };
    std::optional<std::uint8_t> byteAtSlow(std::uint64_t offset);
    bool readSlow(std::uint64_t offset, std::size_t n, std::uint8_t* out);
    // Makes the window hold the n bytes from offset (n at most kLargestView, all inside the
    // file); false when the system fails to read them.
    bool fill(std::uint64_t offset, std::size_t n);

    // One window of the file is kept in memory, never more than kWindowCapacity bytes, so memory
    // does not grow with the archive. A read that lands far from the window takes kFirstRead
    // bytes from at most kAlign bytes before it: opening an archive and reading one record reads
    // little more than the record, in one piece. Reads that follow on from the window double in
    // size, so a walk through the map or a run of records costs few system calls.
    static constexpr std::size_t kFirstRead = 4096;
    static constexpr std::size_t kAlign = 256;
    static constexpr std::size_t kWindowCapacity = kLargestView + kAlign;

    std::intptr_t handle_; // the system's file: a descriptor, or a stream where there are none
    std::uint64_t size_ = 0;
    std::optional<FileIdentity> identity_;
    std::int64_t modified_ = 0;
    bool writable_ = false;
    bool readOnly_ = false;
    std::uint64_t links_ = 1;
    std::unique_ptr<std::uint8_t[]> window_;
    std::size_t windowAllocated_ = 0;
    std::uint64_t windowStart_ = 0;
    std::size_t windowLength_ = 0;
    std::size_t lastRead_ = 0; // the length of the last fill, which the next one may double
    int pins_ = 0;             // how many PinnedWindow are alive
};

} // namespace tessilor
