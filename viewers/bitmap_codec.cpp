/*
 * Reads and writes Windows bitmap files. ReadHeader checks the file and info headers and gives a
 * Header; ReadBitmapShape stops there. DecodeBitmap goes on to gather the colour masks and palette
 * and checks that the pixel rows lie inside the file. It then turns each row into Rgba values from
 * palette indices, 24-bit triplets or masked 16- and 32-bit words through Channel. EncodeBitmap
 * goes the other way: a palette from MakePalette at 8 bits or fewer, the two headers, then
 * bottom-up rows padded as RowBytes says, a layout SmallestEncodedSize reckons with a one-colour
 * palette.
 */
#include "viewers/bitmap_codec.h"

#include "iff/byte_cursor.h"

#include <bit>
#include <string>

namespace tessilor {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// Compression codes of the info header: 0 uncompressed, 3 red, green and blue bit fields, 6 the
// same with an alpha field.
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

Failure NotABitmap(std::string reason) {
    return Failure{ArchiveError::NotABitmap, std::move(reason)};
}

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // The shift counts the zero bits below the mask, and max is the mask shifted down: mask 0x7C00
    // gives shift 10 and max 31.
    explicit Channel(std::uint32_t m) : mask(m) {
        if (mask != 0) {
            shift = std::countr_zero(mask);
            max = mask >> shift;
        }
    }
    std::optional<std::uint8_t> take(std::uint32_t pixel) const {
        // A zero mask gives nothing, which lets the caller pick the default (0 for a colour, 255
        // for alpha) and keeps max from being a divisor of 0.
        if (mask == 0)
            return std::nullopt;
        const std::uint64_t value = (pixel & mask) >> shift;
        // Scales to 0..255 with rounding: a 5-bit value of 16 with max 31 gives (4080 + 15) / 31 =
        // 132.
        return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
    }
};

std::uint64_t RowBytes(std::uint64_t width, int bitCount) {
    // Bits per row rounded up to a multiple of 32, in bytes: width 3 at 24 bits is 72 bits,
    // rounded to 96, so 12 bytes.
    return (width * static_cast<std::uint64_t>(bitCount) + 31) / 32 * 4;
}

} // namespace

