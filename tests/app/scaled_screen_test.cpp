// The windows on a 1280 x 800 screen at a scale factor of 2, as a laptop with a high-density
// display shows them: 640 x 400 units for the windows. The offscreen platform is given that
// screen before the toolkit starts, so the windows meet it as they meet a real one.

#include "tests/app/app_fixture.h"
#include "tests/app/test_font.h"

#include "app/chunks_window.h"
#include "app/downloads_browser.h"
#include "objects/ScoreFrm.h"
#include "viewers/BHAVfrm.h"
#include "viewers/BMPFrm.h"
#include "viewers/DGRPfrm.h"
#include "viewers/MenuEditor.h"
#include "viewers/PalFrm.h"
#include "viewers/STRfrm.h"
#include "viewers/ctssFrm.h"
#include "viewers/object_viewer.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <QAbstractButton>

#include <filesystem>
#include <fstream>
#include <functional>

namespace tessilor::testing {
namespace {

class ScaledScreenTest : public AppTest {};

// 1280 x 800 pixels at QT_SCALE_FACTOR 2 give 640 x 400 units. The config's dpr of 1 leaves the
// environment's factor as the only scaling, so the ratio reads exactly 2.0.
TEST_F(ScaledScreenTest, TheScreenIsALaptopAtTwiceTheScale) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(screen->geometry().size(), QSize(640, 400));
    EXPECT_EQ(screen->devicePixelRatio(), 2.0);
}

TEST_F(ScaledScreenTest, MainWindowKeepsItsSizeAndTheAttributesDialogScrollsToFit) {
    Open(TestArchive({{"Chair", 128, 11, 450}}));
    // The main window fits as it is.
    EXPECT_EQ(main().centralWidget()->size(), QSize(529, 357));
    EXPECT_EQ(main().findChild<QScrollArea*>(), nullptr);

    // The attributes dialog must fit within the available area. It passes only if it holds a
    // scroll area, which lets OK be reached.
    main().editAttributes();
    ASSERT_TRUE(main().windows().scoreFrm);
    ScoreFrm& form = *main().windows().scoreFrm;
    const QRect screen = form.screen()->availableGeometry();
    EXPECT_LE(form.frameGeometry().width(), screen.width());
    EXPECT_LE(form.frameGeometry().height(), screen.height());
    auto* scroll = form.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // ensureWidgetVisible scrolls the area until OK is in its viewport. The check that follows
    // then shows that OK lies inside the form after scrolling.
    scroll->ensureWidgetVisible(form.cmdOK);
    EXPECT_TRUE(
        form.rect().contains(QRect(form.cmdOK->mapTo(&form, QPoint(0, 0)), form.cmdOK->size())));
}

// Every other window opens inside the screen's available area, and every button that is not in a
// part that scrolls lies inside its window.
TEST_F(ScaledScreenTest, EveryWindowOpensInsideTheScreenWithItsButtonsReachable) {
    Open(ReadFile(TESSILOR_SAMPLE), "sample.iff");
    // The sample is copied into a fresh folder so the browser case has a folder holding an archive
    // to open. The folder is removed after the loop.
    const std::filesystem::path folder = MakeTempFolder();
    WriteFile(folder / "sample.iff", ReadFile(TESSILOR_SAMPLE));
    FrmMain& m = main();
    const OpenWindows& w = m.windows();
    struct Case {
        const char* name;
        std::function<QWidget*()> open;
    };
    // Each lambda calls an opener and then, through the comma operator, returns the pointer the
    // main window keeps for that window. A window that did not open yields nullptr, which stops
    // that case.
    const Case cases[] = {
        {"thumbnails", [&] { return m.editThumbnails(), static_cast<QWidget*>(w.bmpFrm); }},
        {"description",
         [&] { return m.editDescription(), static_cast<QWidget*>(w.descriptionEditor); }},
        {"strings", [&] { return m.editStrings(), static_cast<QWidget*>(w.stringsEditor); }},
        {"BHAV", [&] { return m.editBhav(), static_cast<QWidget*>(w.bhavEditor); }},
        {"draw groups",
         [&] { return m.editDrawGroups(), static_cast<QWidget*>(w.drawGroupsEditor); }},
        {"palettes", [&] { return m.editPalettes(), static_cast<QWidget*>(w.palFrm); }},
        {"menus", [&] { return m.editMenus(), static_cast<QWidget*>(w.menuEditor); }},
        {"chunks", [&] { return m.openChunksWindow(), static_cast<QWidget*>(w.chunks); }},
        {"object viewer",
         [&] { return m.openObjectViewer(), static_cast<QWidget*>(w.objectViewer); }},
        {"browser",
         [&] {
             m.OpenFolder(QString::fromStdString(folder.string()));
             return static_cast<QWidget*>(w.browser);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* window = c.open();
        ASSERT_NE(window, nullptr);
        // Showing and processing events lay the window out with its frame before its geometry is
        // measured.
        window->show();
        QApplication::processEvents();
        const QRect screen = window->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(window->frameGeometry()))
            << window->frameGeometry().x() << ", " << window->frameGeometry().y() << ": "
            << window->frameGeometry().width() << " x " << window->frameGeometry().height();
        // Buttons hidden within the window are skipped. Any button with a QAbstractScrollArea
        // between it and the window is skipped too, since its place depends on scrolling.
        for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(window))
                continue;
            bool scrolls = false;
            for (const QWidget* up = button->parentWidget(); up != nullptr && up != window;
                 up = up->parentWidget())
                scrolls = scrolls || qobject_cast<const QAbstractScrollArea*>(up) != nullptr;
            if (scrolls)
                continue;
            EXPECT_TRUE(
                window->rect().contains(QRect(button->mapTo(window, QPoint(0, 0)), button->size())))
                << button->text().toStdString();
        }
        // Each window is closed and its events processed before the next case opens another.
        window->close();
        QApplication::processEvents();
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tessilor::testing

int main(int argc, char** argv) {
    // The screen config is written to a temporary folder. The platform variables must be set
    // before QApplication is built, because the platform reads them when the application starts.
    const std::filesystem::path folder = tessilor::testing::MakeTempFolder();
    const std::filesystem::path config = folder / "screen.json";
    std::ofstream(config) << R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1280,
        "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    const std::filesystem::path working = std::filesystem::current_path();
#ifdef _WIN32
    // Qt splits the platform's arguments at colons, and a drive letter holds one: the file is
    // named from its own folder while the platform starts.
    std::filesystem::current_path(folder);
    // The bare file name resolves because the current directory stays the config's folder until
    // the application has started.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screen.json");
#else
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.string().c_str());
#endif
    // QT_SCALE_FACTOR 2 turns the 1280 x 800 screen into 640 x 400 units for every window.
    qputenv("QT_SCALE_FACTOR", "2");
    int status = 0;
    {
        // The application lives in its own block. It is destroyed before the temporary folder is
        // removed and the status returned, and the tests run while it exists.
        QApplication application(argc, argv);
        // The working directory is restored once the platform has read its file, so the tests see
        // the directory they started in.
        std::filesystem::current_path(working);
        tessilor::testing::UseTheTestFont();
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    // The folder holding the screen config is removed only after the application that read it is
    // gone.
    std::filesystem::remove_all(folder);
    return status;
}
