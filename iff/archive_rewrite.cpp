#include "iff/archive_rewrite.h"

#include "iff/archive_lock.h"
#include "iff/atomic_file.h"
#include "iff/byte_cursor.h"
#include "iff/chunk_walk.h"
#include "iff/file_path.h"
#include "iff/map_entry_walk.h"
#include "iff/new_file_system.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace tessilor {

namespace {

// Offsets are 32-bit: no archive may grow past the last offset they can name.
constexpr std::uint64_t kLargestArchive = 0xFFFFFFFFu;

Failure Refusal(std::string sentence) {
    return Failure{ArchiveError::NotRewritable, std::move(sentence)};
}

std::string Decimal(std::uint64_t value) {
    return std::to_string(value);
}

Result<std::vector<std::uint8_t>> ReadBytes(ArchiveFile& file, std::uint64_t offset,
                                            std::uint64_t n) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    if (!file.read(offset, bytes.size(), bytes.data()))
        return Failure{ArchiveError::CannotOpen, "the file could not be read to its end"};
    return bytes;
}

// Two catalogs hold the same entries with the same offsets and names. An ID matches when it is
// the same 16-bit value, or when `shown` holds the one in the chunk's own header, where the
// string and pie-menu readers take it from.
bool SameCatalog(const ChunkCatalog& fresh, const ChunkCatalog& shown, ArchiveFile& file) {
    for (const KnownChunkType& known : kKnownChunkTypes) {
        const ChunkTable* a = fresh.table(known.type);
        const ChunkTable* b = shown.table(known.type);
        if (a == nullptr)
            continue;
        if (a->listed != b->listed || a->count != b->count)
            return false;
        for (int i = 0; i < a->count; ++i) {
            const ChunkEntry& x = *a->entry(i);
            const ChunkEntry& y = *b->entry(i);
            if (x.offset != y.offset || x.name != y.name)
                return false;
            const auto shownId = static_cast<std::uint16_t>(y.id);
            if (static_cast<std::uint16_t>(x.id) != shownId &&
                file.u16be(std::uint64_t{x.offset} + kChunkIdField) != shownId)
                return false;
        }
    }
    return true;
}

// The walk from offset 64: every chunk's full size counts its header, lies within the bytes left,
// and the last chunk ends at the end of the file.
Result<std::vector<LaidOutChunk>> WalkChunks(const ChunkWalk& walk) {
    if (!walk.tiles)
        return Refusal(walk.stop);
    std::vector<LaidOutChunk> chunks;
    chunks.reserve(walk.chunks.size());
    for (const WalkedChunk& chunk : walk.chunks)
        chunks.push_back({chunk.offset, chunk.size, chunk.code});
    return chunks;
}

// Every entry of the map's type records (MapEntryWalk) must name a chunk of its record's type;
// the first that does not, or that the end of the map cuts short, refuses the archive.
Status ParseMap(const std::vector<std::uint8_t>& map, std::uint64_t mapOffset,
                ArchiveLayout& layout) {
    if (map.size() < kFirstTypeRecord)
        return Refusal(
            "the resource map is shorter than the 96 bytes before its first type record");
    MapEntryWalk entries(map);
    while (const auto entry = entries.next()) {
        const auto chunk = layout.chunkAt(entry->offset);
        if (!chunk || !(layout.chunks[*chunk].code == entry->code)) {
            const std::string type = "\"" + PrintableCode(entry->code) + "\"";
            return Refusal("entry " + Decimal(entry->index) + " of the resource map's " + type +
                           " list names offset " + Decimal(entry->offset) + ", where no " + type +
                           " chunk begins");
        }
        layout.offsetFields.push_back({mapOffset + entry->offsetField, *chunk});
    }
    if (const auto& cut = entries.cut())
        return Refusal("the resource map ends inside entry " + Decimal(cut->index) + " of its \"" +
                       PrintableCode(cut->code) + "\" list");
    return Success();
}

struct CheckedArchive {
    ArchiveLayout layout;
    std::vector<std::uint8_t> map; // the map chunk's bytes, header included
    ChunkCatalog catalog;          // the fresh scan
};

