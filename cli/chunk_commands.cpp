// chunks, add-map, export-chunk and import-chunk: every chunk of an archive as the walk from
// offset 64 finds it, whether or not a resource map lists it; a map for an archive without one;
// a chunk's data out to a file and back in.

#include "cli/cli_support.h"
#include "iff/archive_rewrite.h"
#include "iff/atomic_file.h"
#include "iff/chunk_walk.h"
#include "iff/file_path.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tessilor::cli {

namespace {

Json ChunkDocument(const WalkedChunk& chunk) {
    return Json::object()
        .set("offset", chunk.offset)
        .set("type", PrintableCode(chunk.code))
        .set("id", int{chunk.id})
        .set("flags", int{chunk.flags})
        .set("label", Text(chunk.label))
        .set("size", chunk.size)
        .set("listed", chunk.listed);
}

// OFFSET: a chunk's file offset in decimal, as `chunks` prints it. A number that no offset of an
// archive can be is still a number: the chunk it names is missing, which the walk says.
std::optional<std::uint64_t> ParseOffset(const std::string& text) {
    const bool plus = text.size() > 1 && text[0] == '+';
    const bool minus = text.size() > 1 && text[0] == '-';
    const std::string_view digits = std::string_view(text).substr(plus || minus ? 1 : 0);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        Fail(kUsageError, "The offset " + text +
                              " is not a number: it is where a chunk begins, in bytes, as "
                              "`tessilor-cli chunks` prints it.");
        return std::nullopt;
    }
    std::uint64_t offset = 0;
    const auto [stop, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), offset);
    if (minus || error != std::errc() || stop != digits.data() + digits.size())
        return ~std::uint64_t{0}; // past every archive: names no chunk
    return offset;
}

// The archive at `path` walked for the chunk at OFFSET, for the commands that take FILE OFFSET.
// Without a chunk, the command has already failed with `status`: a file that cannot be read, one
// that is no archive (its outcome printed, as for every command but scan and chunks), or an
// offset at which no chunk begins.
struct ChunkRequest {
    std::optional<WalkedChunk> chunk;
    int status = kDone;
    ScanOutcome outcome = ScanOutcome::Scanned;
    FileStamp stamp; // of the file walked

    ChunkAsRead asRead() const { return {chunk->offset, chunk->code, chunk->id, stamp}; }
};

ChunkRequest NoChunk(int status) {
    ChunkRequest request;
    request.status = status;
    return request;
}

ChunkRequest FindChunk(const std::string& path, const std::string& offsetText) {
    const auto offset = ParseOffset(offsetText);
    if (!offset)
        return NoChunk(kUsageError);
    auto file = ArchiveFile::Open(path);
    if (!file)
        return NoChunk(Fail(kFileError, DescribeFailure(file.failure(), path)));
    ChunkCatalog catalog;
    const ScanOutcome outcome = ScanArchive(file.value(), catalog);
    if (outcome == ScanOutcome::NotAnArchive) {
        Print(OutcomeDocument(outcome, path));
        return NoChunk(
            Fail(kNotScanned, path + " was not scanned: " + ScanOutcomeName(outcome) + "."));
    }
    const ChunkWalk walk = WalkArchive(file.value());
    const WalkedChunk* found = walk.chunkAt(*offset);
    if (found == nullptr)
        return NoChunk(
            Fail(kUsageError, "No chunk of " + path + " begins at offset " + offsetText +
                                  "; `tessilor-cli chunks` lists where each chunk begins."));
    return {*found, kDone, outcome, file->stamp()};
}

// IN read whole, as it reads, not as its size says: a file of the system's (/proc) gives its size
// as 0 and still holds bytes. A file larger than `largest` is refused by its size before a byte
// of it is read, and by what it gives when its size said less.
std::optional<std::vector<std::uint8_t>> ReadChunkData(const std::string& in,
                                                       const WalkedChunk& chunk, int& status) {
    const std::uint64_t largest = LargestChunkData(chunk.code);
    const auto tooLarge = [&](const std::string& holds) {
        status = Fail(kUsageError, in + " holds " + holds + " bytes, more than the " +
                                       std::to_string(largest) + " that the data of a " +
                                       PrintableCode(chunk.code) +
                                       " chunk may hold; nothing was written.");
        return std::nullopt;
    };
    auto data = ArchiveFile::Open(in);
    if (!data) {
        status = Fail(kFileError, DescribeFailure(data.failure(), in));
        return std::nullopt;
    }
    if (data->size() > largest)
        return tooLarge(std::to_string(data->size()));
    std::FILE* stream = OpenStream(PathFromUtf8(in), "rb");
    if (stream == nullptr) {
        status = Fail(kFileError, DescribeFailure({ArchiveError::CannotOpen, {}}, in));
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(data->size()));
    std::uint8_t block[1 << 16];
    std::size_t got = 0;
    while (bytes.size() <= largest && (got = std::fread(block, 1, sizeof block, stream)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) {
        status = Fail(kFileError, "Cannot read " + in + " to its end; nothing was written.");
        return std::nullopt;
    }
    if (bytes.size() > largest)
        return tooLarge("more than " + std::to_string(largest));
    return bytes;
}

Json BackupDocument(const std::string& path, bool backup) {
    return backup ? Json(BackupPath(path)) : Json();
}

} // namespace

