// clone and import-thumbnail: starting a new object from an existing archive, a copy whose
// objects hold fresh GUIDs, and a thumbnail of its own.

#include "cli/cli_support.h"
#include "iff/archive_rewrite.h"
#include "iff/atomic_file.h"
#include "iff/file_path.h"
#include "objects/guid_clone.h"
#include "viewers/picture_file.h"
#include "viewers/thumbnail_bodies.h"
#include "viewers/thumbnail_import.h"

#include <filesystem>
#include <iostream>

namespace tessilor::cli {

int CloneCommand(const Arguments& arguments) {
    CloneRequest request;
    request.source = arguments.file;
    request.destination = arguments.destination;
    request.uniqueIn = arguments.uniqueIn;
    if (arguments.replace)
        request.existing = ExistingTarget::Replace;

    Result<CloneReport> cloned = CloneWithFreshGuids(request);
    if (!cloned) {
        const Failure& failure = cloned.failure();
        if (failure.error == ArchiveError::TargetExists)
            return Fail(kUsageError,
                        DescribeFailure(failure, request.destination) +
                            (failure.reason.empty() ? " Pass --replace to replace it." : ""));
        const bool sourceFailed = failure.error == ArchiveError::CannotOpen ||
                                  failure.error == ArchiveError::NotAnObjectRecord ||
                                  failure.error == ArchiveError::RecordTooShort ||
                                  failure.error == ArchiveError::ArchiveChanged;
        return FailWith(failure, sourceFailed ? request.source : request.destination);
    }
    const CloneReport& report = cloned.value();
    if (report.outcome != ScanOutcome::Scanned) {
        Print(OutcomeDocument(report.outcome, request.source));
        return Fail(kNotScanned, request.source + " was not scanned: " +
                                     ScanOutcomeName(report.outcome) + "; nothing was written.");
    }
    // The GUIDs of an archive that could not be scanned were not avoided: say which.
    for (const UnusablePath& unread : report.unreadable)
        std::cerr << kErrorPrefix << "Not searched for GUIDs: " << unread.path << " ("
                  << unread.reason << ").\n";

    Json objects = Json::array();
    for (const ClonedObject& object : report.objects)
        objects.push(Json::object()
                         .set("index", object.index)
                         .set("objectName", Text(object.objectName))
                         .set("oldGuid", GuidHex(object.oldGuid))
                         .set("newGuid", GuidHex(object.newGuid)));
    Print(Json::object().set("path", request.destination).set("objects", std::move(objects)));
    return kDone;
}

} // namespace tessilor::cli

