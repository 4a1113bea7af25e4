/*
 * Rewrites one archive in place of the old: replacing one chunk's body (RewriteChunk,
 * ImportChunkData), appending a resource map, and putting the backup back, plus exporting a
 * chunk's data without a lock. Each writer begins an ArchiveTransaction, which takes the writers'
 * lock, then checks the archive as the lock holds it, writes a new file through writeNewArchive,
 * reads that file back and compares it with what was planned, and only then calls commit to give
 * it the archive's name. RewriteChecked is the core shared by the chunk rewrites: it tries one
 * padding length after another until the new archive's map scans to the same entries as before.
 * NotAsRead ties an export or import to the chunk the user saw, through the file's stamp and a
 * fresh walk.
 */
#include "iff/archive_rewrite.h"

#include "iff/archive_transaction.h"
#include "iff/chunk_walk.h"
#include "iff/file_path.h"
#include "iff/new_file_system.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace tessilor {

namespace {

// The new archive, which holds what was planned, scans to the same entries per table with the
// moved offsets (its layout was checked as its bytes passed). When it does not, the moved offsets
// made the map's walk read some byte as another thing (a pad, an end mark): the reason says which
// table.
std::optional<std::string> ReadsDifferently(const std::string& newFile,
                                            const CheckedArchive& before, std::uint64_t changed,
                                            std::int64_t delta) {
    // Any string returned here counts as a mismatch: the caller then tries the next padding
    // length, so even a failed open only moves the search on.
    auto opened = ArchiveFile::Open(newFile);
    if (!opened)
        return opened.failure().reason;
    ArchiveFile& written = opened.value();
    ChunkCatalog after;
    // Any outcome but Scanned, such as a lost map, means the moved offsets broke the map.
    if (ScanArchive(written, after) != ScanOutcome::Scanned)
        return "it would no longer scan";
    for (const KnownChunkType& known : kKnownChunkTypes) {
        const ChunkTable* a = before.catalog.table(known.type);
        const ChunkTable* b = after.table(known.type);
        // Only the types the old catalog lists are compared; a type that only the new scan finds
        // is not looked at.
        if (a == nullptr)
            continue;
        // Entries are compared index by index, so a table that keeps its count but lists its
        // entries in another order also reads differently.
        bool same = a->listed == b->listed && a->count == b->count;
        for (int i = 0; same && i < a->count; ++i) {
            const ChunkEntry& x = *a->entry(i);
            const ChunkEntry& y = *b->entry(i);
            // An offset that names no chunk was not changed; one that does moves with it.
            const std::uint64_t expected =
                before.layout.chunkAt(x.offset) ? MovedOffset(x.offset, changed, delta) : x.offset;
            // Ids and names must match exactly; the offset is the only thing allowed to move.
            same = y.offset == expected && x.id == y.id && x.name == y.name;
        }
        if (!same)
            return "the resource map would list its \"" + PrintableCode(known.code) +
                   "\" chunks differently";
    }
    return std::nullopt;
}

// The rewrite of the archive the transaction holds, checked as `checked`.
Status RewriteChecked(ArchiveTransaction& transaction, const CheckedArchive& checked,
                      const RewriteRequest& request) {
    ArchiveFile& old = transaction.archive();
    const ArchiveLayout& layout = checked.layout;
    // An offset that names none of the layout's chunks is refused before any byte is read.
    const auto x = layout.chunkAt(request.chunkOffset);
    if (!x)
        return Refusal("the chunk to be changed is not one of the archive's chunks");
    if (*x == layout.map)
        return Refusal("the resource map itself cannot be changed this way");
    const LaidOutChunk& chunk = layout.chunks[*x];
    if (request.code && !(chunk.code == *request.code))
        return Refusal("the chunk to be changed is not a \"" + PrintableCode(*request.code) +
                       "\" chunk");
    // chunk.size counts the header, so the limit applies to the body: with the 76-byte header, a
    // 100-byte chunk has a 24-byte body. The check comes before both buffers are allocated.
    if (chunk.size - kChunkHeaderSize > kLargestRewrittenBody)
        return Refusal("the chunk to be changed holds more than " +
                       std::to_string(kLargestRewrittenBody) + " bytes");
    std::vector<std::uint8_t> header(kChunkHeaderSize);
    std::vector<std::uint8_t> oldBody(chunk.size - kChunkHeaderSize);
    if (!old.read(chunk.offset, header.size(), header.data()) ||
        !old.read(chunk.offset + kChunkHeaderSize, oldBody.size(), oldBody.data()))
        return Failure{ArchiveError::CannotOpen, "the file could not be read to its end"};
    // The edit sees the old body; its own failure ends the rewrite with nothing written.
    auto edited = request.edit(oldBody);
    if (!edited)
        return edited.failure();
    const std::vector<std::uint8_t> body = std::move(edited.value());

    // Asked once, of the unpadded body; an unset mayPad counts as false.
    const bool mayPad = request.mayPad && request.mayPad(body);
    std::optional<std::string> readsDifferently;
    // Each pass asks ChoosePadding for a plan starting at length `from`: a failure ends the
    // rewrite, an empty answer means no length is left, and a plan is written out as a whole new
    // file.
    for (std::size_t from = 0;;) {
        auto chosen = ChoosePadding(checked, *x, body.size(), mayPad, from);
        if (!chosen)
            return chosen.failure();
        // When the lengths run out, the reason from the last attempt is kept; the generic reason
        // is used only if none was tried.
        if (!chosen.value()) {
            if (!readsDifferently)
                readsDifferently = "the resource map would list its chunks differently";
            break;
        }
        PaddedBody padded = std::move(*chosen.value());
        const std::size_t padding = padded.padding;
        const std::int64_t delta = padded.delta;
        std::vector<std::uint8_t> paddedBody = body;
        // The padding is zero bytes appended after the new body.
        paddedBody.resize(body.size() + padding, 0);
        const ArchiveLayout planned = std::move(padded.layout);
        // Watches the bytes as they are written and compares them with the planned layout, so a
        // layout mismatch is found without reopening the file.
        PassingLayoutCheck laidOut(planned);
        auto written = transaction.writeNewArchive(
            PlanRewrite(checked, *x, header, std::move(paddedBody), std::move(padded)), nullptr,
            [&laidOut](std::span<const std::uint8_t> bytes) { laidOut.take(bytes); });
        if (!written)
            return written.failure();
        // The cheaper layout check comes first; the file is only reopened and rescanned when the
        // layout passed.
        readsDifferently = laidOut.mismatch();
        if (!readsDifferently)
            readsDifferently = ReadsDifferently(written->newFile(), checked, chunk.offset, delta);
        if (!readsDifferently) {
            // Reached only when both checks passed; the stamp that commit returns is not needed
            // here.
            if (auto committed = transaction.commit(written.value(), request.backup); !committed)
                return committed.failure();
            return Success();
        }
        // The next search starts past the length just tried: after a padding of 2, ChoosePadding
        // looks from 3.
        from = padding + 1; // a new file for the next length
    }
    return Refusal("moving its chunks would make the archive read differently (" +
                   *readsDifferently + ")");
}

// The archive is still the file `chunk` was found in, and the chunk still there.
std::optional<Failure> NotAsRead(const ArchiveFile& file, const ChunkWalk& walk,
                                 const ChunkAsRead& chunk) {
    // A stamp that differs in any way means the walk below may describe another file than the one
    // the user saw.
    if (file.stamp() != chunk.stamp)
        return Failure{ArchiveError::ArchiveChanged,
                       "another program changed it after its chunks were read"};
    // The chunk must still begin at the same offset with the same code and id; a chunk that moved
    // within an unchanged stamp is refused as well.
    const WalkedChunk* found = walk.chunkAt(chunk.offset);
    if (found == nullptr || !(found->code == chunk.code) || found->id != chunk.id)
        return Failure{ArchiveError::ArchiveChanged,
                       "the " + PrintableCode(chunk.code) + " chunk " + std::to_string(chunk.id) +
                           " no longer begins at offset " + std::to_string(chunk.offset)};
    return std::nullopt;
}

} // namespace