int ChunksCommand(const Arguments& arguments) {
    const std::string& path = arguments.file;
    auto file = ArchiveFile::Open(path);
    if (!file)
        return Fail(kFileError, DescribeFailure(file.failure(), path));
    const ChunkWalk walk = WalkArchive(file.value());
    Json chunks = Json::array();
    for (const WalkedChunk& chunk : walk.chunks)
        chunks.push(ChunkDocument(chunk));
    Json problems = Json::array();
    for (const std::string& problem : walk.mapProblems)
        problems.push(problem);
    Print(Json::object()
              .set("chunks", std::move(chunks))
              .set("tiles", walk.tiles)
              .set("stop", walk.tiles ? Json() : Json(walk.stop))
              .set("mapOffset", walk.map ? Json(*walk.map) : Json())
              .set("mapProblems", std::move(problems)));
    return kDone;
}

int AddMapCommand(const Arguments& arguments) {
    const std::string& path = arguments.file;
    const bool backup = !arguments.noBackup;
    const Result<ChunkCatalog> added = AddResourceMap(path, backup);
    if (!added)
        return Fail(ExitStatusFor(added.error()), DescribeFailure(added.failure(), path));

    // What the map lists now, read back from the file: each type's chunks in the order in which
    // the types first occur, as the map's type records stand.
    const std::string written = "A resource map was written into " + path + ", but ";
    auto file = ArchiveFile::Open(path);
    if (!file)
        return Fail(kFileError,
                    written + "reading it back failed: " + DescribeFailure(file.failure(), path));
    const ChunkWalk walk = WalkArchive(file.value());
    if (!walk.map || !walk.mapProblems.empty())
        return Fail(kFileError, written + "it no longer reads back as written.");
    std::vector<std::pair<ChunkCode, int>> listed;
    for (const WalkedChunk& chunk : walk.chunks) {
        if (!chunk.listed)
            continue;
        const auto type = std::find_if(listed.begin(), listed.end(),
                                       [&](const auto& t) { return t.first == chunk.code; });
        if (type == listed.end())
            listed.emplace_back(chunk.code, 1);
        else
            ++type->second;
    }
    Json types = Json::array();
    for (const auto& [code, count] : listed)
        types.push(Json::object().set("type", PrintableCode(code)).set("count", count));
    Print(Json::object()
              .set("path", path)
              .set("mapOffset", *walk.map)
              .set("types", std::move(types))
              .set("objects", added->objd.count)
              .set("backup", BackupDocument(path, backup)));
    return kDone;
}

int ExportChunkCommand(const Arguments& arguments) {
    const std::string& path = arguments.file;
    const std::string& out = arguments.chunkData;
    const ChunkRequest request = FindChunk(path, arguments.offset);
    if (!request.chunk)
        return request.status;
    const WalkedChunk& chunk = *request.chunk;
    const Status exported =
        ExportChunkData(path, request.asRead(), out,
                        arguments.replace ? ExistingTarget::Replace : ExistingTarget::Refuse);
    if (!exported) {
        const Failure& failure = exported.failure();
        if (failure.error == ArchiveError::TargetExists)
            return Fail(kUsageError,
                        DescribeFailure(failure, out) +
                            (failure.reason.empty() ? " Pass --replace to replace it." : ""));
        const bool archiveFailed = failure.error == ArchiveError::CannotOpen ||
                                   failure.error == ArchiveError::ArchiveChanged;
        return Fail(ExitStatusFor(failure.error),
                    DescribeFailure(failure, archiveFailed ? path : out));
    }
    Print(Json::object()
              .set("path", out)
              .set("offset", chunk.offset)
              .set("type", PrintableCode(chunk.code))
              .set("id", int{chunk.id})
              .set("bytes", std::uint64_t{chunk.size - kChunkHeaderSize}));
    return kDone;
}

int ImportChunkCommand(const Arguments& arguments) {
    const std::string& path = arguments.file;
    const std::string& in = arguments.chunkData;
    const bool backup = !arguments.noBackup;
    const ChunkRequest request = FindChunk(path, arguments.offset);
    if (!request.chunk)
        return request.status;
    const WalkedChunk& chunk = *request.chunk;

    // The data is held in memory for the rewrite.
    int status = kDone;
    auto bytes = ReadChunkData(in, chunk, status);
    if (!bytes)
        return status;
    const std::uint64_t size = bytes->size();

    const Status imported = ImportChunkData(path, request.asRead(), std::move(*bytes), backup);
    if (!imported) {
        const bool mapless = request.outcome == ScanOutcome::NoResourceMap;
        return Fail(ExitStatusFor(imported.error()),
                    DescribeFailure(imported.failure(), path) +
                        (mapless ? " `tessilor-cli add-map` gives it one." : ""));
    }
    // The chunks before it keep their offsets: the chunk still begins where it did.
    Print(Json::object()
              .set("path", path)
              .set("offset", chunk.offset)
              .set("type", PrintableCode(chunk.code))
              .set("id", int{chunk.id})
              .set("bytes", size)
              .set("backup", BackupDocument(path, backup)));
    return kDone;
}

} // namespace tessilor::cli