namespace {

// What the headers of a bitmap file say, checked against what Tessilor reads.
struct Header {
    std::int64_t width = 0;
    std::int64_t height = 0; // rows, whichever way they run
    // Set when the file stores a negative height, which means the first stored row is the top one.
    bool topDown = false;
    int bitCount = 0;
    // Set for the 12-byte header, whose size fields are 16 bits wide and whose palette entries
    // take 3 bytes.
    bool core = false;
    std::uint32_t headerSize = 0;
    std::uint32_t pixelOffset = 0;
    std::uint32_t compression = kRgb;
    // 0 is taken as the full palette for the bit depth.
    std::uint32_t coloursUsed = 0;
    // Bit-field compression: 16- and 32-bit pixels are read through masks instead of the fixed
    // layouts.
    bool masked = false;
};

Result<Header> ReadHeader(std::span<const std::uint8_t> file) {
    const ByteCursor f(file);
    const auto pixelOffset = f.u32le(10);
    const auto headerSize = f.u32le(14);
    // Both reads need the file to hold 18 bytes, which also makes the signature bytes at 0 and 1
    // readable.
    if (!pixelOffset || !headerSize)
        return NotABitmap("it is too short to be a bitmap file");
    if (file[0] != 'B' || file[1] != 'M')
        return NotABitmap("it does not begin with \"BM\", as a bitmap file does");
    Header h;
    h.pixelOffset = *pixelOffset;
    h.headerSize = *headerSize;
    // Only the 12-byte core header or a header of at least 40 bytes passes; a longer one is read
    // by the layout of its first 40.
    if (h.headerSize != kCoreHeaderSize && h.headerSize < kInfoHeaderSize)
        return NotABitmap("its header of " + std::to_string(h.headerSize) +
                          " bytes is of no kind Tessilor reads");
    if (!f.contains(kFileHeaderSize, h.headerSize))
        return NotABitmap("its header runs past the end of the file");

    // Every field below lies inside the header, which lies inside the file.
    h.core = h.headerSize == kCoreHeaderSize;
    if (h.core) {
        // Core sizes are unsigned 16-bit, so a core bitmap is never top-down.
        h.width = f.u16le(18).value_or(0);
        h.height = f.u16le(20).value_or(0);
        h.bitCount = f.u16le(24).value_or(0);
    } else {
        // Info-header sizes are signed: the cast makes a stored 0xFFFFFF9C read as -100, a
        // top-down bitmap of 100 rows.
        h.width = static_cast<std::int32_t>(f.u32le(18).value_or(0));
        h.height = static_cast<std::int32_t>(f.u32le(22).value_or(0));
        h.bitCount = f.u16le(28).value_or(0);
        h.compression = f.u32le(30).value_or(0);
        h.coloursUsed = f.u32le(46).value_or(0);
    }
    h.topDown = h.height < 0;
    h.height = h.topDown ? -h.height : h.height;
    if (h.width <= 0 || h.height <= 0)
        return NotABitmap("it has no pixels (" + std::to_string(h.width) + " x " +
                          std::to_string(h.height) + ")");
    // The product is taken in 64 bits so it cannot wrap before the test. Passing it keeps width
    // and height below 2^24, so the int casts further on hold them.
    if (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height) > kLargestBitmap)
        return NotABitmap("it is too large (" + std::to_string(h.width) + " x " +
                          std::to_string(h.height) + " pixels)");
    const int bitCount = h.bitCount;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
        bitCount != 32)
        return NotABitmap("it has " + std::to_string(bitCount) +
                          " bits per pixel, which no bitmap has");
    const std::uint32_t compression = h.compression;
    h.masked = compression == kBitFields || compression == kAlphaBitFields;
    // Only uncompressed data passes, or bit fields at 16 or 32 bits; codes 1 and 2 are the
    // run-length kinds.
    if (compression != kRgb && !(h.masked && (bitCount == 16 || bitCount == 32)))
        return NotABitmap(compression == 1 || compression == 2
                              ? "it is run-length compressed, which Tessilor does not read"
                              : "it is compressed (kind " + std::to_string(compression) +
                                    "), which Tessilor does not read");
    return h;
}

} // namespace

Result<BitmapShape> ReadBitmapShape(std::span<const std::uint8_t> file) {
    const auto header = ReadHeader(file);
    if (!header)
        return header.failure();
    return BitmapShape{static_cast<int>(header->width), static_cast<int>(header->height),
                       header->bitCount};
}

// Width 10 and height 4 at 8 bits gives 14 + 40 + 4 + 12 * 4 = 106 bytes.
std::uint64_t SmallestEncodedSize(const BitmapShape& shape) {
    // A palette holds at least the one colour it keeps exact.
    const std::uint64_t palette = shape.bitCount <= 8 ? 4 : 0;
    return kFileHeaderSize + kInfoHeaderSize + palette +
           RowBytes(static_cast<std::uint64_t>(shape.width), shape.bitCount) *
               static_cast<std::uint64_t>(shape.height);
}

