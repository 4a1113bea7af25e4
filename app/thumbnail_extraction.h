#pragma once
// Thumbnail extraction: every BMP_ body of the archive is copied to a temporary
// bitmap file "Temp" + j + ".bmp", all files are loaded in order as pictures, then deleted. The
// bytes of a body are the core's rule (viewers/thumbnail_bodies.h).

#include "app/image_list.h"
#include "iff/ParseIFF.h"

#include <QString>

#include <string>

namespace tessilor {

// Fills an image list with one picture per BMP_ table entry. The temporary files go into the
// program's folder, or into a private temporary folder when that one cannot be written; none is
// left behind. When the archive cannot be opened, every entry keeps its position with a null
// picture.
ImageList ExtractThumbnails(const std::string& archivePath, const ChunkCatalog& catalog,
                            const QString& programFolder);

} // namespace tessilor
