#include "app/thumbnail_extraction.h"

#include "viewers/thumbnail_bodies.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace tessilor {

namespace {

QString TempFileName(int index) {
    return QStringLiteral("Temp%1.bmp").arg(index);
}

// Writes every body to its temporary file in the folder; false, with the files written so far
// deleted again, as soon as one cannot be written.
bool WriteTempFiles(const QDir& folder, const std::vector<ThumbnailBody>& bodies) {
    for (std::size_t j = 0; j < bodies.size(); ++j) {
        QFile file(folder.filePath(TempFileName(static_cast<int>(j))));
        const auto& body = bodies[j];
        const bool written =
            file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
            file.write(reinterpret_cast<const char*>(body.data()),
                       static_cast<qint64>(body.size())) == static_cast<qint64>(body.size());
        file.close();
        if (!written) {
            for (std::size_t k = 0; k <= j; ++k)
                QFile::remove(folder.filePath(TempFileName(static_cast<int>(k))));
            return false;
        }
    }
    return true;
}

} // namespace

ImageList ExtractThumbnails(const std::string& archivePath, const ChunkCatalog& catalog,
                            const QString& programFolder) {
    ImageList images;
    const ChunkTable& thumbnails = catalog.bmp;
    if (thumbnails.count == 0)
        return images;

    // The archive is opened once and closed again before any picture is loaded.
    Result<std::vector<ThumbnailBody>> read = ReadThumbnailBodies(archivePath, catalog);
    std::vector<ThumbnailBody> bodies =
        read ? std::move(read.value())
             : std::vector<ThumbnailBody>(static_cast<std::size_t>(thumbnails.count));

    // An installed program usually cannot write into its own folder.
    QDir folder(programFolder);
    std::optional<QTemporaryDir> privateFolder; // removed with its contents when it goes away
    if (!WriteTempFiles(folder, bodies)) {
        privateFolder.emplace();
        if (!privateFolder->isValid()) {
            for (std::size_t j = 0; j < bodies.size(); ++j)
                images.add(QPixmap());
            return images;
        }
        folder.setPath(privateFolder->path());
        if (!WriteTempFiles(folder, bodies))
            bodies.assign(bodies.size(), {}); // nothing to load: placeholders only
    }

    for (std::size_t j = 0; j < bodies.size(); ++j) {
        QPixmap picture;
        if (!bodies[j].empty())
            picture.load(folder.filePath(TempFileName(static_cast<int>(j))));
        images.add(picture); // a body that does not load keeps its position
    }
    for (std::size_t j = 0; j < bodies.size(); ++j)
        QFile::remove(folder.filePath(TempFileName(static_cast<int>(j))));
    return images;
}

} // namespace tessilor
