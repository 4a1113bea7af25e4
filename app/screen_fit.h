#pragma once
// Windows of a fixed size on small screens. A fixed-size window taller or wider than the
// screen's free area (a 1280 x 800 screen at a scale factor of 2 offers 640 x 400) would put
// its buttons off the screen: such a window gets a scroll area round its controls and shrinks
// to the free area. A window that fits keeps its size and its controls where they are.

#include <QRect>
#include <QSize>
#include <QString>

class QMainWindow;
class QWidget;

namespace tessilor {

// The size a fixed window of `natural` size takes where `room` is free for it (its frame
// already taken off): its own size where it fits; otherwise the room, plus the width or height
// of a scroll bar across the side that still fits, where there is room for that.
QSize FittedSize(QSize natural, QSize room, int scrollBarExtent);

// Fits a fixed-size dialog or tool window, built and not yet shown, to the free area of its
// screen (the one of its parent, if it has one). The first form takes the free area from the
// screen; the second is given it. Returns whether the window was made to scroll.
bool FitToScreen(QWidget& window);
bool FitToScreen(QWidget& window, const QRect& available);

// The same for a main window with a menu bar: its central widget scrolls.
bool FitToScreen(QMainWindow& window);
bool FitToScreen(QMainWindow& window, const QRect& available);

// A resizable window, sized and placed (from the user's settings, say) and not yet shown, made no
// larger than the free area of its screen and moved inside it: a size kept from a larger screen
// would put its title bar or its edges where no mouse reaches them. A main window's controls
// scroll where they need more room than it has.
void KeepOnScreen(QWidget& window);
void KeepOnScreen(QWidget& window, const QRect& available);

// A resizable window's size and place as the user left them (kept under `key` in the user's
// settings), else `firstSize`; then kept on the screen as above.
void PlaceAsLeft(QWidget& window, const QString& key, QSize firstSize);

} // namespace tessilor
