#include "app/program_icon.h"

namespace tessilor {

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tessilor-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace tessilor
