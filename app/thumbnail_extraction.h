#pragma once
// Thumbnail extraction: every BMP_ body of the archive is read with the archive opened once, then
// decoded from memory as a Windows bitmap into the image list. No file is written: a picture
// never comes from a file that another open or another program wrote. The bytes of a body and
// the bound on a picture's size are the core's rules (viewers/thumbnail_bodies.h).

#include "app/image_list.h"
#include "iff/ParseIFF.h"
#include "viewers/thumbnail_bodies.h"

#include <QPixmap>

#include <string>

namespace tessilor {

// Fills an image list with one picture per BMP_ table entry. A body that is no bitmap, whose
// picture is larger than the bound, or that does not decode keeps its position with a null
// picture; so does every entry when the archive cannot be opened.
ImageList ExtractThumbnails(const std::string& archivePath, const ChunkCatalog& catalog);

// One body as a picture: null unless its header states a picture within the bound and the body
// decodes as a Windows bitmap of that size.
QPixmap DecodeThumbnail(const ThumbnailBody& body);

} // namespace tessilor
