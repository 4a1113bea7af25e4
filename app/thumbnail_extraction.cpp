#include "app/thumbnail_extraction.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstdlib>

namespace tessilor {

QPixmap DecodeThumbnail(const ThumbnailBody& body) {
    // Measured before anything is decoded, so a small body cannot claim a huge picture.
    const std::optional<ThumbnailDimensions> stated = ReadThumbnailDimensions(body);
    if (!stated || !ThumbnailFitsBound(body))
        return QPixmap();
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(body.data()),
                                               static_cast<qsizetype>(body.size()));
    QBuffer buffer(&bytes);
    // Only the bitmap decoder reads a body: what was measured is what is decoded.
    QImageReader reader(&buffer, "bmp");
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size(); // as the header states it: negative when rows run top down
    if (size.width() != stated->width || size.height() != stated->height)
        return QPixmap();
    return QPixmap::fromImage(reader.read());
}

ImageList ExtractThumbnails(const std::string& archivePath, const ChunkCatalog& catalog) {
    ImageList images;
    const ChunkTable& thumbnails = catalog.bmp;
    if (thumbnails.count == 0)
        return images;

    // The archive is opened once and closed again before any picture is decoded.
    Result<std::vector<ThumbnailBody>> read = ReadThumbnailBodies(archivePath, catalog);
    const std::vector<ThumbnailBody> bodies =
        read ? std::move(read.value())
             : std::vector<ThumbnailBody>(static_cast<std::size_t>(thumbnails.count));
    for (const ThumbnailBody& body : bodies)
        images.add(DecodeThumbnail(body)); // a body that does not decode keeps its position
    return images;
}

} // namespace tessilor
