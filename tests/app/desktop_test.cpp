// The main window from the keyboard and as a desktop program: the EDIT pop-up from the Menu key
// and Shift+F10, the menu shortcuts, the recent files kept in the user's own settings, the
// program icon.

#include "tests/app/app_fixture.h"

#include "app/deferred_icon.h"
#include "app/program_icon.h"
#include "app/settings_store.h"
#include "objects/ScoreFrm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QSettings>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>

#include <filesystem>
#include <memory>

namespace tessilor::testing {
namespace {

using ::testing::ElementsAre;

class DesktopTest : public AppTest {
  protected:
    DesktopTest() {
        QApplication::setActiveWindow(&main());
        main().controls().List1->setFocus();
    }

    Bytes ThreeObjects() {
        return TestArchive(
            {{"Chair", 128, 11, 450}, {"Counter", 129, 12, 300}, {"Radio", 130, 13, 120}}, {11});
    }

    // The recent items of the File menu as they read, newest first.
    std::vector<std::string> RecentItems() {
        std::vector<std::string> texts;
        for (const QAction* item : main().controls().RecentMnu)
            if (item->isVisible())
                texts.push_back(item->text().toStdString());
        return texts;
    }

    std::string Item(int number, const std::string& path) {
        return "&" + std::to_string(number) + " " + path;
    }
};

TEST_F(DesktopTest, MenuKeyAndShiftF10PopUpTheEditMenuForTheSelectedRow) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"Menu key", Qt::Key_Menu, Qt::NoModifier},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
    };
    Open(ThreeObjects());
    QListWidget* list = main().controls().List1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(list, Qt::Key_Down); // the keyboard moves the selection to row 1
        ASSERT_EQ(main().selectedObject(), 1);
        QTest::keyClick(list, c.key, c.modifiers);
        ASSERT_TRUE(main().controls().mnuEdit->isVisible());
        // Beside the selected row, not wherever the pointer happens to be.
        const QRect row = list->visualItemRect(list->currentItem());
        EXPECT_EQ(main().controls().mnuEdit->pos(),
                  list->viewport()->mapToGlobal(row.bottomLeft()));
        EXPECT_THAT(TakeOfferedEditItems(), ElementsAre("Edit Attributes", "Edit Thumbnails"));
        main().controls().ScoreEdit->trigger();
        ASSERT_TRUE(main().windows().scoreFrm);
        EXPECT_EQ(main().windows().scoreFrm->objectIndex(), 1);
        main().windows().scoreFrm->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::keyClick(list, Qt::Key_Up);
    }
    // F10 alone is no request for the pop-up.
    QTest::keyClick(list, Qt::Key_F10);
    EXPECT_FALSE(main().controls().mnuEdit->isVisible());
}