Status RewriteChunk(const std::string& path, const ChunkCatalog& shown,
                    const RewriteRequest& request) {
    auto transaction = ArchiveTransaction::Begin(path, ArchiveTransaction::Kind::Rewrite);
    if (!transaction)
        return transaction.failure();
    // CheckArchive compares the locked archive with the catalog the caller showed, so a rewrite
    // never acts on a catalog read from an older file.
    auto checked = CheckArchive(transaction->archive(), shown);
    if (!checked)
        return checked.failure();
    return RewriteChecked(transaction.value(), checked.value(), request);
}

Result<ChunkCatalog> AddResourceMap(const std::string& path, bool backup) {
    auto transaction = ArchiveTransaction::Begin(path, ArchiveTransaction::Kind::Rewrite);
    if (!transaction)
        return transaction.failure();
    ArchiveFile& old = transaction->archive();
    ChunkCatalog scanned;
    // Only NoResourceMap goes on; an archive that already has a map or is none is refused.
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
    // The catalog the walk gives is the standard the new archive's scan must meet before it is
    // committed.
    CatalogFromWalk(walk, old, expected);
    std::string why;
    auto map = BuildResourceMap(walk, &why);
    if (!map)
        return Refusal(why);
    if (old.size() + map->size() > kLargestArchive)
        return Refusal(
            "the archive with its map would be larger than its 32-bit offsets can reach");

    // The old size is where the map goes, since it is appended after the last chunk.
    auto written = transaction->writeNewArchive(PlanAddedMap(old.size(), std::move(map.value())));
    if (!written)
        return written.failure();
    // The map must give exactly what the walk gave, or it is not written.
    auto newArchive = ArchiveFile::Open(written->newFile());
    if (!newArchive)
        return Failure{ArchiveError::RewriteCheckFailed, newArchive.failure().reason};
    ChunkCatalog read;
    // The scan must succeed and give the walk's catalog exactly; otherwise the new file never
    // takes the archive's name.
    if (ScanArchive(newArchive.value(), read) != ScanOutcome::Scanned ||
        !SameCatalog(read, expected, newArchive.value()))
        return Refusal("a resource map listing its chunks would not read back as those chunks "
                       "(a name holds the code of a type, or the map is too large for its search)");
    if (auto committed = transaction->commit(written.value(), backup); !committed)
        return committed.failure();
    // The catalog returned is the one scanned from the new file, not the one built from the walk.
    return read;
}