Result<Bitmap> DecodeBitmap(std::span<const std::uint8_t> file) {
    const auto read = ReadHeader(file);
    if (!read)
        return read.failure();
    const Header& h = read.value();
    const ByteCursor f(file);
    const std::uint32_t pixelOffset = h.pixelOffset;
    const std::uint32_t headerSize = h.headerSize;
    const bool core = h.core;
    const std::int64_t width = h.width;
    const std::int64_t height = h.height;
    const bool topDown = h.topDown;
    const int bitCount = h.bitCount;
    const std::uint32_t compression = h.compression;
    const std::uint32_t coloursUsed = h.coloursUsed;
    const bool masked = h.masked;

    // Masks: inside a long header, or right after the 40-byte one.
    std::uint32_t masks[4] = {0, 0, 0, 0};
    // The palette starts straight after the header unless masks sit between them.
    std::size_t afterHeader = kFileHeaderSize + headerSize;
    if (masked) {
        const std::size_t count = compression == kAlphaBitFields ? 4 : 3;
        // Masks begin at file offset 54, just past the 40-byte part. Behind a 40-byte header they
        // move the palette back; a longer header already holds them.
        std::size_t at = kFileHeaderSize + kInfoHeaderSize;
        if (headerSize == kInfoHeaderSize)
            afterHeader += 4 * count;
        if (!f.contains(at, 4 * count))
            return NotABitmap("its colour masks run past the end of the file");
        for (std::size_t m = 0; m < count; ++m)
            masks[m] = f.u32le(at + 4 * m).value_or(0);
        if (headerSize >= 56) // the alpha mask lies inside the header
            masks[3] = f.u32le(at + 12).value_or(0);
    } else if (bitCount == 16) {
        // With no masks given, 16-bit pixels are five bits each of red, green and blue.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bitCount == 32) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF; // the fourth byte is unused
    }

    std::vector<Rgba> palette;
    if (bitCount <= 8) {
        const std::uint32_t most = 1u << bitCount;
        // A declared count of 0, or one above what the depth can index, means the full size: 8
        // bits with 0 gives 256 entries.
        const std::uint32_t count = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
        const std::size_t entry = core ? 3 : 4;
        if (!f.contains(afterHeader, std::uint64_t{count} * entry))
            return NotABitmap("its palette runs past the end of the file");
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = afterHeader + i * entry;
            // Palette entries are stored blue, green, red; the fourth byte of a 4-byte entry is
            // skipped.
            palette.push_back({file[at + 2], file[at + 1], file[at], 255});
        }
    }

    const std::uint64_t rowBytes = RowBytes(static_cast<std::uint64_t>(width), bitCount);
    // Checked once for all rows, so each row subspan taken below lies inside the file.
    if (!f.contains(pixelOffset, rowBytes * static_cast<std::uint64_t>(height)))
        return NotABitmap("its pixels run past the end of the file");

    const Channel channels[4] = {Channel(masks[0]), Channel(masks[1]), Channel(masks[2]),
                                 Channel(masks[3])};
    Bitmap bitmap;
    bitmap.bitCount = bitCount;
    Picture& picture = bitmap.picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.pixels.resize(static_cast<std::size_t>(width * height));
    for (std::int64_t y = 0; y < height; ++y) {
        // A bottom-up file stores the last picture row first: with height 4, picture row 0 is
        // stored row 3.
        const std::int64_t stored = topDown ? y : height - 1 - y;
        const auto rowSpan = file.subspan(
            pixelOffset + static_cast<std::size_t>(static_cast<std::uint64_t>(stored) * rowBytes),
            static_cast<std::size_t>(rowBytes));
        const std::uint8_t* row = rowSpan.data();
        const ByteCursor rowFields(rowSpan);
        Rgba* out = picture.pixels.data() + y * width;
        for (std::int64_t x = 0; x < width; ++x) {
            if (bitCount <= 8) {
                const std::int64_t bit = x * bitCount;
                // Pixels pack from the high bits of each byte: at 4 bits x 0 gives shift 4, the
                // high nibble, and x 1 gives shift 0.
                const int shift = 8 - bitCount - static_cast<int>(bit % 8);
                const std::uint32_t index = (row[bit / 8] >> shift) & ((1u << bitCount) - 1);
                // An index past the palette shows black.
                out[x] = index < palette.size() ? palette[index] : Rgba{0, 0, 0, 255};
            } else if (bitCount == 24) {
                const std::uint8_t* p = row + 3 * x;
                out[x] = {p[2], p[1], p[0], 255};
            } else {
                // The row holds its every pixel.
                const auto at = static_cast<std::uint64_t>(x * (bitCount / 8));
                // Each pixel takes 2 or 4 bytes, little-endian, read from its own row.
                const std::uint32_t pixel = bitCount == 16 ? rowFields.u16le(at).value_or(0)
                                                           : rowFields.u32le(at).value_or(0);
                out[x] = {channels[0].take(pixel).value_or(0), channels[1].take(pixel).value_or(0),
                          channels[2].take(pixel).value_or(0),
                          channels[3].take(pixel).value_or(255)};
            }
        }
    }
    return bitmap;
}

