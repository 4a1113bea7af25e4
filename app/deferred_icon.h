#pragma once
// Icons whose pictures are made only when one is first asked for. A window or a button is given
// its icon when it is made, but the pictures are wanted only once it is drawn, and some are never
// drawn (the menu bar's overflow arrow, a window's icon offscreen): decoding them at start-up is
// work for nothing.

#include <QIcon>
#include <QList>
#include <QSize>

#include <functional>

class QStyle;

namespace tessilor {

// An icon that calls `make` the first time a picture of it is asked for and shows what that
// returns from then on. `sizes`, when given, are the sizes it tells before that (those of its
// normal, off pictures); without them, asking for its sizes makes the pictures.
QIcon DeferredIcon(std::function<QIcon()> make, QList<QSize> sizes = {});

// `base` (which it takes) with its menu bar and tool bar overflow arrows as deferred icons: a
// menu bar makes its overflow button, and reads the arrow's pictures, when it is created.
QStyle* StyleWithDeferredIcons(QStyle* base);

} // namespace tessilor
