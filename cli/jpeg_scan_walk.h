#pragma once
// A walk over a JPEG file's scans that decodes only their Huffman codes and the bits after them,
// block by block, the way stb_image 2.27 walks them, and says whether every scan holds the data
// its blocks need. stb reads zero bits past the end of a scan's data, and when the data ends at
// a marker in the middle of a block its bit count goes negative and its next refill shifts by 32
// or more; only decoding the codes can tell such a file (a cut-off download) from a whole one.
//
// The markers are followed as stb follows them (SOF0, SOF1 and SOF2 frames, DHT, DQT, DRI, DNL,
// APPn and COM, SOS, RSTn, EOI, fill bytes and stuffed 0xFF bytes); a file that stb itself would
// refuse on its markers is refused here too. Every read stops at the end of the bytes, and the
// work is bounded by the frame's block count times the number of scans.

#include <cstdint>
#include <span>

namespace tessilor::cli {

enum class JpegScanProblem {
    None,              // every scan holds its blocks: stb may decode the file
    ScanDataEndsEarly, // a scan's data ends (a marker or the end of the file) before its last block
    CodeNotInTable,    // a Huffman code is not in its table, or decodes to a value no block holds
    TableMissing,      // a scan uses a Huffman table that no DHT has defined
    MarkersUnreadable, // the markers or their segments are ones that stb refuses to read
    FrameTooLarge,     // the frame has more pixels than a picture may have (kLargestBitmap)
};

// Walks every scan of a JPEG file (which starts with FF D8) up to its EOI.
JpegScanProblem WalkJpegScans(std::span<const std::uint8_t> file);

// The problem as a phrase for a sentence, such as "a scan's data ends before its last block".
const char* DescribeJpegScanProblem(JpegScanProblem problem);

} // namespace tessilor::cli
