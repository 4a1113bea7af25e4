// Fixed-size windows on a small screen: a 1280 x 800 screen at a scale factor of 2 leaves
// 640 x 400 for the windows. A window too big for it scrolls and every control stays
// reachable; a window that fits keeps its size.

#include "tests/app/app_fixture.h"

#include "app/screen_fit.h"
#include "objects/ScoreFrm.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gmock/gmock.h>

namespace tessilor::testing {
namespace {

// The free area of a 1280 x 800 screen at a scale factor of 2.
const QRect kScaledLaptop(0, 0, 640, 400);

class ScreenFitTest : public AppTest {
  protected:
    ScoreFrm& OpenAttributes() {
        Open(TestArchive({{"Chair", 128, 11, 450}}));
        main().editAttributes();
        return *main().windows().scoreFrm;
    }
};

TEST(FittedSizeTest, KeepsAFittingSizeAndShrinksToTheRoomWithScrollBars) {
    struct Case {
        const char* name;
        QSize natural;
        QSize room;
        QSize fitted;
    };
    const int bar = 14;
    const Case cases[] = {
        {"fits", {616, 488}, {1272, 760}, {616, 488}},
        {"exactly fits", {616, 488}, {616, 488}, {616, 488}},
        {"too tall: a vertical bar widens it", {616, 488}, {632, 368}, {630, 368}},
        {"too tall, no room for the bar", {630, 488}, {632, 368}, {632, 368}},
        {"too wide: a horizontal bar heightens it", {700, 300}, {632, 368}, {632, 314}},
        {"too big both ways", {900, 900}, {632, 368}, {632, 368}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FittedSize(c.natural, c.room, bar), c.fitted) << c.name;
}

TEST_F(ScreenFitTest, AttributesDialogScrollsOnASmallScreenWithEveryControlReachable) {
    ScoreFrm& form = OpenAttributes();
    const QSize natural = form.size();
    ASSERT_GT(natural.height(), kScaledLaptop.height()); // too tall there
    ASSERT_TRUE(FitToScreen(form, kScaledLaptop));
    EXPECT_LE(form.width(), kScaledLaptop.width());
    EXPECT_LE(form.height(), kScaledLaptop.height());
    auto* scroll = form.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget()->size(), natural); // the controls keep their places
    // OK and Cancel, at the bottom, come into view by scrolling.
    for (QPushButton* button : {form.cmdOK, form.cmdCancel}) {
        scroll->ensureWidgetVisible(button);
        const QRect shown(button->mapTo(&form, QPoint(0, 0)), button->size());
        EXPECT_TRUE(form.rect().contains(shown)) << button->text().toStdString();
    }
    // The dialog still works: Cancel closes it.
    form.cmdCancel->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(main().windows().scoreFrm);
}

TEST_F(ScreenFitTest, AWindowThatFitsKeepsItsSizeAndControls) {
    ScoreFrm& form = OpenAttributes();
    const QSize natural = form.size();
    EXPECT_FALSE(FitToScreen(form, QRect(0, 0, 1280, 800)));
    EXPECT_EQ(form.size(), natural);
    EXPECT_EQ(form.findChild<QScrollArea*>(), nullptr);
    EXPECT_EQ(form.cmdOK->window(), &form);
}

TEST_F(ScreenFitTest, MainWindowScrollsOnATinyScreenAndItsSurfaceStillPopsUp) {
    Open(TestArchive({{"Chair", 128, 11, 450}}));
    QWidget* surface = main().centralWidget();
    ASSERT_TRUE(FitToScreen(main(), QRect(0, 0, 480, 300)));
    EXPECT_LE(main().width(), 480);
    EXPECT_LE(main().height(), 300);
    auto* scroll = qobject_cast<QScrollArea*>(main().centralWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget(), surface);
    EXPECT_EQ(surface->size(), QSize(529, 357));
    // A release on the surface, outside any control, still brings up the EDIT menu.
    Release(surface, Qt::LeftButton, {300, 110});
    EXPECT_FALSE(TakeOfferedEditItems().empty());
}

} // namespace
} // namespace tessilor::testing