// The layout from a walk of `file` made just now.
Result<CheckedArchive> ReadLayout(ArchiveFile& file, const ChunkWalk& walk) {
    CheckedArchive checked;
    auto chunks = WalkChunks(walk);
    if (!chunks)
        return chunks.failure();
    checked.layout.chunks = std::move(chunks.value());
    const auto mapOffset = file.u32be(kMapOffsetField);
    const auto map = mapOffset ? checked.layout.chunkAt(*mapOffset) : std::nullopt;
    if (!map || !(checked.layout.chunks[*map].code == ChunkCode("rsmp")))
        return Refusal("the resource map's offset in the file header is not the offset of a chunk");
    checked.layout.map = *map;
    const LaidOutChunk& mapChunk = checked.layout.chunks[*map];
    auto mapBytes = ReadBytes(file, mapChunk.offset, mapChunk.size);
    if (!mapBytes)
        return mapBytes.failure();
    checked.map = std::move(mapBytes.value());
    if (auto parsed = ParseMap(checked.map, mapChunk.offset, checked.layout); !parsed)
        return parsed.failure();
    return checked;
}

Result<CheckedArchive> ReadLayout(ArchiveFile& file) {
    return ReadLayout(file, WalkArchive(file));
}

// A file whose scan no longer gives the catalog the user's edit was made on has been changed by
// another program since it was read.
Result<CheckedArchive> CheckLayout(ArchiveFile& file, const ChunkCatalog& shown) {
    ChunkCatalog fresh;
    if (ScanArchive(file, fresh) != ScanOutcome::Scanned)
        return Failure{ArchiveError::ArchiveChanged,
                       "it no longer scans as an archive with a resource map"};
    if (!SameCatalog(fresh, shown, file))
        return Failure{ArchiveError::ArchiveChanged, "its chunks are no longer those it had"};
    auto checked = ReadLayout(file);
    if (checked)
        checked->catalog = std::move(fresh);
    return checked;
}

using Piece = ArchivePiece;

void AddCopy(std::vector<Piece>& pieces, std::uint64_t from, std::uint64_t length) {
    if (length == 0)
        return;
    if (!pieces.empty() && pieces.back().length > 0 &&
        pieces.back().from + pieces.back().length == from) {
        pieces.back().length += length;
        return;
    }
    pieces.push_back({from, length, {}});
}

void AddBytes(std::vector<Piece>& pieces, std::vector<std::uint8_t> bytes) {
    pieces.push_back({0, 0, std::move(bytes)});
}

// The map with every offset field moved.
std::vector<std::uint8_t> MovedMap(const CheckedArchive& old, std::uint64_t changed,
                                   std::int64_t delta) {
    const ArchiveLayout& layout = old.layout;
    std::vector<std::uint8_t> map = old.map;
    for (const ArchiveLayout::OffsetField& field : layout.offsetFields) {
        StoreLe32(map.data() + (field.at - layout.chunks[layout.map].offset),
                  static_cast<std::uint32_t>(
                      MovedOffset(layout.chunks[field.chunk].offset, changed, delta)));
    }
    return map;
}

std::vector<Piece> PlanRewrite(const CheckedArchive& old, std::size_t x,
                               std::vector<std::uint8_t> header, std::vector<std::uint8_t> body,
                               std::int64_t delta) {
    const ArchiveLayout& layout = old.layout;
    const std::uint64_t changed = layout.chunks[x].offset;
    std::vector<Piece> pieces;
    AddCopy(pieces, 0, kMapOffsetField);
    std::vector<std::uint8_t> mapOffset(4);
    StoreBe32(mapOffset.data(), static_cast<std::uint32_t>(
                                    MovedOffset(layout.chunks[layout.map].offset, changed, delta)));
    AddBytes(pieces, std::move(mapOffset));
    AddCopy(pieces, kMapOffsetField + 4, kFileHeaderSize - kMapOffsetField - 4);
    for (std::size_t i = 0; i < layout.chunks.size(); ++i) {
        const LaidOutChunk& chunk = layout.chunks[i];
        if (i == x) {
            StoreBe32(header.data() + kChunkSizeField,
                      static_cast<std::uint32_t>(kChunkHeaderSize + body.size()));
            AddBytes(pieces, std::move(header));
            AddBytes(pieces, std::move(body));
        } else if (i == layout.map) {
            AddBytes(pieces, MovedMap(old, changed, delta));
        } else {
            AddCopy(pieces, chunk.offset, chunk.size);
        }
    }
    return pieces;
}

