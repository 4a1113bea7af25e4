#include "iff/verified_write.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

namespace tessilor {

namespace {

// Copies and read-backs go through a block of this size: small enough to stay in the processor's
// cache between the read that fills it and the digest and write that use it.
constexpr std::size_t kBlock = std::size_t{128} << 10;

// A digest of a run of bytes, taken while they pass on their way to the disk and again when they
// are read back: four lanes of 64-bit xor, rotate and multiply by an odd number over 8-byte
// words, so that it costs less than the copy it checks. Each step is one-to-one in both the lane
// and the word, so a single changed word always changes its lane. A new file that gives the
// digest of what was written holds what was written, short of a change that a 256-bit mix cannot
// tell from none.
class PassingDigest {
  public:
    void add(std::span<const std::uint8_t> bytes) {
        length_ += bytes.size();
        while (!bytes.empty()) {
            if (pending_ == 0 && bytes.size() >= kStep) {
                const std::size_t whole = bytes.size() - bytes.size() % kStep;
                mix(bytes.first(whole));
                bytes = bytes.subspan(whole);
                continue;
            }
            const std::size_t n = std::min(kStep - pending_, bytes.size());
            std::memcpy(buffer_ + pending_, bytes.data(), n);
            pending_ += n;
            bytes = bytes.subspan(n);
            if (pending_ == kStep) {
                mix({buffer_, kStep});
                pending_ = 0;
            }
        }
    }
    bool operator==(const PassingDigest& other) const {
        PassingDigest a = *this, b = other;
        return a.finish() == b.finish();
    }

  private:
    static constexpr std::size_t kStep = 32;
    static constexpr std::uint64_t kOdd1 = 0x9E3779B97F4A7C15u, kOdd2 = 0xC2B2AE3D27D4EB4Fu;
    static std::uint64_t Rotate(std::uint64_t v, int n) { return v << n | v >> (64 - n); }
    static std::uint64_t Step(std::uint64_t lane, const std::uint8_t* bytes) {
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        return Rotate(lane ^ word, 31) * kOdd2;
    }
    void mix(std::span<const std::uint8_t> steps) {
        // Four variables, not an array: the lanes stay in registers and their chains overlap.
        auto [a, b, c, d] = lanes_;
        const std::uint8_t* at = steps.data();
        for (const std::uint8_t* end = at + steps.size(); at != end; at += kStep) {
            a = Step(a, at);
            b = Step(b, at + 8);
            c = Step(c, at + 16);
            d = Step(d, at + 24);
        }
        lanes_ = {a, b, c, d};
    }
    std::array<std::uint64_t, 4> finish() {
        // The bytes short of a whole step, zero-filled; the length tells them from real zeros.
        if (pending_ > 0) {
            std::memset(buffer_ + pending_, 0, kStep - pending_);
            mix({buffer_, kStep});
            pending_ = 0;
        }
        for (std::uint64_t& lane : lanes_)
            lane = Rotate(lane ^ length_ * kOdd2, 27) * kOdd1;
        return lanes_;
    }

    std::array<std::uint64_t, 4> lanes_{1, 2, 3, 4};
    std::uint64_t length_ = 0;
    std::uint8_t buffer_[kStep]{};
    std::size_t pending_ = 0;
};

// Writes the pieces into `out`, taking the digest of every byte written.
Status WritePieces(ArchiveFile& old, const std::vector<ArchivePiece>& pieces, AtomicFile& out,
                   PassingDigest& digest, const PassingBytes& watch) {
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBlock]);
    for (const ArchivePiece& piece : pieces) {
        if (piece.length == 0) {
            if (auto written = out.write(piece.bytes); !written)
                return written;
            digest.add(piece.bytes);
            if (watch)
                watch(piece.bytes);
            continue;
        }
        for (std::uint64_t done = 0; done < piece.length;) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, piece.length - done));
            if (!old.read(piece.from + done, n, block.get()))
                return Failure{ArchiveError::CannotOpen,
                               "the archive could not be read to its end"};
            if (auto written = out.write({block.get(), n}); !written)
                return written;
            digest.add({block.get(), n});
            if (watch)
                watch({block.get(), n});
            done += n;
        }
    }
    return Success();
}

// The digest of the whole of a file as the disk gives it back.
std::optional<PassingDigest> DigestOfFile(ArchiveFile& file) {
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBlock]);
    PassingDigest digest;
    for (std::uint64_t done = 0; done < file.size();) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, file.size() - done));
        if (!file.read(done, n, block.get()))
            return std::nullopt;
        digest.add({block.get(), n});
        done += n;
    }
    return digest;
}
// Flushes the new file and reads it back from the disk before it takes its name: the same
// digest as the bytes written, or it is not used.
Status FlushAndReadBack(AtomicFile& out, const PassingDigest& written) {
    if (auto flushed = out.flush(); !flushed)
        return flushed;
    auto opened = ArchiveFile::Open(out.newFile());
    if (!opened)
        return Failure{ArchiveError::RewriteCheckFailed, opened.failure().reason};
    const auto readBack = DigestOfFile(opened.value());
    if (!readBack || !(*readBack == written))
        return Failure{ArchiveError::RewriteCheckFailed, "its bytes differ from those written"};
    return Success();
}

} // namespace

Status WriteVerifiedPieces(ArchiveFile& old, const std::vector<ArchivePiece>& pieces,
                           AtomicFile& out, const PassingBytes& watch) {
    PassingDigest written;
    if (auto wrote = WritePieces(old, pieces, out, written, watch); !wrote)
        return wrote;
    return FlushAndReadBack(out, written);
}

Status WriteVerifiedBytes(std::span<const std::uint8_t> bytes, AtomicFile& out) {
    PassingDigest written;
    if (auto wrote = out.write(bytes); !wrote)
        return wrote;
    written.add(bytes);
    return FlushAndReadBack(out, written);
}

} // namespace tessilor