std::vector<std::uint8_t> EncodeBitmap(const Picture& picture, int bitCount,
                                       std::optional<Rgba> keep) {
    std::vector<Rgba> palette;
    // The palette holds at most as many colours as the depth can index.
    if (bitCount <= 8)
        palette = MakePalette(picture, 1 << bitCount, keep);
    // Only the colours made are stored, which keeps the file as small as the old one or smaller.
    const std::size_t paletteBytes = palette.size() * 4;
    const auto width = static_cast<std::uint64_t>(picture.width);
    const std::uint64_t rowBytes = RowBytes(width, bitCount);
    const std::uint64_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + paletteBytes;
    const std::uint64_t fileSize =
        pixelOffset + rowBytes * static_cast<std::uint64_t>(picture.height);

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(fileSize));
    out.push_back('B');
    out.push_back('M');
    // The file's total size goes in the 32-bit size field; the four reserved bytes after it are
    // zero.
    AppendLe32(out, static_cast<std::uint32_t>(fileSize));
    AppendLe32(out, 0);
    AppendLe32(out, static_cast<std::uint32_t>(pixelOffset));
    AppendLe32(out, kInfoHeaderSize);
    AppendLe32(out, static_cast<std::uint32_t>(picture.width));
    AppendLe32(out, static_cast<std::uint32_t>(picture.height)); // rows bottom-up
    // One colour plane, as every bitmap has, then the bit depth and no compression.
    AppendLe16(out, 1);
    AppendLe16(out, static_cast<std::uint16_t>(bitCount));
    AppendLe32(out, kRgb);
    // The pixel data's size, every padded row counted.
    AppendLe32(out,
               static_cast<std::uint32_t>(rowBytes * static_cast<std::uint64_t>(picture.height)));
    AppendLe32(out, 2835); // 72 pixels per inch
    AppendLe32(out, 2835);
    const bool fullPalette = bitCount <= 8 && palette.size() == std::size_t{1} << bitCount;
    // A palette of full size is stored as 0 colours used, which the reader above takes as the full
    // palette.
    AppendLe32(out, fullPalette ? 0 : static_cast<std::uint32_t>(palette.size())); // colours used
    AppendLe32(out, 0);
    for (const Rgba& colour : palette)
        out.insert(out.end(), {colour.blue, colour.green, colour.red, 0});

    NearestInPalette nearest(palette);
    // The height was written positive, so the last picture row goes first.
    for (int y = picture.height - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        std::uint32_t bits = 0;
        int held = 0;
        for (int x = 0; x < picture.width; ++x) {
            const Rgba& p = picture.at(x, y);
            switch (bitCount) {
            case 24:
                out.insert(out.end(), {p.blue, p.green, p.red});
                break;
            case 32:
                // The fourth byte is written as 0, so alpha is dropped.
                out.insert(out.end(), {p.blue, p.green, p.red, 0});
                break;
            case 16:
                // Five bits per channel, red highest: red 255, green 128 and blue 0 give 31 << 10
                // | 16 << 5 = 0x7E00.
                AppendLe16(out,
                           static_cast<std::uint16_t>(((p.red >> 3u) << 10) |
                                                      ((p.green >> 3u) << 5) | (p.blue >> 3u)));
                break;
            default:
                // Indices shift in from the right until a byte is full: at 4 bits, two pixels make
                // one byte.
                bits = (bits << bitCount) | nearest.indexOf(p);
                held += bitCount;
                if (held == 8) {
                    out.push_back(static_cast<std::uint8_t>(bits));
                    bits = 0;
                    held = 0;
                }
            }
        }
        if (held > 0)
            out.push_back(static_cast<std::uint8_t>(bits << (8 - held)));
        // Zero bytes pad each row to its 4-byte multiple.
        out.resize(rowStart + static_cast<std::size_t>(rowBytes), 0);
    }
    return out;
}

} // namespace tessilor
