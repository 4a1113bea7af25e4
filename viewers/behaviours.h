#pragma once
// Behaviour functions: a BHAV chunk shown as raw bytes, a 12-byte header and 12-byte
// instructions, each instruction in three cells of four bytes.
//
// BHAV body, at data offsets: 0 the format code (not examined); 2 the instruction count, a signed
// little-endian word; 6 and 8 two header words, shown byte for byte; from 12 the instructions.
// The chunk's size is not consulted: the count alone says how many instructions are read.

#include "iff/ParseIFF.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tessilor {

struct BehaviourListing {
    // The count at data offset 2; 0 when it lies past the end of the file.
    std::int16_t instructionCount = 0;
    std::string header6Hex; // data bytes 6 and 7 as four hex digits; empty past the end of the file
    std::string header8Hex; // data bytes 8 and 9
    // One row per instruction, its bytes 0-3, 4-7 and 8-11. At most 301 rows; none when the count
    // has its top bit set; rows stop at the first instruction that the file does not hold whole.
    std::vector<std::array<std::string, 3>> cells;
};

// Bytes as upper-case hexadecimal in file order, two digits each, a blank after every second
// byte but the last: 02 00 FD FE gives "0200 FDFE".
std::string HexCell(const std::uint8_t* bytes, std::size_t count);

// Reads BHAV table entry `index`. Fails when the index names no entry or the file cannot be opened.
Result<BehaviourListing> ReadBehaviour(const std::string& path, const ChunkCatalog& catalog,
                                       int index);

} // namespace tessilor