namespace tessilor::cli {

std::optional<std::vector<std::uint8_t>> ReadPictureFile(const std::string& path, int& status) {
    Result<std::vector<std::uint8_t>> bytes = ReadPictureBytes(path);
    if (bytes)
        return std::move(bytes.value());
    status = bytes.failure().error == ArchiveError::NotABitmap
                 ? Fail(kUsageError, "The picture " + path + " is larger than a bitmap of " +
                                         std::to_string(kLargestBitmap) +
                                         " pixels; tessilor-cli does not read it.")
                 : Fail(kFileError, DescribeFailure(bytes.failure(), path));
    return std::nullopt;
}

int ImportThumbnailCommand(const Arguments& arguments) {
    const bool backup = !arguments.noBackup;
    const std::optional<std::string>& dir = arguments.dir;
    const std::string& picturePath = arguments.picture;

    // The picture's headers are read before the archive is looked at: a picture Tessilor cannot
    // read is a usage error.
    int status = kDone;
    const auto pictureBytes = ReadPictureFile(picturePath, status);
    if (!pictureBytes)
        return status;
    const auto notAPicture = [&](const Failure& failure) {
        // A picture cut short or damaged is an unreadable file like any other.
        if (failure.error == ArchiveError::CannotOpen)
            return Fail(kFileError, picturePath + " cannot be decoded: " + failure.reason +
                                        "; nothing was written.");
        return Fail(kUsageError, DescribeFailure(failure, picturePath) +
                                     " tessilor-cli takes Windows bitmaps (.bmp), PNG and JPEG.");
    };
    if (Status checked = CheckPictureFile(*pictureBytes); !checked)
        return notAPicture(checked.failure());

    LoadResult loaded = LoadArchive(arguments.file);
    if (!loaded.archive)
        return loaded.status;
    const ScannedArchive& archive = *loaded.archive;
    const auto index = ParseIndex(arguments.index, archive.catalog.bmp, "BMP_");
    if (!index)
        return kUsageError;
    const std::string name = Text(archive.catalog.bmp.entry(*index)->name);
    // What the old thumbnail's headers decide is decided before the picture's pixels are decoded
    // (megabytes of them); the rewrite checks it again on the archive it rewrites.
    if (auto old = ReadThumbnailBody(archive.path, archive.catalog, *index)) {
        if (Status takes = CheckThumbnailTakesAPicture(old.value()); !takes)
            return Fail(kNotRewritable, DescribeImportFailure(takes.failure(), archive.path, name));
    }
    Result<Picture> picture = DecodePictureFile(*pictureBytes);
    if (!picture)
        return notAPicture(picture.failure());

    // The export's new file is made before the archive is touched: a folder that takes no file
    // stops the command with nothing written.
    // Declared before the export's new file, so that the file goes first and then the folders.
    MadeFolders made;
    std::optional<AtomicFile> exported;
    std::string exportPath;
    if (dir) {
        std::error_code error;
        const std::filesystem::path folder = PathFromUtf8(*dir);
        made.folders = MissingFolders(folder);
        std::filesystem::create_directories(folder, error);
        exportPath = Utf8FromPath(folder / ("thumbnail-" + std::to_string(*index) + ".bmp"));
        auto begun = AtomicFile::Begin(exportPath, OutputFile(ExistingTarget::Replace));
        if (!begun)
            return Fail(kFileError, DescribeFailure(begun.failure(), exportPath));
        exported.emplace(std::move(begun.value()));
    }

    const Status imported =
        ImportThumbnail(archive.path, archive.catalog, *index, picture.value(), backup);
    if (!imported) {
        const Failure& failure = imported.failure();
        return Fail(ExitStatusFor(failure.error),
                    DescribeImportFailure(failure, archive.path, name));
    }

    // From here on the archive holds the new thumbnail: a failure says what was written.
    const std::string written =
        "The thumbnail \"" + name + "\" was written into " + archive.path +
        (backup ? " (the archive as it was is in " + BackupPath(archive.path) + ")"
                : " (no backup was made)") +
        ", but ";
    // What is in the file now, read back as `thumbnails` reads it.
    ChunkCatalog catalog;
    const Result<ScanOutcome> rescanned = ScanArchive(archive.path, catalog);
    if (!rescanned)
        return Fail(kFileError, written + "reading it back failed: " +
                                    DescribeFailure(rescanned.failure(), archive.path));
    if (rescanned.value() != ScanOutcome::Scanned)
        return Fail(kFileError, written + "it no longer scans as an archive (" +
                                    ScanOutcomeName(rescanned.value()) + ").");
    const ChunkEntry* entry = catalog.bmp.entry(*index);
    if (entry == nullptr)
        return Fail(kFileError, written + "the archive no longer lists the thumbnail.");
    Result<ThumbnailBody> body = ReadThumbnailBody(archive.path, catalog, *index);
    if (!body)
        return Fail(kFileError, written + "reading it back failed: " +
                                    DescribeFailure(body.failure(), archive.path));
    Json path;
    if (exported) {
        Status saved = exported->write(body.value());
        if (saved)
            saved = exported->commit();
        if (!saved)
            return Fail(kFileError, written + "its export failed: " +
                                        DescribeFailure(saved.failure(), exportPath));
        path = Json(exportPath);
    }
    made.kept = true;
    Print(Json::object()
              .set("index", *index)
              .set("id", entry->id)
              .set("name", Text(entry->name))
              .set("bytes", static_cast<std::uint64_t>(body->size()))
              .set("path", std::move(path)));
    return kDone;
}

} // namespace tessilor::cli
