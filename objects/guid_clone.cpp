#include "objects/guid_clone.h"

#include "iff/chunk_walk.h"

#include "iff/archive_backup.h"
#include "iff/archive_transaction.h"
#include "iff/file_path.h"
#include "objects/object_definition.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <system_error>

namespace tessilor {

namespace {

// The GUID's first half lies at data offset 28, the second right after it.
constexpr std::uint64_t kGuidLength = 4;
// The copy is written in pieces of this size, so memory does not grow with the archive.

Guid GuidOf(const std::uint8_t bytes[4]) {
    return ByteCursor({bytes, 4}, ByteOrder::Big).u32(0).value_or(0);
}

std::optional<Guid> ReadGuidAt(ArchiveFile& file, std::uint32_t chunkOffset) {
    std::uint8_t bytes[kGuidLength];
    if (!file.read(std::uint64_t{chunkOffset} + kObjectGuid, kGuidLength, bytes))
        return std::nullopt;
    return GuidOf(bytes);
}

// The object's record must be an OBJD chunk whose size holds the GUID, inside the file, as the
// writer of single fields checks before it patches one.
Result<Guid> CheckedGuid(ArchiveFile& file, const ChunkEntry& object) {
    const std::string named = "object \"" + object.objectName + "\"";
    std::uint8_t code[4];
    if (!file.read(object.offset, 4, code) ||
        ChunkCode(code[0], code[1], code[2], code[3]) != ChunkCode("OBJD"))
        return Failure{ArchiveError::NotAnObjectRecord, named};
    const auto chunkSize = file.u32be(std::uint64_t{object.offset} + 4);
    if (!chunkSize || *chunkSize < kObjectGuid + kGuidLength)
        return Failure{ArchiveError::RecordTooShort, named};
    const auto guid = ReadGuidAt(file, object.offset);
    if (!guid)
        return Failure{ArchiveError::RecordTooShort, named};
    return *guid;
}

std::string FolderOf(const std::string& path) {
    const std::filesystem::path parent = PathFromUtf8(path).parent_path();
    return parent.empty() ? std::string(".") : Utf8FromPath(parent);
}

// The copy as runs of the source and the new GUIDs. GUIDs whose records overlap (a hostile map)
// are one run of new bytes, the later record's bytes over the earlier's.
std::vector<ArchivePiece> CopyPieces(std::uint64_t size,
                                     const std::map<std::uint64_t, Guid>& patches) {
    std::vector<ArchivePiece> pieces;
    std::uint64_t copied = 0;
    for (auto patch = patches.begin(); patch != patches.end();) {
        const std::uint64_t start = patch->first;
        std::vector<std::uint8_t> bytes;
        for (; patch != patches.end() && patch->first <= start + bytes.size(); ++patch) {
            bytes.resize(std::max<std::size_t>(bytes.size(), patch->first - start + kGuidLength));
            for (std::uint64_t k = 0; k < kGuidLength; ++k)
                bytes[patch->first - start + k] =
                    static_cast<std::uint8_t>(patch->second >> (8 * (kGuidLength - 1 - k)));
        }
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), size - start)));
        if (start > copied)
            pieces.push_back({copied, start - copied, {}});
        copied = start + bytes.size();
        pieces.push_back({0, 0, std::move(bytes)});
    }
    if (size > copied)
        pieces.push_back({copied, size - copied, {}});
    return pieces;
}

} // namespace

std::string GuidHex(Guid guid) {
    const auto byte = [&](int k) { return static_cast<std::uint8_t>(guid >> (24 - 8 * k)); };
    return GuidText(byte(0), byte(1)) + GuidText(byte(2), byte(3));
}

std::array<std::string, 2> GuidHalves(Guid guid) {
    const std::string hex = GuidHex(guid);
    return {hex.substr(0, 4), hex.substr(4, 4)};
}