// Copies and read-backs go through a block of this size: small enough to stay in the processor's
// cache between the read that fills it and the digest and write that use it.
constexpr std::size_t kBlock = std::size_t{128} << 10;

// A digest of a run of bytes, taken while they pass on their way to the disk and again when they
// are read back: four lanes of 64-bit multiply-and-rotate over 8-byte words, so that it costs
// less than the copy it checks. A new file that gives the digest of what was written holds what
// was written, short of a change that a 256-bit mix cannot tell from none.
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
    void mix(std::span<const std::uint8_t> steps) {
        for (std::size_t at = 0; at < steps.size(); at += kStep) {
            for (int lane = 0; lane < 4; ++lane) {
                std::uint64_t word;
                std::memcpy(&word, steps.data() + at + 8 * static_cast<std::size_t>(lane), 8);
                lanes_[lane] = Rotate(lanes_[lane] ^ word * kOdd1, 31) * kOdd2;
            }
        }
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
Status WritePieces(ArchiveFile& old, const std::vector<Piece>& pieces, AtomicFile& out,
                   PassingDigest& digest) {
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBlock]);
    for (const Piece& piece : pieces) {
        if (piece.length == 0) {
            if (auto written = out.write(piece.bytes); !written)
                return written;
            digest.add(piece.bytes);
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

// The new archive, which holds what was planned, scans to the same entries per table with the
// moved offsets, and its layout passes the check. When it does not, the moved offsets made the
// map's walk read some byte as another thing (a pad, an end mark): the reason says which table.
std::optional<std::string> ReadsDifferently(const std::string& newFile,
                                            const CheckedArchive& before, std::uint64_t changed,
                                            std::int64_t delta) {
    auto opened = ArchiveFile::Open(newFile);
    if (!opened)
        return opened.failure().reason;
    ArchiveFile& written = opened.value();
    ChunkCatalog after;
    if (ScanArchive(written, after) != ScanOutcome::Scanned)
        return "it would no longer scan";
    for (const KnownChunkType& known : kKnownChunkTypes) {
        const ChunkTable* a = before.catalog.table(known.type);
        const ChunkTable* b = after.table(known.type);
        if (a == nullptr)
            continue;
        bool same = a->listed == b->listed && a->count == b->count;
        for (int i = 0; same && i < a->count; ++i) {
            const ChunkEntry& x = *a->entry(i);
            const ChunkEntry& y = *b->entry(i);
            // An offset that names no chunk was not changed; one that does moves with it.
            const std::uint64_t expected =
                before.layout.chunkAt(x.offset) ? MovedOffset(x.offset, changed, delta) : x.offset;
            same = y.offset == expected && x.id == y.id && x.name == y.name;
        }
        if (!same)
            return "the resource map would list its \"" + PrintableCode(known.code) +
                   "\" chunks differently";
    }
    if (auto layout = ReadLayout(written); !layout)
        return layout.failure().reason;
    return std::nullopt;
}

// The map's own parse of a planned map gives every offset field where the old map had it.
bool MapParsesAsBefore(const std::vector<std::uint8_t>& newMap, const ArchiveLayout& oldLayout,
                       std::uint64_t newMapOffset, const std::vector<LaidOutChunk>& newChunks) {
    ArchiveLayout layout;
    layout.chunks = newChunks;
    if (!ParseMap(newMap, newMapOffset, layout) ||
        layout.offsetFields.size() != oldLayout.offsetFields.size())
        return false;
    const std::uint64_t oldMapOffset = oldLayout.chunks[oldLayout.map].offset;
    for (std::size_t i = 0; i < layout.offsetFields.size(); ++i) {
        if (layout.offsetFields[i].at - newMapOffset !=
                oldLayout.offsetFields[i].at - oldMapOffset ||
            layout.offsetFields[i].chunk != oldLayout.offsetFields[i].chunk)
            return false;
    }
    return true;
}

// The most zero bytes a rewritten body gains at its end to keep the map reading as before: every
// reader stops at the body's last entry or at its bitmap's own sizes, and ignores them.
constexpr std::size_t kMostPadding = 32;
} // namespace

std::optional<std::size_t> ArchiveLayout::chunkAt(std::uint64_t offset) const {
    const auto found = std::lower_bound(
        chunks.begin(), chunks.end(), offset,
        [](const LaidOutChunk& chunk, std::uint64_t value) { return chunk.offset < value; });
    if (found == chunks.end() || found->offset != offset)
        return std::nullopt;
    return static_cast<std::size_t>(found - chunks.begin());
}

Result<ArchiveLayout> CheckArchiveLayout(ArchiveFile& file, const ChunkCatalog& shown) {
    auto checked = CheckLayout(file, shown);
    if (!checked)
        return checked.failure();
    return std::move(checked->layout);
}

Result<ArchiveLayout> ReadArchiveLayout(ArchiveFile& file) {
    auto checked = ReadLayout(file);
    if (!checked)
        return checked.failure();
    return std::move(checked->layout);
}

std::string BackupPath(const std::string& archivePath) {
    return archivePath + ".bak";
}

namespace {

// The backup is a new file under its own name: a link planted there is replaced, never followed,
// and nothing of an older backup (owner, mode) passes to it. It takes the archive's looks.
std::optional<Failure> BackupNameRefused(const std::string& archivePath) {
    const std::string backup = BackupPath(archivePath);
    std::error_code ignored;
    const auto status = std::filesystem::symlink_status(std::filesystem::u8path(backup), ignored);
    if (std::filesystem::is_directory(status))
        return Failure{ArchiveError::BackupFailed, backup + " is a folder, not a file"};
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_symlink(status))
        return Failure{ArchiveError::BackupFailed, backup + " is not a regular file"};
    return std::nullopt;
}

Result<AtomicFile> BeginBackup(const std::string& archivePath, const std::string& archiveModel) {
    if (auto refused = BackupNameRefused(archivePath))
        return *refused;
    const std::string backup = BackupPath(archivePath);
    NewFileOptions options;
    options.replaceLinkItself = true;
    options.model = archiveModel;
    auto begun = AtomicFile::Begin(backup, options);
    if (!begun)
        return Failure{ArchiveError::BackupFailed, begun.failure().reason};
    return begun;
}

// The backup of `archive`, written whole and flushed under its hidden name: commit() gives it
// its name.
Result<AtomicFile> WriteBackup(ArchiveFile& archive, const std::string& archivePath,
                               const std::string& archiveModel) {
    auto backup = BeginBackup(archivePath, archiveModel);
    if (!backup)
        return backup.failure();
    // The whole archive, as one run of pieces, read back as every other archive written is.
    if (Status written = WriteVerifiedPieces(archive, {{0, archive.size(), {}}}, backup.value());
        !written)
        return Failure{ArchiveError::BackupFailed, written.failure().reason};
    return backup;
}

Status BackupFrom(ArchiveFile& archive, const std::string& archivePath,
                  const std::string& archiveModel) {
    auto backup = WriteBackup(archive, archivePath, archiveModel);
    if (!backup)
        return backup.failure();
    if (Status committed = backup->commit(); !committed)
        return Failure{ArchiveError::BackupFailed, committed.failure().reason};
    return Success();
}

// A failure of the disk while the new archive is written leaves the old one: say so.
Failure OldArchiveKept(Failure failure, const std::string& path) {
    if (failure.error == ArchiveError::WriteFailed ||
        failure.error == ArchiveError::CannotCreateFile)
        failure.reason += (failure.reason.empty() ? "" : "; ") + path + " was left as it was";
    return failure;
}

} // namespace