std::uint64_t LargestChunkData(const ChunkCode& code) {
    for (const KnownChunkType& known : kKnownChunkTypes) {
        // Table types keep their chunk size within 16 bits: with the 76-byte header, at most
        // 65,459 bytes of data.
        if (known.hasTable && known.code == code)
            return 0xFFFF - kChunkHeaderSize;
    }
    return kLargestRewrittenBody;
}

Status ExportChunkData(const std::string& archivePath, const ChunkAsRead& chunk,
                       const std::string& destination, ExistingTarget existing) {
    // An export only reads the archive, so it takes no lock; NotAsRead and CommitCopy's stamp
    // check stand in for it.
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
    // Not null here: NotAsRead has already found a chunk at this offset in the same walk.
    const WalkedChunk* found = walk.chunkAt(chunk.offset);
    // One piece, the bytes after the header; CommitCopy checks the archive's stamp after the copy
    // and commits the destination only if it is unchanged.
    return CommitCopy(archive.value(), archivePath,
                      {{chunk.offset + kChunkHeaderSize, found->size - kChunkHeaderSize, {}}},
                      out.value(), "another program changed it meanwhile");
}

Status ImportChunkData(const std::string& archivePath, const ChunkAsRead& chunk,
                       std::vector<std::uint8_t> data, bool backup) {
    // The chunk is looked for in the archive as the lock holds it, which is the one rewritten: no
    // other writer can change the file between this check and the rename.
    auto transaction = ArchiveTransaction::Begin(archivePath, ArchiveTransaction::Kind::Rewrite);
    if (!transaction)
        return transaction.failure();
    ArchiveFile& old = transaction->archive();
    ChunkCatalog scanned;
    // The rewrite keeps the existing map, so an archive without one is refused.
    if (ScanArchive(old, scanned) != ScanOutcome::Scanned)
        return Refusal("it has no resource map that the rewrite could keep");
    const ChunkWalk walk = WalkArchive(old);
    if (auto changed = NotAsRead(old, walk, chunk))
        return *changed;
    const std::uint64_t largest = LargestChunkData(chunk.code);
    if (data.size() > largest)
        return Refusal("the new data of the " + PrintableCode(chunk.code) + " chunk holds " +
                       std::to_string(data.size()) + " bytes, more than the " +
                       std::to_string(largest) + " its readers take");
    // The layout comes from the walk, but its catalog is replaced with the scanned one, which
    // ReadsDifferently compares the new archive against.
    auto checked = CheckLayoutOfWalk(old, walk);
    if (!checked)
        return checked.failure();
    checked->catalog = std::move(scanned);
    RewriteRequest request;
    request.chunkOffset = chunk.offset;
    request.code = chunk.code;
    request.backup = backup;
    // The new data is moved into the edit, which ignores the old body and gives a copy of that
    // data on each call.
    request.edit = [data = std::move(data)](
                       std::span<const std::uint8_t>) -> Result<std::vector<std::uint8_t>> {
        return data;
    };
    // mayPad is left unset, so imported data never gains padding.
    return RewriteChecked(transaction.value(), checked.value(), request);
}

