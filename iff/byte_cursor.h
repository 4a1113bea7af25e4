#pragma once
// Numbers from bytes already in memory (a bitmap file, the resource map, a row read from the
// archive, a sprite or behaviour chunk), bounded as ArchiveFile is: a read that would reach past
// the end of the bytes yields no value at all, never a partial one, and never looks outside them.
// Reads at an offset leave the cursor where it is; the take reads start at its position and move
// it past what they read, or, when they fail, not at all.
//
// The cursor has a byte order (little-endian unless told otherwise: the game's chunk bodies are
// little-endian, the container's headers and a few old sprites big-endian). u16/u32/takeU16/...
// read in that order; the le/be forms name theirs. A failed take also marks the cursor failed and
// keeps it so: a parser of a run of fixed fields may use the read* forms, which give 0 past the
// end, and ask failed() once after the run instead of after every field.
// Beside it, the writers of the same numbers.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace tessilor {

enum class ByteOrder { Little, Big };

class ByteCursor {
  public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes, ByteOrder order = ByteOrder::Little)
        : bytes_(bytes), order_(order) {}

    ByteOrder order() const { return order_; }
    // True once a take or read ran past the end; stays true.
    bool failed() const { return failed_; }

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
    std::optional<std::uint16_t> u16be(std::uint64_t at) const {
        if (!contains(at, 2))
            return std::nullopt;
        return static_cast<std::uint16_t>(Be(at, 2));
    }
    std::optional<std::uint32_t> u32be(std::uint64_t at) const {
        if (!contains(at, 4))
            return std::nullopt;
        return Be(at, 4);
    }
    // In the cursor's own order.
    std::optional<std::uint16_t> u16(std::uint64_t at) const {
        return order_ == ByteOrder::Little ? u16le(at) : u16be(at);
    }
    std::optional<std::uint32_t> u32(std::uint64_t at) const {
        return order_ == ByteOrder::Little ? u32le(at) : u32be(at);
    }
    std::optional<std::int16_t> i16(std::uint64_t at) const {
        const auto word = u16(at);
        if (!word)
            return std::nullopt;
        return static_cast<std::int16_t>(*word);
    }
    std::optional<std::int32_t> i32(std::uint64_t at) const {
        const auto word = u32(at);
        if (!word)
            return std::nullopt;
        return static_cast<std::int32_t>(*word);
    }
    // The n bytes from `at`, when they all lie inside.
    std::optional<std::span<const std::uint8_t>> bytesAt(std::uint64_t at, std::uint64_t n) const {
        if (!contains(at, n))
            return std::nullopt;
        return bytes_.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(n));
    }

    std::optional<std::uint8_t> takeByte() { return advance(byteAt(position_), 1); }
    std::optional<std::uint16_t> takeU16le() { return advance(u16le(position_), 2); }
    std::optional<std::int16_t> takeI16le() { return advance(i16le(position_), 2); }
    std::optional<std::uint32_t> takeU32le() { return advance(u32le(position_), 4); }
    std::optional<std::uint16_t> takeU16() { return advance(u16(position_), 2); }
    std::optional<std::int16_t> takeI16() { return advance(i16(position_), 2); }
    std::optional<std::uint32_t> takeU32() { return advance(u32(position_), 4); }
    std::optional<std::int32_t> takeI32() { return advance(i32(position_), 4); }
    std::optional<std::span<const std::uint8_t>> takeBytes(std::uint64_t n) {
        return advance(bytesAt(position_, n), n);
    }
    // Moves the position n bytes on; false, and no move, when that passes the end.
    bool skip(std::uint64_t n) {
        if (!contains(position_, n)) {
            failed_ = true;
            return false;
        }
        position_ += n;
        return true;
    }

    // The sticky forms: 0 (and the cursor failed) past the end, for runs checked with failed().
    std::uint8_t readByte() { return takeByte().value_or(0); }
    std::uint16_t readU16() { return takeU16().value_or(0); }
    std::int16_t readI16() { return takeI16().value_or(0); }
    std::uint32_t readU32() { return takeU32().value_or(0); }
    std::int32_t readI32() { return takeI32().value_or(0); }

  private:
    // The n (2 or 4) bytes from `at`, lowest first or highest first; the caller has checked that
    // they lie inside. One load and, where the machine's order differs, one swap.
    std::uint32_t Le(std::uint64_t at, int n) const {
        const std::uint32_t value = Load(at, n);
        return std::endian::native == std::endian::little ? value : Swap(value, n);
    }
    std::uint32_t Be(std::uint64_t at, int n) const {
        const std::uint32_t value = Load(at, n);
        return std::endian::native == std::endian::big ? value : Swap(value, n);
    }
    std::uint32_t Load(std::uint64_t at, int n) const {
        const std::uint8_t* from = bytes_.data() + static_cast<std::size_t>(at);
        if (n == 2) {
            std::uint16_t half;
            std::memcpy(&half, from, sizeof half);
            return half;
        }
        std::uint32_t word;
        std::memcpy(&word, from, sizeof word);
        return word;
    }
    static std::uint32_t Swap(std::uint32_t value, int n) {
        return n == 2 ? __builtin_bswap16(static_cast<std::uint16_t>(value))
                      : __builtin_bswap32(value);
    }
    template <class T> std::optional<T> advance(std::optional<T> value, std::uint64_t n) {
        if (value)
            position_ += n;
        else
            failed_ = true;
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
    ByteOrder order_ = ByteOrder::Little;
    bool failed_ = false;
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
inline void AppendBe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}
inline void AppendBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    AppendBe16(out, static_cast<std::uint16_t>(value >> 16));
    AppendBe16(out, static_cast<std::uint16_t>(value));
}
// Writes the value's bytes, highest first, over the four bytes at `out`.
inline void StoreBe32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}
// Writes the value's bytes, lowest first, over the four bytes at `out`.
inline void StoreLe32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace tessilor
