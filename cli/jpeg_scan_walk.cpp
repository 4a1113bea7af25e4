#include "cli/jpeg_scan_walk.h"

#include "viewers/bitmap_codec.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <optional>
#include <vector>

namespace tessilor::cli {

namespace {

using Problem = JpegScanProblem;

constexpr int kNoMarker = 0xFF; // as stb names the absence of a marker
constexpr int kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA;
constexpr int kHuffmanTable = 0xC4, kQuantisationTable = 0xDB, kRestartInterval = 0xDD;
constexpr int kNumberOfLines = 0xDC;

bool IsFrame(int marker) {
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
}
bool IsRestart(int marker) {
    return marker >= 0xD0 && marker <= 0xD7;
}

// The place in the 8x8 block of each coefficient in zigzag order. The 15 entries past the end
// are stb's: a run that overshoots the block lands on the last coefficient instead of outside.
constexpr std::array<std::uint8_t, 64 + 15> kDezigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

struct HuffmanTable {
    bool defined = false;
    std::array<unsigned, 17> count{}; // codes of each length, 1 to 16
    std::array<std::uint8_t, 256> values{};
};

// The bytes of the marker segments. A read past the end gives 0, as stb's does; stb then meets
// no marker where it needs one and refuses the file, so the walk refuses it too.
class SegmentReader {
  public:
    explicit SegmentReader(std::span<const std::uint8_t> file) : file_(file) {}

    unsigned Byte() {
        if (at_ < file_.size())
            return file_[at_++];
        overran_ = true;
        return 0;
    }
    unsigned Word() {
        const unsigned high = Byte();
        return high << 8 | Byte();
    }
    void Skip(std::size_t count) {
        if (count > file_.size() - at_) {
            at_ = file_.size();
            overran_ = true;
            return;
        }
        at_ += count;
    }
    // The next marker as stb reads it: none where the next byte is not 0xFF, and fill bytes
    // skipped.
    int Marker() {
        unsigned byte = Byte();
        if (byte != 0xFF)
            return kNoMarker;
        while (byte == 0xFF && !overran_)
            byte = Byte();
        return static_cast<int>(byte);
    }
    bool AtEnd() const { return at_ >= file_.size(); }
    bool Overran() const { return overran_; }
    std::size_t At() const { return at_; }
    void MoveTo(std::size_t at) { at_ = std::min(at, file_.size()); }

  private:
    std::span<const std::uint8_t> file_;
    std::size_t at_ = 0;
    bool overran_ = false;
};

// The entropy-coded bits of a scan, exactly as many as are asked for. 0xFF 0x00 is a 0xFF data
// byte (fill bytes before it are dropped, as stb drops them); any other byte after 0xFF is a
// marker, and the data ends there, as it does at the end of the file.
class ScanBits {
  public:
    ScanBits(std::span<const std::uint8_t> file, std::size_t at) : file_(file), at_(at) {}

    // The next `count` bits (1 to 16), or nothing when the data ends first.
    std::optional<unsigned> Take(int count) {
        while (held_ < count) {
            const std::optional<unsigned> byte = DataByte();
            if (!byte)
                return std::nullopt;
            buffer_ = buffer_ << 8 | *byte;
            held_ += 8;
        }
        held_ -= count;
        return buffer_ >> held_ & ((1u << count) - 1);
    }

    // Drops what is left of the current byte and reads on to the next marker: its code, or
    // kNoMarker at the end of the file. The bits after a restart marker start afresh.
    int NextMarker() {
        held_ = 0;
        while (DataByte()) {
        }
        const int marker = marker_;
        ended_ = false;
        marker_ = kNoMarker;
        return marker;
    }

    std::size_t At() const { return at_; }

  private:
    std::optional<unsigned> DataByte() {
        if (ended_)
            return std::nullopt;
        if (at_ >= file_.size()) {
            ended_ = true;
            return std::nullopt;
        }
        const unsigned byte = file_[at_++];
        if (byte != 0xFF)
            return byte;
        while (at_ < file_.size() && file_[at_] == 0xFF)
            ++at_;
        if (at_ >= file_.size())
            return byte; // stb reads 0 past the end: a stuffed 0xFF to it
        const unsigned next = file_[at_++];
        if (next == 0)
            return byte;
        marker_ = static_cast<int>(next);
        ended_ = true;
        return std::nullopt;
    }

