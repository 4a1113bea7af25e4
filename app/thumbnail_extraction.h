#pragma once
// Thumbnail extraction: the image list of an archive, which reads a BMP_ body when its picture is
// first asked for and decodes it from memory as a Windows bitmap. No file is written: a picture
// never comes from a file that another open or another program wrote. The bytes of a body and
// the bound on a picture's size are the core's rules (viewers/thumbnail_bodies.h).

#include "app/image_list.h"
#include "iff/ParseIFF.h"
#include "viewers/thumbnail_bodies.h"

#include <QPixmap>

#include <string>

namespace tessilor {

// An image list with one position per BMP_ table entry; nothing is read until a picture is asked
// for. A body that is no bitmap, whose picture is larger than the bound, or that does not decode
// keeps its position with a null picture; so does every entry when the archive cannot be opened.
ImageList ExtractThumbnails(const std::string& archivePath, const ChunkCatalog& catalog);

// One body as a picture: null unless its header states a picture within the bound and the body
// decodes as a Windows bitmap of that size.
QPixmap DecodeThumbnail(const ThumbnailBody& body);

} // namespace tessilor
