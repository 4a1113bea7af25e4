/*
 * Turns a BHAV chunk into hex text for a listing. ReadBehaviour opens the table entry and reads
 * the instruction count and two header words at fixed offsets past the chunk header. It then reads
 * one 12-byte instruction per row and splits each one into three HexCell strings.
 */
#include "viewers/behaviours.h"

#include <algorithm>

namespace tessilor {

namespace {

constexpr std::uint64_t kCount = kChunkHeaderSize + 2;
constexpr std::uint64_t kHeader6 = kChunkHeaderSize + 6;
constexpr std::uint64_t kHeader8 = kChunkHeaderSize + 8;
constexpr std::uint64_t kFirstInstruction = kChunkHeaderSize + 12;
constexpr std::uint64_t kInstructionSize = 12;

std::string HexWord(ArchiveFile& file, std::uint64_t at) {
    std::uint8_t bytes[2];
    // A word the file does not hold gives an empty string rather than a failure, so a cut-short
    // chunk still lists.
    return file.read(at, 2, bytes) ? HexCell(bytes, 2) : std::string();
}

} // namespace

std::string HexCell(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The blank goes before each even-numbered byte after the first, so three bytes AA BB CC
        // give "AABB CC".
        if (i > 0 && i % 2 == 0)
            text.push_back(' ');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

Result<BehaviourListing> ReadBehaviour(const std::string& path, const ChunkCatalog& catalog,
                                       int index) {
    auto opened = OpenEntry(path, catalog.bhav, index);
    if (!opened)
        return opened.failure();
    auto& [file, entry] = opened.value();

    const std::uint64_t chunk = entry->offset;
    BehaviourListing listing;
    // A count the file does not hold reads as 0 and so gives no rows.
    listing.instructionCount = file.i16le(chunk + kCount).value_or(0);
    listing.header6Hex = HexWord(file, chunk + kHeader6);
    listing.header8Hex = HexWord(file, chunk + kHeader8);

    // A negative count gives no rows; the listing has room for 301.
    const int rows = std::min<int>(listing.instructionCount, kTableCapacity);
    for (int r = 0; r < rows; ++r) {
        std::uint8_t instruction[kInstructionSize];
        // The row number is widened to 64 bits before the multiply, so the offset is reckoned in
        // 64 bits.
        if (!file.read(chunk + kFirstInstruction + kInstructionSize * static_cast<std::uint64_t>(r),
                       kInstructionSize, instruction))
            break;
        listing.cells.push_back(
            {HexCell(instruction, 4), HexCell(instruction + 4, 4), HexCell(instruction + 8, 4)});
    }
    return listing;
}

} // namespace tessilor