Status MakeBackup(const std::string& archivePath) {
    auto archive = ArchiveFile::Open(archivePath);
    if (!archive)
        return Failure{ArchiveError::BackupFailed, archive.failure().reason};
    return BackupFrom(archive.value(), archivePath, archivePath);
}

std::string BeforeRevertPath(const std::string& archivePath) {
    return archivePath + ".before-revert";
}

Status RevertToBackup(const std::string& archivePath) {
    auto locked = OpenLockedArchive(archivePath, false);
    if (!locked)
        return locked.failure();
    const ArchiveLock lock = std::move(locked->lock);
    // Windows gives no open file's name to another: each file is closed before its name moves.
    std::optional<ArchiveFile> archive(std::move(locked->file));
    if (archive->linkCount() > 1)
        return Refusal("it has " + Decimal(archive->linkCount()) +
                       " names (hard links), which a revert would separate");
    const std::string backupPath = BackupPath(archivePath);
    auto opened = ArchiveFile::Open(backupPath);
    if (!opened)
        return Failure{ArchiveError::CannotOpen, backupPath + ": " + opened.failure().reason};
    std::optional<ArchiveFile> backup(std::move(opened.value()));
    ChunkCatalog catalog;
    if (ScanArchive(*backup, catalog) != ScanOutcome::Scanned)
        return Refusal(backupPath + " is not an archive Tessilor can read");

    // 1. The archive as it is now, under a name of its own.
    const std::string kept = BeforeRevertPath(archivePath);
    NewFileOptions keptOptions;
    keptOptions.replaceLinkItself = true;
    keptOptions.model = archivePath;
    auto keptFile = AtomicFile::Begin(kept, keptOptions);
    if (!keptFile)
        return keptFile.failure();
    if (Status written =
            WriteVerifiedPieces(*archive, {{0, archive->size(), {}}}, keptFile.value());
        !written)
        return written;
    if (Status committed = keptFile->commit(); !committed)
        return committed;
    archive.reset();

    // 2. The backup's bytes under the archive's name, with the archive's looks.
    NewFileOptions archiveOptions;
    archiveOptions.model = archivePath;
    auto restored = AtomicFile::Begin(archivePath, archiveOptions);
    Status written = restored
                         ? WriteVerifiedPieces(*backup, {{0, backup->size(), {}}}, restored.value())
                         : Status(restored.failure());
    backup.reset();
    if (written)
        written = restored->commit();
    if (!written) {
        // The archive is as it was: its copy goes.
        std::error_code ignored;
        std::filesystem::remove(PathFromUtf8(kept), ignored);
        Failure failure = written.failure();
        failure.reason +=
            (failure.reason.empty() ? "" : "; ") + archivePath + " was left as it was";
        return failure;
    }

    // 3. The archive as it was becomes the backup.
    if (Status moved = new_file::MoveOver(kept, backupPath, ExistingTarget::Replace); !moved)
        return Failure{ArchiveError::BackupFailed,
                       "the backup is back in place, and the archive as it was is in " + kept +
                           " (" + moved.failure().reason + ")"};
    return Success();
}