HeldGuids ReadHeldGuids(const std::vector<std::string>& paths) {
    FoundArchives found = FindArchives(paths);
    HeldGuids held;
    held.unreadable = std::move(found.unreadable);
    ChunkCatalog catalog;
    for (const std::string& path : found.archives) {
        auto opened = ArchiveFile::Open(path);
        if (!opened) {
            held.unreadable.push_back({path, DescribeFailure(opened.failure(), path)});
            continue;
        }
        const ScanOutcome outcome = ScanArchive(opened.value(), catalog);
        if (outcome != ScanOutcome::Scanned) {
            held.unreadable.push_back({path, DescribeUnscanned(opened.value(), outcome).text});
            continue;
        }
        for (const ChunkEntry& object : catalog.objd.entries) {
            if (const auto guid = ReadGuidAt(opened.value(), object.offset))
                held.guids.insert(*guid);
        }
    }
    return held;
}

RandomSource SystemRandomSource() {
    auto device = std::make_shared<std::random_device>();
    return [device] {
        static_assert(sizeof(std::random_device::result_type) >= sizeof(std::uint32_t));
        return static_cast<std::uint32_t>((*device)());
    };
}

std::optional<Guid> DrawFreshGuid(const RandomSource& random, std::unordered_set<Guid>& taken) {
    for (int draw = 0; draw < kGuidDraws; ++draw) {
        const Guid guid = random();
        if (guid != 0 && taken.insert(guid).second)
            return guid;
    }
    return std::nullopt;
}

std::optional<Guid> FreshGuidFor(const std::vector<std::string>& paths,
                                 const RandomSource& random) {
    HeldGuids held = ReadHeldGuids(paths);
    return DrawFreshGuid(random ? random : SystemRandomSource(), held.guids);
}

Result<CloneReport> CloneWithFreshGuids(const CloneRequest& request) {
    auto opened = ArchiveFile::Open(request.source);
    if (!opened)
        return opened.failure();
    ArchiveFile& file = opened.value();
    if (SameFile(request.source, request.destination))
        return Failure{ArchiveError::TargetExists, "it is the archive being copied"};

    CloneReport report;
    ChunkCatalog catalog;
    report.outcome = ScanArchive(file, catalog);
    if (report.outcome != ScanOutcome::Scanned)
        return report;

    // Every record is checked before a GUID is drawn or a byte written.
    std::vector<Guid> oldGuids;
    for (const ChunkEntry& object : catalog.objd.entries) {
        auto guid = CheckedGuid(file, object);
        if (!guid)
            return guid.failure();
        oldGuids.push_back(guid.value());
    }

    HeldGuids held = ReadHeldGuids(request.uniqueIn.empty()
                                       ? std::vector<std::string>{FolderOf(request.destination)}
                                       : request.uniqueIn);
    report.unreadable = std::move(held.unreadable);
    std::unordered_set<Guid>& taken = held.guids;
    // The original may lie outside the folders searched; its objects keep their GUIDs there.
    taken.insert(oldGuids.begin(), oldGuids.end());

    const RandomSource random = request.random ? request.random : SystemRandomSource();
    // Two map entries naming one chunk are one record, which gets one GUID.
    std::map<std::uint64_t, Guid> patches; // by the file offset of the GUID
    for (int i = 0; i < catalog.objd.count; ++i) {
        const ChunkEntry& object = *catalog.objd.entry(i);
        const std::uint64_t at = std::uint64_t{object.offset} + kObjectGuid;
        auto placed = patches.find(at);
        if (placed == patches.end()) {
            const auto fresh = DrawFreshGuid(random, taken);
            if (!fresh)
                return ArchiveError::NoFreshGuid;
            placed = patches.emplace(at, *fresh).first;
        }
        report.objects.push_back(
            {i, object.objectName, oldGuids[static_cast<std::size_t>(i)], placed->second});
    }

    // A copy made anew: the source's permission bits, less the umask.
    NewFileOptions options = OutputFile(request.existing);
    options.model = request.source;
    options.looks = TakenLooks::PermissionsLessUmask;
    auto copy = AtomicFile::Begin(request.destination, options);
    if (!copy)
        return copy.failure();
    if (Status written = CommitCopy(file, request.source, CopyPieces(file.size(), patches),
                                    copy.value(), "it changed while it was copied");
        !written)
        return written.failure();
    return report;
}