TEST_F(DesktopTest, CtrlOOpensCtrlQEndsAndAltHOpensTheHelpMenu) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main()));
    QTest::keyClick(&main(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(fileDialogs.shown.size(), 1u); // the open dialog, cancelled
    EXPECT_EQ(fileDialogs.shown[0].mode, FileDialogMode::Open);

    QTest::keyClick(&main(), Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(main().controls().MnuHlp->isVisible());
    main().controls().MnuHlp->hide();

    QTest::keyClick(&main(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(main().isVisible());
}

TEST_F(DesktopTest, FileMenuListsTheLastFourArchivesNewestFirst) {
    EXPECT_TRUE(RecentItems().empty());
    EXPECT_FALSE(main().controls().recentSeparator->isVisible());
    std::vector<std::string> paths;
    for (const char* name : {"a.iff", "b.iff", "c & d.iff", "e.iff", "f.iff"})
        paths.push_back(Open(ThreeObjects(), name));
    main().OpenArchiveFile(QString::fromStdString(paths[1])); // again: to the front, once
    // "a" fell off; an ampersand of a name is shown as one.
    std::string ampersand = paths[2];
    ampersand.insert(ampersand.find('&'), "&");
    EXPECT_THAT(RecentItems(), ElementsAre(Item(1, paths[1]), Item(2, paths[4]), Item(3, paths[3]),
                                           Item(4, ampersand)));
    EXPECT_TRUE(main().controls().recentSeparator->isVisible());

    // A file that is not an archive is not remembered.
    const std::string other = KeepFile(Bytes{'n', 'o', 'p', 'e'}, "nope.iff");
    main().OpenArchiveFile(QString::fromStdString(other));
    EXPECT_EQ(RecentItems().front(), Item(1, paths[1]));

    // Choosing an item opens that archive; the open dialog still starts in the game's folder.
    main().controls().RecentMnu[2]->trigger();
    EXPECT_EQ(main().document().shownPath().toStdString(), paths[3]);
    EXPECT_EQ(main().controls().List1->count(), 3);
    main().controls().OpnMnu->trigger();
    ASSERT_EQ(fileDialogs.shown.size(), 1u);
    EXPECT_EQ(fileDialogs.shown[0].initialFolder, QStringLiteral("No Name") + QDir::separator());
}

TEST_F(DesktopTest, RecentFilesAreTheUsersOwnAndOutliveTheWindow) {
    const std::string path = Open(ThreeObjects());
    RestartMainWindow();
    ASSERT_THAT(RecentItems(), ElementsAre(Item(1, path)));
    // Kept in the user's settings of Tessilor, never in the system store of the game's key.
    const QSettings user(SettingsFormat(), QSettings::UserScope, "Tessilor", "Tessilor");
    EXPECT_EQ(user.value("RecentFiles").toStringList(), QStringList{QString::fromStdString(path)});
    EXPECT_TRUE(QDir::toNativeSeparators(user.fileName())
                    .toStdString()
                    .starts_with((SettingsFolder() / "user").string()));
    const QSettings system(SettingsFormat(), QSettings::SystemScope, "Orvane", "The Kelmies");
    EXPECT_TRUE(system.allKeys().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(system.fileName().toStdString()));
}

TEST_F(DesktopTest, ARecentArchiveThatIsGoneIsSaidAndLeavesTheList) {
    const std::string kept = Open(ThreeObjects(), "kept.iff");
    const std::string gone = Open(ThreeObjects(), "gone.iff");
    std::filesystem::remove(gone);
    main().controls().RecentMnu[0]->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromStdString(gone)));
    EXPECT_THAT(RecentItems(), ElementsAre(Item(1, kept)));
}

TEST(RecentFilesTest, TheOpenedPathComesFirstOnceAndTheOldestFallOff) {
    struct Case {
        QStringList before;
        QString opened;
        QStringList after;
    };
    const Case cases[] = {
        {{}, "a", {"a"}},
        {{"a", "b"}, "b", {"b", "a"}},
        {{"a", "b", "c", "d"}, "e", {"e", "a", "b", "c"}},
        {{"a", "b", "c", "d"}, "d", {"d", "a", "b", "c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithRecentFile(c.before, c.opened), c.after) << c.opened.toStdString();
}

TEST_F(DesktopTest, EveryWindowShowsTheProgramIconInEverySize) {
    const QIcon icon = main().windowIcon();
    ASSERT_FALSE(icon.isNull());
    QList<QSize> sizes;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256})
        sizes.push_back(QSize(side, side));
    EXPECT_EQ(icon.availableSizes(), sizes);
    EXPECT_EQ(ProgramIcon().pixmap(48).toImage(), icon.pixmap(48).toImage());
}

TEST(ProgramIconTest, ItsPicturesAreTheInstalledOnes) {
    // The icon reads its pictures only when one is asked for: each size is still its own file,
    // and a size between two is the larger one scaled down.
    const QIcon icon = ProgramIcon();
    const auto file = [](int side) {
        return QPixmap(QStringLiteral(":/icons/tessilor-%1.png").arg(side));
    };
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        EXPECT_EQ(icon.pixmap(side).toImage(), file(side).toImage()) << side;
        EXPECT_EQ(icon.actualSize(QSize(side, side)), QSize(side, side)) << side;
    }
    EXPECT_EQ(icon.pixmap(96).toImage(),
              file(128).scaled(96, 96, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).toImage());
    EXPECT_EQ(icon.pixmap(512).size(), QSize(256, 256));
}

TEST(ProgramIconTest, TheMenuBarsOverflowArrowIsTheStylesOwn) {
    // The program's style makes the arrow's pictures only when it is drawn: they are still the
    // Fusion style's, in every size it has.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    std::unique_ptr<QStyle> deferring(
        StyleWithDeferredIcons(QStyleFactory::create(QStringLiteral("Fusion"))));
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon own = fusion->standardIcon(which);
        const QIcon deferred = deferring->standardIcon(which);
        ASSERT_FALSE(own.availableSizes().isEmpty()) << which;
        EXPECT_EQ(deferred.availableSizes(), own.availableSizes()) << which;
        for (const QSize& size : own.availableSizes())
            EXPECT_EQ(deferred.pixmap(size).toImage(), own.pixmap(size).toImage()) << which;
    }
    QMainWindow window;
    window.setStyle(deferring.get());
    const auto* arrow = window.menuBar()->findChild<QToolButton*>();
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(
        arrow->icon().pixmap(16).toImage(),
        fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16).toImage());
}

} // namespace
} // namespace tessilor::testing