    std::span<const std::uint8_t> file_;
    std::size_t at_;
    std::uint32_t buffer_ = 0;
    int held_ = 0;
    bool ended_ = false;
    int marker_ = kNoMarker;
};

struct Component {
    int id = 0;
    int h = 1, v = 1;
    int width = 0, height = 0;          // its own pixels, by the sampling factors
    int blocksWide = 0, blocksHigh = 0; // the blocks of whole MCUs, where stb keeps coefficients
    int dcTable = 0, acTable = 0;
    // Progressive frames only: which AC coefficients of each block are not zero, bit k for the
    // coefficient at k in the block. A refinement scan reads a correction bit for each of them.
    std::vector<std::uint64_t> nonzero;
};

class Walk {
  public:
    explicit Walk(std::span<const std::uint8_t> file) : file_(file), segments_(file) {}

    Problem Run() {
        if (segments_.Marker() != kStartOfImage)
            return Problem::MarkersUnreadable;
        // Up to the frame, stb skips stray bytes between segments.
        int marker = segments_.Marker();
        while (!IsFrame(marker)) {
            if (!Segment(marker))
                return Problem::MarkersUnreadable;
            marker = segments_.Marker();
            while (marker == kNoMarker) {
                if (segments_.AtEnd())
                    return Problem::MarkersUnreadable;
                marker = segments_.Marker();
            }
        }
        progressive_ = marker == 0xC2;
        if (const Problem problem = Frame(); problem != Problem::None)
            return problem;
        // After it, every segment must follow the last; a scan's data runs to the next marker.
        int pending = kNoMarker;
        for (;;) {
            if (pending != kNoMarker) {
                marker = pending;
                pending = kNoMarker;
            } else {
                marker = segments_.Marker();
            }
            if (segments_.Overran())
                return Problem::MarkersUnreadable;
            if (marker == kEndOfImage)
                return Problem::None;
            if (marker == kStartOfScan) {
                if (!ScanHeader())
                    return Problem::MarkersUnreadable;
                if (const Problem problem = Scan(pending); problem != Problem::None)
                    return problem;
                if (pending == kNoMarker)
                    return Problem::MarkersUnreadable; // the file ends in a scan's data
            } else if (marker == kNumberOfLines) {
                const unsigned length = segments_.Word();
                if (length != 4 || segments_.Word() != static_cast<unsigned>(height_))
                    return Problem::MarkersUnreadable;
            } else if (!Segment(marker)) {
                return Problem::MarkersUnreadable;
            }
        }
    }

  private:
    // A segment other than a frame or a scan, read as stb reads it; false where stb refuses it.
    bool Segment(int marker) {
        if (marker == kRestartInterval) {
            if (segments_.Word() != 4)
                return false;
            restartInterval_ = static_cast<int>(segments_.Word());
            return !segments_.Overran();
        }
        if (marker == kQuantisationTable) {
            long left = static_cast<long>(segments_.Word()) - 2;
            while (left > 0) {
                const unsigned type = segments_.Byte();
                if (type >> 4 > 1 || (type & 15) > 3)
                    return false;
                const bool sixteen = type >> 4 != 0;
                segments_.Skip(sixteen ? 128 : 64);
                left -= sixteen ? 129 : 65;
            }
            return left == 0 && !segments_.Overran();
        }
        if (marker == kHuffmanTable) {
            long left = static_cast<long>(segments_.Word()) - 2;
            while (left > 0) {
                const unsigned type = segments_.Byte();
                if (type >> 4 > 1 || (type & 15) > 3)
                    return false;
                HuffmanTable& table = tables_[type >> 4][type & 15];
                table = HuffmanTable{};
                unsigned total = 0;
                for (std::size_t length = 1; length <= 16; ++length) {
                    table.count[length] = segments_.Byte();
                    total += table.count[length];
                }
                if (total > table.values.size() || !CodeLengthsFit(table))
                    return false;
                for (unsigned i = 0; i < total; ++i)
                    table.values[i] = static_cast<std::uint8_t>(segments_.Byte());
                table.defined = true;
                left -= 17 + static_cast<long>(total);
            }
            return left == 0 && !segments_.Overran();
        }
        if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) {
            const unsigned length = segments_.Word();
            if (length < 2)
                return false;
            segments_.Skip(length - 2);
            return !segments_.Overran();
        }
        return false;
    }

