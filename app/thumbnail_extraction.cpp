#include "app/thumbnail_extraction.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstdlib>
#include <optional>
#include <utility>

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
    std::vector<std::uint64_t> offsets;
    offsets.reserve(catalog.bmp.entries.size());
    for (const ChunkEntry& entry : catalog.bmp.entries)
        offsets.push_back(entry.offset);
    return ImageList(archivePath, std::move(offsets));
}

ImageList::ImageList(std::string archivePath, std::vector<std::uint64_t> chunkOffsets)
    : archivePath_(std::move(archivePath)), chunkOffsets_(std::move(chunkOffsets)),
      pictures_(chunkOffsets_.size()) {}

QPixmap ImageList::picture(int position, ArchiveFile* archive) const {
    if (position < 1 || position > count())
        return QPixmap();
    std::optional<QPixmap>& kept = pictures_[static_cast<std::size_t>(position - 1)];
    if (kept)
        return *kept;
    std::optional<ArchiveFile> opened;
    if (archive == nullptr) {
        Result<ArchiveFile> file = ArchiveFile::Open(archivePath_);
        if (file) {
            opened.emplace(std::move(file.value()));
            archive = &*opened;
        }
    }
    // A file that cannot be opened gives no picture, as a body that does not decode.
    const std::uint64_t chunkOffset = chunkOffsets_[static_cast<std::size_t>(position - 1)];
    kept = archive != nullptr ? DecodeThumbnail(ReadThumbnailBodyAt(*archive, chunkOffset))
                              : QPixmap();
    return *kept;
}

} // namespace tessilor
