// The windows on a 1280 x 800 screen at a scale factor of 2, as a laptop with a high-density
// display shows them: 640 x 400 units for the windows. The offscreen platform is given that
// screen before the toolkit starts, so the windows meet it as they meet a real one.

#include "tests/app/app_fixture.h"
#include "tests/app/test_font.h"

#include "objects/ScoreFrm.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tessilor::testing {
namespace {

class ScaledScreenTest : public AppTest {};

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

    main().editAttributes();
    ASSERT_TRUE(main().windows().scoreFrm);
    ScoreFrm& form = *main().windows().scoreFrm;
    const QRect screen = form.screen()->availableGeometry();
    EXPECT_LE(form.frameGeometry().width(), screen.width());
    EXPECT_LE(form.frameGeometry().height(), screen.height());
    auto* scroll = form.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(form.cmdOK);
    EXPECT_TRUE(
        form.rect().contains(QRect(form.cmdOK->mapTo(&form, QPoint(0, 0)), form.cmdOK->size())));
}

} // namespace
} // namespace tessilor::testing

int main(int argc, char** argv) {
    const std::filesystem::path folder = tessilor::testing::MakeTempFolder();
    const std::filesystem::path config = folder / "screen.json";
    std::ofstream(config) << R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1280,
        "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    const std::filesystem::path working = std::filesystem::current_path();
#ifdef _WIN32
    // Qt splits the platform's arguments at colons, and a drive letter holds one: the file is
    // named from its own folder while the platform starts.
    std::filesystem::current_path(folder);
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screen.json");
#else
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.string().c_str());
#endif
    qputenv("QT_SCALE_FACTOR", "2");
    int status = 0;
    {
        QApplication application(argc, argv);
        std::filesystem::current_path(working);
        tessilor::testing::UseTheTestFont();
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all(folder);
    return status;
}