namespace {

// The write's failure as one value: a write that failed part way names the halves it wrote.
Failure WriteFailureOf(const ObjectWriteReport& report) {
    Failure failure = *report.failure;
    if (failure.error != ArchiveError::WriteFailed)
        return failure;
    if (report.written.empty()) {
        failure.reason += "; nothing was written";
    } else {
        failure.reason += "; written before the failure:";
        for (const WordWrite& word : report.written)
            failure.reason += " " + std::string(word.field);
    }
    if (report.failedWord && report.partly)
        failure.reason +=
            "; " + std::string(report.failedWord->field) + " may hold part of its new value";
    return failure;
}

} // namespace

Result<NewGuidReport> GiveNewGuid(const NewGuidRequest& request) {
    auto opened = ArchiveFile::Open(request.archive);
    if (!opened)
        return opened.failure();
    ArchiveFile& file = opened.value();
    NewGuidReport report;
    ChunkCatalog catalog;
    report.outcome = ScanArchive(file, catalog);
    if (report.outcome != ScanOutcome::Scanned)
        return report;
    const ChunkEntry* object = catalog.objd.entry(request.objectIndex);
    if (object == nullptr)
        return ArchiveError::IndexOutsideTable;
    if (request.asRead &&
        (file.size() != request.asRead->fileSize || file.modified() != request.asRead->modified))
        return Failure{ArchiveError::ArchiveChanged, "it is not the archive that was listed"};

    // The writer checks the archive against this stamp; taken after the scan's open, it must
    // match that open's, or the catalog may not describe the file being written.
    const auto stamp = StampObjectArchive(request.archive, catalog, request.objectIndex);
    if (!stamp)
        return stamp.failure();
    if (stamp->file != file.stamp())
        return Failure{ArchiveError::ArchiveChanged, "it changed while it was read"};
    const auto oldGuid = CheckedGuid(file, *object);
    if (!oldGuid)
        return oldGuid.failure();
    report.objectIndex = request.objectIndex;
    report.objectName = object->objectName;
    report.oldGuid = oldGuid.value();

    HeldGuids held =
        ReadHeldGuids(request.uniqueIn.empty() ? std::vector<std::string>{FolderOf(request.archive)}
                                               : request.uniqueIn);
    report.unreadable = std::move(held.unreadable);
    // The archive's own objects, this one included, whether or not the folders hold the archive:
    // two objects of one archive with one GUID are separated too.
    for (const ChunkEntry& other : catalog.objd.entries) {
        if (const auto guid = ReadGuidAt(file, other.offset))
            held.guids.insert(*guid);
    }
    const auto fresh =
        DrawFreshGuid(request.random ? request.random : SystemRandomSource(), held.guids);
    if (!fresh)
        return ArchiveError::NoFreshGuid;
    report.newGuid = *fresh;

    // The two halves as the Guids group reads and writes them; both are checked against the GUID
    // read, and a half that keeps its value is not written.
    ObjectDefinition read;
    ObjectDefinition wanted;
    const auto oldHalves = GuidHalves(report.oldGuid);
    const auto newHalves = GuidHalves(report.newGuid);
    std::vector<WordWrite> words;
    for (std::size_t half = 0; half < 2; ++half) {
        read.guidText[half] = oldHalves[half];
        wanted.guidWord[half] = ParseGuidBox(newHalves[half]);
        words.push_back(*NamedWord(half == 0 ? "guid0" : "guid1", read, wanted));
    }
    const auto backUp = [&] {
        const Status made = MakeBackup(request.archive);
        report.backedUp = made.ok();
        return made;
    };
    const ObjectWriteReport patched =
        WriteObjectDefinition(request.archive, catalog, request.objectIndex, stamp.value(), words,
                              request.backUp ? std::function<Status()>(backUp) : nullptr);
    if (!patched.ok())
        return WriteFailureOf(patched);

    // The patch changed the modification time; the caller keeps the new one.
    if (auto after = ArchiveFile::Open(request.archive))
        report.written = {after->size(), after->modified()};
    return report;
}

} // namespace tessilor
