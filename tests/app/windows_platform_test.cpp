// Windows: the main window on the system's own window platform (not the offscreen one the other
// window tests use), with the program's own look, open on the sample archive: the list holds its
// objects, the window is drawn on the screen, and a picture of the screen is written to
// $TESSILOR_SCREENSHOT. scripts/test-windows runs it under wine on a virtual X display.

#include "app/FrmMain.h"
#include "app/deferred_icon.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

namespace tessilor::testing {
namespace {

TEST(WindowsPlatformTest, TheMainWindowShowsTheSampleOnTheScreen) {
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        GTEST_SKIP() << "runs on the windows platform only, not on "
                     << QGuiApplication::platformName().toStdString();
    // The look main.cpp gives the program, with the font it brings along.
    const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
        ASSERT_GE(QFontDatabase::addApplicationFont(fonts.filePath(name)), 0) << name.toStdString();
    QApplication::setStyle(StyleWithDeferredIcons(QStyleFactory::create(QStringLiteral("Fusion"))));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    QApplication::setFont(font);

    FrmMain window;
    window.show();
    window.OpenArchiveFile(QStringLiteral(TESSILOR_SAMPLE));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    QTest::qWait(500);

    EXPECT_EQ(QFontInfo(window.controls().List1->font()).family(), QStringLiteral("DejaVu Sans"));
    const QListWidget* list = window.controls().List1;
    ASSERT_EQ(list->count(), 4);
    const char* names[] = {"Comfy Armchair", "Kitchen Counter", "Desk Lamp", "Old Radio"};
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(list->item(row)->text().startsWith(QLatin1String(names[row])))
            << list->item(row)->text().toStdString();

    // What the screen shows: the window is drawn there, not an empty frame.
    const QImage shot = window.screen()->grabWindow(0).toImage();
    const QRect frame = window.frameGeometry().intersected(shot.rect());
    ASSERT_FALSE(frame.isEmpty());
    QSet<QRgb> colours;
    for (int y = frame.top(); y <= frame.bottom(); y += 2)
        for (int x = frame.left(); x <= frame.right(); x += 2)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 50);
    const QString path = qEnvironmentVariable("TESSILOR_SCREENSHOT");
    if (!path.isEmpty()) {
        EXPECT_TRUE(shot.save(path));
    }
}

} // namespace
} // namespace tessilor::testing
