#include "app/program_icon.h"

#include "app/deferred_icon.h"

namespace tessilor {

namespace {

constexpr int kIconSides[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The icon's pictures from the program's resources, each stated at its size.
QIcon IconFromResources() {
    QIcon icon;
    for (const int side : kIconSides)
        icon.addFile(QStringLiteral(":/icons/tessilor-%1.png").arg(side), QSize(side, side));
    return icon;
}

} // namespace

QIcon ProgramIcon() {
    // Eight pictures, one of 256 x 256: every window is given the icon, and the window system
    // asks for its pictures only once a window is shown (offscreen, never).
    QList<QSize> sizes;
    for (const int side : kIconSides)
        sizes.push_back(QSize(side, side));
    return DeferredIcon(IconFromResources, sizes);
}

} // namespace tessilor