Status RevertToBackup(const std::string& archivePath) {
    auto transaction =
        ArchiveTransaction::Begin(archivePath, ArchiveTransaction::Kind::Rewrite, "a revert");
    if (!transaction)
        return transaction.failure();
    const std::string backupPath = BackupPath(archivePath);
    auto opened = ArchiveFile::Open(backupPath);
    if (!opened)
        return Failure{ArchiveError::CannotOpen, backupPath + ": " + opened.failure().reason};
    // Held in an optional so that the backup can be closed before the last rename.
    std::optional<ArchiveFile> backup(std::move(opened.value()));
    ChunkCatalog catalog;
    if (ScanArchive(*backup, catalog) != ScanOutcome::Scanned)
        return Refusal(backupPath + " is not an archive Tessilor can read");

    // At every step each of the two versions lies in a file of its own name: the archive as it
    // is now first goes to a name of its own, which the last step renames over the backup.
    const std::string kept = BeforeRevertPath(archivePath);
    // The copy takes the archive's own looks (the model), and a link under its name is replaced,
    // never followed.
    NewFileOptions keptOptions;
    keptOptions.replaceLinkItself = true;
    keptOptions.model = archivePath;
    auto keptFile = AtomicFile::Begin(kept, keptOptions);
    if (!keptFile)
        return keptFile.failure();
    // The whole archive is copied to its own name before anything is replaced, so a later failure
    // loses neither version.
    if (Status copied = CommitCopy(transaction->archive(), archivePath,
                                   {{0, transaction->archive().size(), {}}}, keptFile.value(),
                                   "another program changed it meanwhile");
        !copied)
        return copied;

    // The backup's bytes under the archive's name, with the archive's looks.
    std::optional<Failure> failed;
    // The backup's bytes are the source; commit gets false because the archive as it was already
    // has its copy under `kept`.
    if (auto restored = transaction->writeNewArchive({{0, backup->size(), {}}}, &*backup);
        !restored)
        failed = restored.failure();
    else if (auto committed = transaction->commit(restored.value(), false); !committed)
        failed = committed.failure();
    // Windows renames no open file: the backup is closed before the archive as it was takes its
    // name.
    backup.reset();
    if (failed) {
        // The archive is as it was: its copy goes.
        std::error_code ignored;
        // A failure to remove the extra copy is ignored: the archive itself is intact.
        std::filesystem::remove(PathFromUtf8(kept), ignored);
        Failure failure = *failed;
        // The reason gains a note that the archive is unchanged, joined with "; " when a reason is
        // already there.
        failure.reason +=
            (failure.reason.empty() ? "" : "; ") + archivePath + " was left as it was";
        return failure;
    }

    // The archive as it was becomes the backup.
    if (Status moved = new_file::MoveOver(kept, backupPath, ExistingTarget::Replace); !moved)
        return Failure{ArchiveError::BackupFailed,
                       "the backup is back in place, and the archive as it was is in " + kept +
                           " (" + moved.failure().reason + ")"};
    // Both versions now have their names: the backup's bytes under the archive's name, and the
    // archive as it was under the backup's name.
    return Success();
}

} // namespace tessilor
