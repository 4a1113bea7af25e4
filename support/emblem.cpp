/*
 * Paints the emblem into a transparent square pixmap: a blue rounded square holding a four-by-four
 * weave of strips. All drawing happens in a 64-unit space that the painter scales to the requested
 * pixel size.
 */
#include "support/emblem.h"

#include <QPainter>

namespace tessilor {

QPixmap VintropeEmblem(int size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 60, 110));
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    // Warp and weft threads crossing over and under, as on a loom.
    const QColor warp(250, 205, 90);
    const QColor weft(230, 110, 80);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const QRectF cell(10 + column * 11, 10 + row * 11, 11, 11);
            // Warp strips are always vertical and weft strips always horizontal, each 5 units wide
            // across an 11-unit cell. Which one is drawn second, and so lies on top, alternates
            // like a checkerboard: warp is on top where row plus column is even.
            const bool warpOnTop = (row + column) % 2 == 0;
            painter.setBrush(warpOnTop ? weft : warp);
            painter.drawRect(warpOnTop ? cell.adjusted(0, 3, 0, -3) : cell.adjusted(3, 0, -3, 0));
            painter.setBrush(warpOnTop ? warp : weft);
            painter.drawRect(warpOnTop ? cell.adjusted(3, 0, -3, 0) : cell.adjusted(0, 3, 0, -3));
        }
    }
    return picture;
}

} // namespace tessilor
