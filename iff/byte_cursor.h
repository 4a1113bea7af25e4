#pragma once
// Little-endian numbers from bytes already in memory (a bitmap file, the resource map, a row read
// from the archive), bounded as ArchiveFile is: a read that would reach past the end of the bytes
// yields no value at all, never a partial one, and never looks outside them. Reads at an offset
// leave the cursor where it is; the take reads start at its position and move it past what they
// read, or, when they fail, not at all. Beside it, the writers of the same numbers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessilor {

class ByteCursor {
  public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    // Where the next take reads.
    std::uint64_t position() const { return position_; }

    // True when the n bytes from `at` all lie inside; cannot overflow.
    bool contains(std::uint64_t at, std::uint64_t n) const {
        return at <= bytes_.size() && n <= bytes_.size() - at;
    }

    std::optional<std::uint8_t> byteAt(std::uint64_t at) const {
        if (!contains(at, 1))
            return std::nullopt;
        return bytes_[static_cast<std::size_t>(at)];
    }
    std::optional<std::uint16_t> u16le(std::uint64_t at) const {
        if (!contains(at, 2))
            return std::nullopt;
        return static_cast<std::uint16_t>(Le(at, 2));
    }
    std::optional<std::int16_t> i16le(std::uint64_t at) const {
        const auto word = u16le(at);
        if (!word)
            return std::nullopt;
        return static_cast<std::int16_t>(*word);
    }
    std::optional<std::uint32_t> u32le(std::uint64_t at) const {
        if (!contains(at, 4))
            return std::nullopt;
        return Le(at, 4);
    }

    std::optional<std::uint8_t> takeByte() { return advance(byteAt(position_), 1); }
    std::optional<std::uint16_t> takeU16le() { return advance(u16le(position_), 2); }
    std::optional<std::int16_t> takeI16le() { return advance(i16le(position_), 2); }
    std::optional<std::uint32_t> takeU32le() { return advance(u32le(position_), 4); }
    // Moves the position n bytes on; false, and no move, when that passes the end.
    bool skip(std::uint64_t n) {
        if (!contains(position_, n))
            return false;
        position_ += n;
        return true;
    }

  private:
    // The n bytes from `at`, lowest first; the caller has checked that they lie inside.
    std::uint32_t Le(std::uint64_t at, int n) const {
        std::uint32_t value = 0;
        for (int i = n - 1; i >= 0; --i)
            value = value << 8 | bytes_[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)];
        return value;
    }
    template <class T> std::optional<T> advance(std::optional<T> value, std::uint64_t n) {
        if (value)
            position_ += n;
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

// Appends the value's bytes, lowest first.
inline void AppendLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    AppendLe16(out, static_cast<std::uint16_t>(value));
    AppendLe16(out, static_cast<std::uint16_t>(value >> 16));
}
// Writes the value's bytes, lowest first, over the four bytes at `out`.
inline void StoreLe32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace tessilor
