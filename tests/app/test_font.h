#pragma once
// The window tests' font. On Linux the offscreen platform asks fontconfig, which gives DejaVu
// Sans for Qt's default "Sans Serif". On Windows it knows no font of the system and no such
// alias: the tests load DejaVu Sans from fonts/ beside the test program (where the build puts the
// font the program brings along) and take it at Qt's default size, so that every text is measured
// as on Linux.

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>

namespace tessilor::testing {

inline void UseTheTestFont() {
#ifdef _WIN32
    const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(name));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
#endif
}

} // namespace tessilor::testing
