#pragma once
// ImageList1: the archive's thumbnails in BMP_ table order, positions counted from 1, so that
// the picture of BMP_ entry j is at position j + 1. A body that did not load as a picture keeps
// its position with a null picture.
//
// An open shows one thumbnail, and a maximal archive holds 255 of them: the list reads and
// decodes a body only when its picture is first asked for, and keeps the picture from then on.

#include "iff/ParseIFF.h"

#include <QPixmap>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessilor {

class ImageList {
  public:
    ImageList() = default;
    // The thumbnails of the archive at `archivePath` whose BMP_ chunks start at these offsets,
    // in table order; nothing is read yet.
    ImageList(std::string archivePath, std::vector<std::uint64_t> chunkOffsets);

    int count() const { return static_cast<int>(pictures_.size()); }
    // The picture at a position from 1; a null picture for a position the list does not have.
    // Its body is read from `archive` when given (the file the caller has open already), else
    // from the archive opened for it; app/thumbnail_extraction.cpp.
    QPixmap picture(int position, ArchiveFile* archive = nullptr) const;
    void clear() {
        archivePath_.clear();
        chunkOffsets_.clear();
        pictures_.clear();
    }

  private:
    std::string archivePath_;
    std::vector<std::uint64_t> chunkOffsets_;
    mutable std::vector<std::optional<QPixmap>> pictures_; // each one once asked for
};

} // namespace tessilor