    // stb refuses a table with more codes of some length than that length can hold.
    static bool CodeLengthsFit(const HuffmanTable& table) {
        unsigned long code = 0;
        for (std::size_t length = 1; length <= 16; ++length) {
            code += table.count[length];
            if (table.count[length] > 0 && code - 1 >= (1ul << length))
                return false;
            code <<= 1;
        }
        return true;
    }

    Problem Frame() {
        const unsigned length = segments_.Word();
        const unsigned precision = segments_.Byte();
        height_ = static_cast<int>(segments_.Word());
        width_ = static_cast<int>(segments_.Word());
        const unsigned count = segments_.Byte();
        if (length < 11 || precision != 8 || height_ == 0 || width_ == 0 ||
            (count != 1 && count != 3 && count != 4) || length != 8 + 3 * count)
            return Problem::MarkersUnreadable;
        components_.resize(count);
        int hMax = 1, vMax = 1;
        for (Component& component : components_) {
            component.id = static_cast<int>(segments_.Byte());
            const unsigned sampling = segments_.Byte();
            component.h = static_cast<int>(sampling >> 4);
            component.v = static_cast<int>(sampling & 15);
            if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4 ||
                segments_.Byte() > 3)
                return Problem::MarkersUnreadable;
            hMax = std::max(hMax, component.h);
            vMax = std::max(vMax, component.v);
        }
        if (segments_.Overran())
            return Problem::MarkersUnreadable;
        // The blocks kept below are bounded by the pixels; a thumbnail needs far fewer.
        if (static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_) >
            kLargestBitmap)
            return Problem::FrameTooLarge;
        mcusWide_ = (width_ + 8 * hMax - 1) / (8 * hMax);
        mcusHigh_ = (height_ + 8 * vMax - 1) / (8 * vMax);
        for (Component& component : components_) {
            if (hMax % component.h != 0 || vMax % component.v != 0)
                return Problem::MarkersUnreadable;
            component.width = (width_ * component.h + hMax - 1) / hMax;
            component.height = (height_ * component.v + vMax - 1) / vMax;
            component.blocksWide = mcusWide_ * component.h;
            component.blocksHigh = mcusHigh_ * component.v;
            if (progressive_)
                component.nonzero.assign(static_cast<std::size_t>(component.blocksWide) *
                                             static_cast<std::size_t>(component.blocksHigh),
                                         0);
        }
        return Problem::None;
    }

    bool ScanHeader() {
        const unsigned length = segments_.Word();
        const unsigned count = segments_.Byte();
        if (count < 1 || count > components_.size() || length != 6 + 2 * count)
            return false;
        scanOrder_.clear();
        for (unsigned i = 0; i < count; ++i) {
            const int id = static_cast<int>(segments_.Byte());
            const unsigned tables = segments_.Byte();
            // The first component of that id, as stb matches it.
            const auto named = std::find_if(components_.begin(), components_.end(),
                                            [&](const Component& c) { return c.id == id; });
            if (named == components_.end() || tables >> 4 > 3 || (tables & 15) > 3)
                return false;
            named->dcTable = static_cast<int>(tables >> 4);
            named->acTable = static_cast<int>(tables & 15);
            scanOrder_.push_back(static_cast<std::size_t>(named - components_.begin()));
        }
        spectralStart_ = static_cast<int>(segments_.Byte());
        spectralEnd_ = static_cast<int>(segments_.Byte());
        const unsigned approximation = segments_.Byte();
        approximationHigh_ = static_cast<int>(approximation >> 4);
        approximationLow_ = static_cast<int>(approximation & 15);
        if (segments_.Overran())
            return false;
        if (progressive_)
            return spectralStart_ <= spectralEnd_ && spectralEnd_ <= 63 &&
                   approximationHigh_ <= 13 && approximationLow_ <= 13;
        if (spectralStart_ != 0 || approximationHigh_ != 0 || approximationLow_ != 0)
            return false;
        spectralEnd_ = 63; // a sequential scan holds every coefficient, whatever it says
        return true;
    }

    // The tables this scan's blocks decode with. stb decodes a progressive scan that mixes DC
    // and AC coefficients, or that interleaves AC ones, no further than its first block.
    Problem ScanTables() const {
        const bool dc = !progressive_ || (spectralStart_ == 0 && approximationHigh_ == 0);
        const bool ac = !progressive_ || spectralStart_ > 0;
        if (progressive_ && (spectralStart_ == 0) != (spectralEnd_ == 0))
            return Problem::MarkersUnreadable;
        if (progressive_ && ac && scanOrder_.size() > 1)
            return Problem::MarkersUnreadable;
        for (const std::size_t index : scanOrder_) {
            const Component& component = components_[index];
            if ((dc && !tables_[0][component.dcTable].defined) ||
                (ac && !tables_[1][component.acTable].defined))
                return Problem::TableMissing;
        }
        return Problem::None;
    }

    // Walks the scan whose header was just read, block by block in stb's order, and leaves in
    // `next` the marker that follows its data (kNoMarker where the file ends first).
    Problem Scan(int& next) {
        if (const Problem problem = ScanTables(); problem != Problem::None)
            return problem;
        ScanBits bits(file_, segments_.At());
        bits_ = &bits;
        StartInterval();
        bool restartAtEnd = false;
        // stb counts the restart interval down after each MCU. Where it ends before the last
        // MCU, a restart marker must follow; stb would stop the scan at any other marker and
        // keep the blocks it has not reached as they are, which is the cut file again.
        const auto afterMcu = [&](bool last) {
            if (--toDo_ > 0)
                return Problem::None;
            if (last) {
                restartAtEnd = true;
                return Problem::None;
            }
            if (!IsRestart(bits.NextMarker()))
                return Problem::ScanDataEndsEarly;
            StartInterval();
            return Problem::None;
        };
        Problem problem = Problem::None;
        if (scanOrder_.size() == 1) {
            Component& component = components_[scanOrder_[0]];
            const int wide = (component.width + 7) >> 3;
            const int high = (component.height + 7) >> 3;
            for (int y = 0; y < high && problem == Problem::None; ++y) {
                for (int x = 0; x < wide && problem == Problem::None; ++x) {
                    problem = Block(component, BlockAt(component, x, y));
                    if (problem == Problem::None)
                        problem = afterMcu(y == high - 1 && x == wide - 1);
                }
            }
        } else {
            for (int row = 0; row < mcusHigh_ && problem == Problem::None; ++row) {
                for (int column = 0; column < mcusWide_ && problem == Problem::None; ++column) {
                    for (std::size_t i = 0; i < scanOrder_.size() && problem == Problem::None;
                         ++i) {
                        Component& component = components_[scanOrder_[i]];
                        for (int y = 0; y < component.v && problem == Problem::None; ++y)
                            for (int x = 0; x < component.h && problem == Problem::None; ++x)
                                problem =
                                    Block(component, BlockAt(component, column * component.h + x,
                                                             row * component.v + y));
                    }
                    if (problem == Problem::None)
                        problem = afterMcu(row == mcusHigh_ - 1 && column == mcusWide_ - 1);
                }
            }
        }
        bits_ = nullptr;
        if (problem != Problem::None)
            return problem;
        next = bits.NextMarker();
        // A restart marker after the last MCU is taken as stb takes it, and the data read on.
        if (restartAtEnd && IsRestart(next))
            next = bits.NextMarker();
        segments_.MoveTo(bits.At());
        return Problem::None;
    }

    void StartInterval() {
        toDo_ = restartInterval_ != 0 ? restartInterval_ : INT_MAX;
        endOfBandRun_ = 0;
    }

    static std::size_t BlockAt(const Component& component, int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(component.blocksWide) +
               static_cast<std::size_t>(x);
    }

    Problem Block(Component& component, std::size_t block) {
        if (!progressive_)
            return SequentialBlock(component);
        if (spectralStart_ == 0)
            return DcBlock(component, block);
        if (approximationHigh_ == 0)
            return FirstAcBlock(component, block);
        return RefiningAcBlock(component, block);
    }

    Problem Bits(int count, unsigned& value) {
        const std::optional<unsigned> bits = bits_->Take(count);
        if (!bits)
            return Problem::ScanDataEndsEarly;
        value = *bits;
        return Problem::None;
    }

    // One Huffman code, bit by bit: the codes of each length follow those of the length before.
    Problem Symbol(const HuffmanTable& table, unsigned& symbol) {
        unsigned code = 0, first = 0, index = 0;
        for (std::size_t length = 1; length <= 16; ++length) {
            unsigned bit = 0;
            if (const Problem problem = Bits(1, bit); problem != Problem::None)
                return problem;
            code = code << 1 | bit;
            if (code >= first && code - first < table.count[length]) {
                symbol = table.values[index + code - first];
                return Problem::None;
            }
            index += table.count[length];
            first = (first + table.count[length]) << 1;
        }
        return Problem::CodeNotInTable;
    }

    // A DC difference: its size as a code, then that many bits.
    Problem DcDifference(const Component& component) {
        unsigned size = 0;
        if (const Problem problem = Symbol(tables_[0][component.dcTable], size);
            problem != Problem::None)
            return problem;
        if (size > 15)
            return Problem::CodeNotInTable; // stb takes no DC difference this long
        unsigned ignored = 0;
        return size == 0 ? Problem::None : Bits(static_cast<int>(size), ignored);
    }

    Problem SequentialBlock(const Component& component) {
        if (const Problem problem = DcDifference(component); problem != Problem::None)
            return problem;
        const HuffmanTable& table = tables_[1][component.acTable];
        int k = 1;
        do {
            unsigned runSize = 0;
            if (const Problem problem = Symbol(table, runSize); problem != Problem::None)
                return problem;
            const unsigned size = runSize & 15;
            if (size == 0) {
                if (runSize != 0xF0)
                    break; // end of block
                k += 16;
            } else {
                k += static_cast<int>(runSize >> 4) + 1;
                unsigned ignored = 0;
                if (const Problem problem = Bits(static_cast<int>(size), ignored);
                    problem != Problem::None)
                    return problem;
            }
        } while (k < 64);
        return Problem::None;
    }

    Problem DcBlock(Component& component, std::size_t block) {
        if (approximationHigh_ != 0) {
            unsigned ignored = 0;
            return Bits(1, ignored);
        }
        component.nonzero[block] = 0; // the first DC scan clears the whole block, as stb does
        return DcDifference(component);
    }

    Problem FirstAcBlock(Component& component, std::size_t block) {
        if (endOfBandRun_ > 0) {
            --endOfBandRun_;
            return Problem::None;
        }
        const HuffmanTable& table = tables_[1][component.acTable];
        int k = spectralStart_;
        do {
            unsigned runSize = 0;
            if (const Problem problem = Symbol(table, runSize); problem != Problem::None)
                return problem;
            const unsigned size = runSize & 15, run = runSize >> 4;
            if (size == 0) {
                if (run < 15) {
                    if (const Problem problem = EndOfBandRun(run); problem != Problem::None)
                        return problem;
                    break;
                }
                k += 16;
            } else {
                k += static_cast<int>(run);
                const unsigned at = kDezigzag[static_cast<std::size_t>(k++)];
                unsigned bits = 0;
                if (const Problem problem = Bits(static_cast<int>(size), bits);
                    problem != Problem::None)
                    return problem;
                // stb keeps the value shifted into a short, which may wrap to zero.
                const int value = bits < 1u << (size - 1) ? static_cast<int>(bits) - (1 << size) + 1
                                                          : static_cast<int>(bits);
                const bool kept = static_cast<std::int16_t>(value * (1 << approximationLow_)) != 0;
                const std::uint64_t mask = std::uint64_t{1} << at;
                component.nonzero[block] =
                    kept ? component.nonzero[block] | mask : component.nonzero[block] & ~mask;
            }
        } while (k <= spectralEnd_);
        return Problem::None;
    }

    Problem RefiningAcBlock(Component& component, std::size_t block) {
        std::uint64_t& nonzero = component.nonzero[block];
        const auto isSet = [&](int k) { return (nonzero >> kDezigzag[std::size_t(k)] & 1) != 0; };
        unsigned ignored = 0;
        if (endOfBandRun_ > 0) {
            --endOfBandRun_;
            for (int k = spectralStart_; k <= spectralEnd_; ++k)
                if (isSet(k))
                    if (const Problem problem = Bits(1, ignored); problem != Problem::None)
                        return problem;
            return Problem::None;
        }
        const HuffmanTable& table = tables_[1][component.acTable];
        int k = spectralStart_;
        do {
            unsigned runSize = 0;
            if (const Problem problem = Symbol(table, runSize); problem != Problem::None)
                return problem;
            const unsigned size = runSize & 15;
            unsigned run = runSize >> 4;
            if (size == 0) {
                if (run < 15) {
                    if (const Problem problem = EndOfBandRun(run); problem != Problem::None)
                        return problem;
                    run = 64; // the rest of the block only takes correction bits
                }
            } else {
                if (size != 1)
                    return Problem::CodeNotInTable; // stb refines by one bit only
                if (const Problem problem = Bits(1, ignored); problem != Problem::None)
                    return problem; // the new coefficient's sign
            }
            while (k <= spectralEnd_) {
                const int at = k++;
                if (isSet(at)) {
                    if (const Problem problem = Bits(1, ignored); problem != Problem::None)
                        return problem;
                } else {
                    if (run == 0) {
                        if (size != 0)
                            nonzero |= std::uint64_t{1} << kDezigzag[std::size_t(at)];
                        break;
                    }
                    --run;
                }
            }
        } while (k <= spectralEnd_);
        return Problem::None;
    }

    // An end-of-band run: 2^run blocks and the value of `run` more bits, this one among them.
    Problem EndOfBandRun(unsigned run) {
        unsigned extra = 0;
        if (run > 0)
            if (const Problem problem = Bits(static_cast<int>(run), extra);
                problem != Problem::None)
                return problem;
        endOfBandRun_ = (1 << run) + static_cast<int>(extra) - 1;
        return Problem::None;
    }

    std::span<const std::uint8_t> file_;
    SegmentReader segments_;
    ScanBits* bits_ = nullptr;
    std::array<std::array<HuffmanTable, 4>, 2> tables_{}; // DC, then AC
    std::vector<Component> components_;
    std::vector<std::size_t> scanOrder_;
    bool progressive_ = false;
    int width_ = 0, height_ = 0;
    int mcusWide_ = 0, mcusHigh_ = 0;
    int restartInterval_ = 0;
    int spectralStart_ = 0, spectralEnd_ = 63;
    int approximationHigh_ = 0, approximationLow_ = 0;
    int toDo_ = 0;
    int endOfBandRun_ = 0;
};

} // namespace

JpegScanProblem WalkJpegScans(std::span<const std::uint8_t> file) {
    return Walk(file).Run();
}

const char* DescribeJpegScanProblem(JpegScanProblem problem) {
    switch (problem) {
    case JpegScanProblem::None:
        return "every scan holds its blocks";
    case JpegScanProblem::ScanDataEndsEarly:
        return "a scan's data ends before its last block";
    case JpegScanProblem::CodeNotInTable:
        return "a scan holds a code that is not in its Huffman table";
    case JpegScanProblem::TableMissing:
        return "a scan uses a Huffman table that is not defined";
    case JpegScanProblem::MarkersUnreadable:
        return "its markers cannot be followed";
    case JpegScanProblem::FrameTooLarge:
        return "its frame has more pixels than a picture may have";
    }
    return "";
}

} // namespace tessilor::cli
