#pragma once
// The Vintrope emblem: the picture on the about box's web button and the program's window icon,
// drawn rather than shipped as a file.

#include <QPixmap>

namespace tessilor {

// A woven square of the given size in pixels.
QPixmap VintropeEmblem(int size);

} // namespace tessilor