namespace {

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
                           AtomicFile& out) {
    // The old file is not read a second time: a program that changes it meanwhile is caught by
    // its stamp, which every writer checks again before the new file takes the archive's name.
    PassingDigest written;
    if (auto wrote = WritePieces(old, pieces, out, written); !wrote)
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

namespace {

// The archive a rewrite copies, opened under the writers' lock, which stays until this goes.
// Windows cannot give an open file's name to another: the file is closed before the rename.
struct HeldArchive {
    ArchiveLock lock;
    std::optional<ArchiveFile> file;
};

// Every writer of the archive waits for this one from here until the rename: none can pass its
// checks on the file this one replaces. An archive with several names is refused: only this name
// would show the change, the others would keep the old archive.
Result<HeldArchive> LockForRewrite(const std::string& path) {
    auto locked = OpenLockedArchive(path, false);
    if (!locked)
        return locked.failure();
    if (locked->file.linkCount() > 1)
        return Refusal("it has " + Decimal(locked->file.linkCount()) +
                       " names (hard links), which a rewrite would separate: only this name "
                       "would show the change, the others would keep the old archive");
    return HeldArchive{std::move(locked->lock), std::move(locked->file)};
}

Failure ChangedMeanwhile() {
    return Failure{ArchiveError::ArchiveChanged, "another program changed it meanwhile"};
}

// Gives the new archive, written and read back, the archive's name, and keeps the archive as it
// was as the backup when asked. A program that takes no writers' lock may still change or replace
// the archive up to this moment: its change must not be renamed away.
//
// Where the system exchanges two names in one step, the new archive and the old one swap names,
// and only then is the old one checked: unchanged, it becomes the backup (or is removed); changed,
// the names swap back and the change stays. What remains is a write through a descriptor that the
// other program opened before the swap: it lands in the old file, which is then the backup.
// Elsewhere the backup is copied first under a hidden name, the archive is checked once more just
// before the rename, and the backup takes its name only once the new archive has taken its own: an
// archive that cannot be replaced leaves the older backup as it was.
Status ReplaceArchive(const std::string& path, HeldArchive& held, AtomicFile& out, bool backup) {
    ArchiveFile& old = *held.file;
    const FileStamp read = old.stamp();
    if (!StillTheSameFile(path, read))
        return ChangedMeanwhile();
    if (backup) {
        if (auto refused = BackupNameRefused(path))
            return *refused;
    }

    // The old file itself becomes the backup: on the disk before it is named so.
    if (backup)
        (void)old.flush();
    ReachWriteStep(WriteStep::BeforeArchiveReplaced);
    const Result<bool> exchanged = out.commitByExchange([&](const std::string& oldFile) -> Status {
        if (!StillTheSameFile(oldFile, read))
            return ChangedMeanwhile();
        if (!backup) {
            new_file::RemoveFile(oldFile);
            return Success();
        }
        if (Status kept = new_file::MoveOver(oldFile, BackupPath(path), ExistingTarget::Replace);
            !kept)
            return Failure{ArchiveError::BackupFailed, kept.failure().reason};
        return Success();
    });
    if (!exchanged)
        return OldArchiveKept(exchanged.failure(), path);
    if (exchanged.value())
        return Success();

    std::optional<AtomicFile> backupFile;
    if (backup) {
        auto written = WriteBackup(old, path, out.destination());
        if (!written)
            return written.failure();
        backupFile.emplace(std::move(written.value()));
    }
    if (!StillTheSameFile(path, read))
        return ChangedMeanwhile();
    // Windows cannot give an open file's name to another; the lock stays until the rename.
    held.file.reset();
    if (auto committed = out.commit(); !committed)
        return OldArchiveKept(committed.failure(), path);
    if (backupFile) {
        if (Status named = backupFile->commit(); !named)
            return Failure{ArchiveError::WriteFailed,
                           "the new archive was written, but the backup of the archive as it was "
                           "could not take the name " +
                               BackupPath(path) + " (" + named.failure().reason + ")"};
    }
    return Success();
}

// The rewrite of the archive held, checked as `checked`.
Status RewriteChecked(const std::string& path, HeldArchive& held, const CheckedArchive& checked,
                      const RewriteRequest& request) {
    ArchiveFile& old = *held.file;
    const ArchiveLayout& layout = checked.layout;
    const auto x = layout.chunkAt(request.chunkOffset);
    if (!x)
        return Refusal("the chunk to be changed is not one of the archive's chunks");
    if (*x == layout.map)
        return Refusal("the resource map itself cannot be changed this way");
    const LaidOutChunk& chunk = layout.chunks[*x];
    if (request.code && !(chunk.code == *request.code))
        return Refusal("the chunk to be changed is not a \"" + PrintableCode(*request.code) +
                       "\" chunk");
    if (chunk.size - kChunkHeaderSize > kLargestRewrittenBody)
        return Refusal("the chunk to be changed holds more than " + Decimal(kLargestRewrittenBody) +
                       " bytes");
    auto header = ReadBytes(old, chunk.offset, kChunkHeaderSize);
    if (!header)
        return header.failure();
    auto oldBody = ReadBytes(old, chunk.offset + kChunkHeaderSize, chunk.size - kChunkHeaderSize);
    if (!oldBody)
        return oldBody.failure();
    auto edited = request.edit(oldBody.value());
    if (!edited)
        return edited.failure();
    const std::vector<std::uint8_t> body = std::move(edited.value());

    // The new file is made before anything is written: a folder that takes none, or where only
    // the archive's owner may replace it, refuses the rewrite with no backup made.
    auto begun = AtomicFile::Begin(path, ExistingTarget::Replace);
    if (!begun)
        return OldArchiveKept(begun.failure(), path);
    std::optional<AtomicFile> out(std::move(begun.value()));
    std::optional<std::string> readsDifferently;
    const bool mayPad = request.mayPad && request.mayPad(body);
    for (std::size_t padding = 0; padding <= (mayPad ? kMostPadding : 0); ++padding) {
        const std::uint64_t newSize = kChunkHeaderSize + body.size() + padding;
        // Readers that take the low 16 bits of a chunk's size must still find its end.
        if (padding > 0 && kChunkHeaderSize + body.size() <= 0xFFFF && newSize > 0xFFFF)
            break;
        const std::int64_t delta = static_cast<std::int64_t>(body.size() + padding) -
                                   static_cast<std::int64_t>(oldBody->size());
        if (static_cast<std::int64_t>(old.size()) + delta >
            static_cast<std::int64_t>(kLargestArchive))
            return Refusal("the new archive would be larger than its 32-bit offsets can reach");
        // A map that its own parse reads differently is not worth writing.
        std::vector<LaidOutChunk> moved = layout.chunks;
        for (LaidOutChunk& c : moved)
            c.offset = MovedOffset(c.offset, chunk.offset, delta);
        if (!MapParsesAsBefore(MovedMap(checked, chunk.offset, delta), layout,
                               moved[layout.map].offset, moved)) {
            readsDifferently = "the resource map would list its chunks differently";
            continue;
        }
        std::vector<std::uint8_t> padded = body;
        padded.resize(body.size() + padding, 0);
        const std::vector<Piece> pieces =
            PlanRewrite(checked, *x, header.value(), std::move(padded), delta);
        if (!out) {
            auto again = AtomicFile::Begin(path, ExistingTarget::Replace);
            if (!again)
                return OldArchiveKept(again.failure(), path);
            out.emplace(std::move(again.value()));
        }
        if (auto written = WriteVerifiedPieces(old, pieces, *out); !written) {
            // A program that does not take the lock and patched the archive during the copy is
            // what most often makes the new file differ from what was planned.
            if (written.error() == ArchiveError::RewriteCheckFailed &&
                !StillTheSameFile(path, old.stamp()))
                return ChangedMeanwhile();
            return OldArchiveKept(written.failure(), path);
        }
        readsDifferently = ReadsDifferently(out->newFile(), checked, chunk.offset, delta);
        if (!readsDifferently)
            break;
        out.reset(); // a new file for the next length
    }
    if (readsDifferently)
        return Refusal("moving its chunks would make the archive read differently (" +
                       *readsDifferently + ")");
    return ReplaceArchive(path, held, *out, request.backup);
}

} // namespace

Status RewriteChunk(const std::string& path, const ChunkCatalog& shown,
                    const RewriteRequest& request) {
    auto held = LockForRewrite(path);
    if (!held)
        return held.failure();
    auto checked = CheckLayout(*held->file, shown);
    if (!checked)
        return checked.failure();
    return RewriteChecked(path, held.value(), checked.value(), request);
}

Result<ChunkCatalog> AddResourceMap(const std::string& path, bool backup) {
    auto held = LockForRewrite(path);
    if (!held)
        return held.failure();
    ArchiveFile& old = *held->file;
    ChunkCatalog scanned;
    switch (ScanArchive(old, scanned)) {
    case ScanOutcome::Scanned:
        return Refusal("it already has a resource map");
    case ScanOutcome::NotAnArchive:
        return Refusal("it is not an archive: it does not begin with \"IFF FILE\"");
    case ScanOutcome::NoResourceMap:
        break;
    }
    const ChunkWalk walk = WalkArchive(old);
    if (!walk.tiles)
        return Refusal("its chunks do not run back to back to the end of the file: " + walk.stop);
    ChunkCatalog expected;
    CatalogFromWalk(walk, old, expected);
    std::string why;
    auto map = BuildResourceMap(walk, &why);
    if (!map)
        return Refusal(why);
    const std::uint64_t mapOffset = old.size();
    if (mapOffset + map->size() > kLargestArchive)
        return Refusal(
            "the archive with its map would be larger than its 32-bit offsets can reach");

    std::vector<std::uint8_t> offsetField(4);
    StoreBe32(offsetField.data(), static_cast<std::uint32_t>(mapOffset));
    std::vector<Piece> pieces;
    AddCopy(pieces, 0, kMapOffsetField);
    AddBytes(pieces, std::move(offsetField));
    AddCopy(pieces, kFileHeaderSize, old.size() - kFileHeaderSize);
    AddBytes(pieces, std::move(map.value()));

    auto begun = AtomicFile::Begin(path, ExistingTarget::Replace);
    if (!begun)
        return OldArchiveKept(begun.failure(), path);
    AtomicFile& out = begun.value();
    if (auto written = WriteVerifiedPieces(old, pieces, out); !written) {
        if (written.error() == ArchiveError::RewriteCheckFailed &&
            !StillTheSameFile(path, old.stamp()))
            return ChangedMeanwhile();
        return OldArchiveKept(written.failure(), path);
    }
    // The map must give exactly what the walk gave, or it is not written.
    auto written = ArchiveFile::Open(out.newFile());
    if (!written)
        return Failure{ArchiveError::RewriteCheckFailed, written.failure().reason};
    ChunkCatalog read;
    if (ScanArchive(written.value(), read) != ScanOutcome::Scanned ||
        !SameCatalog(read, expected, written.value()))
        return Refusal("a resource map listing its chunks would not read back as those chunks "
                       "(a name holds the code of a type, or the map is too large for its search)");
    if (Status replaced = ReplaceArchive(path, held.value(), out, backup); !replaced)
        return replaced.failure();
    return read;
}

std::uint64_t LargestChunkData(const ChunkCode& code) {
    for (const KnownChunkType& known : kKnownChunkTypes) {
        if (known.hasTable && known.code == code)
            return 0xFFFF - kChunkHeaderSize;
    }
    return kLargestRewrittenBody;
}

namespace {

// The archive is still the file `chunk` was found in, and the chunk still there.
std::optional<Failure> NotAsRead(const ArchiveFile& file, const ChunkWalk& walk,
                                 const ChunkAsRead& chunk) {
    if (file.stamp() != chunk.stamp)
        return Failure{ArchiveError::ArchiveChanged,
                       "another program changed it after its chunks were read"};
    const WalkedChunk* found = walk.chunkAt(chunk.offset);
    if (found == nullptr || !(found->code == chunk.code) || found->id != chunk.id)
        return Failure{ArchiveError::ArchiveChanged,
                       "the " + PrintableCode(chunk.code) + " chunk " + Decimal(chunk.id) +
                           " no longer begins at offset " + Decimal(chunk.offset)};
    return std::nullopt;
}

} // namespace

Status ExportChunkData(const std::string& archivePath, const ChunkAsRead& chunk,
                       const std::string& destination, ExistingTarget existing) {
    auto archive = ArchiveFile::Open(archivePath);
    if (!archive)
        return archive.failure();
    const ChunkWalk walk = WalkArchive(archive.value());
    if (auto changed = NotAsRead(archive.value(), walk, chunk))
        return *changed;
    if (SameFile(archivePath, destination))
        return Failure{ArchiveError::TargetExists, "it is the archive whose chunk is exported"};
    auto out = AtomicFile::Begin(destination, OutputFile(existing));
    if (!out)
        return out.failure();
    const WalkedChunk* found = walk.chunkAt(chunk.offset);
    if (Status written = WriteVerifiedPieces(
            archive.value(),
            {{chunk.offset + kChunkHeaderSize, found->size - kChunkHeaderSize, {}}}, out.value());
        !written)
        return written;
    // A patch made during the copy would give bytes of neither version.
    if (!StillTheSameFile(archivePath, chunk.stamp))
        return ChangedMeanwhile();
    return out->commit();
}

Status ImportChunkData(const std::string& archivePath, const ChunkAsRead& chunk,
                       std::vector<std::uint8_t> data, bool backup) {
    // The chunk is looked for in the archive as the lock holds it, which is the one rewritten: no
    // other writer can change the file between this check and the rename.
    auto held = LockForRewrite(archivePath);
    if (!held)
        return held.failure();
    ArchiveFile& old = *held->file;
    ChunkCatalog scanned;
    if (ScanArchive(old, scanned) != ScanOutcome::Scanned)
        return Refusal("it has no resource map that the rewrite could keep");
    const ChunkWalk walk = WalkArchive(old);
    if (auto changed = NotAsRead(old, walk, chunk))
        return *changed;
    const std::uint64_t largest = LargestChunkData(chunk.code);
    if (data.size() > largest)
        return Refusal("the new data of the " + PrintableCode(chunk.code) + " chunk holds " +
                       Decimal(data.size()) + " bytes, more than the " + Decimal(largest) +
                       " its readers take");
    auto checked = ReadLayout(old, walk);
    if (!checked)
        return checked.failure();
    checked->catalog = std::move(scanned);
    RewriteRequest request;
    request.chunkOffset = chunk.offset;
    request.code = chunk.code;
    request.backup = backup;
    request.edit = [data = std::move(data)](
                       std::span<const std::uint8_t>) -> Result<std::vector<std::uint8_t>> {
        return data;
    };
    return RewriteChecked(archivePath, held.value(), checked.value(), request);
}

} // namespace tessilor
