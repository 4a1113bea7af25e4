#pragma once
// Writing a new file so that what lies on the disk is known to be what was meant: its bytes are
// written with a digest taken as they pass, the file is flushed once, read back once from the disk
// and its digest compared. Every whole file the core writes (a rewritten archive, a backup, a
// copy, an export) is written this way before it takes its name.

#include "iff/archive_file.h"
#include "iff/atomic_file.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tessilor {

// A new file as pieces: runs of an old file copied as they are, and new bytes.
struct ArchivePiece {
    std::uint64_t from = 0; // where a copied run starts in the old file
    std::uint64_t length = 0;
    std::vector<std::uint8_t> bytes; // new bytes, when `length` is 0
};

// Sees every byte of a new file in order as it passes on its way to the disk, so that a check of
// what is written is made in the same pass, while the bytes are at hand.
using PassingBytes = std::function<void(std::span<const std::uint8_t> bytes)>;

// Writes the pieces into `out`, flushes it and reads it back from the disk. Fails with
// RewriteCheckFailed when the disk does not give back what the pieces say, and with the failures
// of the writes; `out` is then given up. The old file is read once: a program that changes it
// meanwhile is caught by its stamp, which every writer checks again afterwards.
Status WriteVerifiedPieces(ArchiveFile& old, const std::vector<ArchivePiece>& pieces,
                           AtomicFile& out, const PassingBytes& watch = {});
// The same for a file made of new bytes alone (an exported picture, say).
Status WriteVerifiedBytes(std::span<const std::uint8_t> bytes, AtomicFile& out);

} // namespace tessilor
