// The about box: its captions from the main window, the links handed to the desktop, and the
// main window enabled again however the box closes.

#include "tests/app/app_fixture.h"

#include "support/about.h"
#include "support/help_window.h"
#include "support/open_link.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>

namespace tessilor::testing {
namespace {

// Takes the links that the desktop is asked to open.
class LinkRecorder : public QObject {
    Q_OBJECT

  public:
    // Routes https and mailto links to this object's open slot instead of the desktop, so clicks
    // are recorded and nothing is really opened.
    LinkRecorder() {
        QDesktopServices::setUrlHandler("https", this, "open");
        QDesktopServices::setUrlHandler("mailto", this, "open");
    }
    // Unsetting restores the desktop's own handling, so later tests see no recorder.
    ~LinkRecorder() override {
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("mailto");
    }
    std::vector<QString> opened;

  public slots:
    // QDesktopServices calls this slot by its name "open", so it has to stay a slot with this
    // signature.
    void open(const QUrl& link) { opened.push_back(link.toString()); }
};

class AboutTest : public AppTest {};

// The about box has no parent, so it is found among the visible top-level widgets rather than as a
// child of the main window; nullptr means the menu opened nothing.
about* OpenAbout(FrmMain& window) {
    window.controls().AboutMnu->trigger();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<about*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

TEST_F(AboutTest, ShowsTitleAndCreditsFromTheMainWindow) {
    about* box = OpenAbout(main());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "The Vintrope Tools - Tessilor");
    EXPECT_EQ(box->Frame1->title(), "Tessilor");
    EXPECT_EQ(box->Label1->text(), QString(main().credits()).replace("\r\n", "\n"));
    EXPECT_EQ(box->Command1->text(), "Click Here to Vist The Vintrope");
    EXPECT_FALSE(box->Command1->icon().isNull());
    EXPECT_EQ(box->Command3->text(), "Send Email");
    EXPECT_EQ(box->Command2->text(), "OK");
    EXPECT_EQ(box->size(), QSize(475, 194));
    EXPECT_FALSE(box->windowIcon().isNull());
}

TEST_F(AboutTest, FrameTitleDropsTheCopyrightSignTheCharacterBeforeItAndTheRest) {
    const std::pair<QString, QString> cases[] = {
        {"Tessilor", "Tessilor"},
        {QStringLiteral("Name \u00A9 Maker"), "Name"},
        {QStringLiteral("Name\u00A9"), "Nam"},
        {QStringLiteral("\u00A9 Maker"), ""},
    };
    for (const auto& [title, frame] : cases)
        EXPECT_EQ(FrameTitle(title), frame) << title.toStdString();
}

TEST_F(AboutTest, MainWindowIsDisabledWhileOpenAndEnabledHoweverItCloses) {
    struct Case {
        const char* how;
        void (*close)(about*);
    };
    // The box deletes itself on close, so each case ends in the destructor. "released" deletes it
    // directly and tests that the destructor alone enables the main window.
    const Case cases[] = {
        {"OK", [](about* box) { box->Command2->click(); }},
        {"close box", [](about* box) { box->close(); }},
        {"Escape", [](about* box) { QTest::keyClick(box->Command2, Qt::Key_Escape); }},
        {"released", [](about* box) { delete box; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        about* box = OpenAbout(main());
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(main().isEnabled());
        EXPECT_TRUE(box->isEnabled());
        EXPECT_TRUE(box->Command2->isEnabled());
        const QPointer<about> alive(box);
        c.close(box);
        // Close only schedules the deletion; dispatching deferred deletes here makes it happen, so
        // the QPointer can be checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(main().isEnabled());
        EXPECT_TRUE(alive.isNull()); // closed and released
    }
}

TEST_F(AboutTest, LinkButtonsOpenTheWebPageAndAMailEachTimeTheyAreClicked) {
    LinkRecorder links;
    about* box = OpenAbout(main());
    ASSERT_NE(box, nullptr);
    // Two clicks on the web button must give two entries: each click opens the page again.
    box->Command1->click();
    box->Command1->click();
    box->Command3->click();
    ASSERT_EQ(links.opened.size(), 3u);
    EXPECT_EQ(links.opened[0], kMakerWebPage);
    EXPECT_EQ(links.opened[1], kMakerWebPage);
    // The subject comes from the box's title, "Tessilor", appended unchanged.
    EXPECT_EQ(links.opened[2], "mailto:" + kMakerMailAddress + "?subject=Tessilor");
    EXPECT_TRUE(QUrl(kMakerWebPage).host().endsWith("example.com"));
    EXPECT_TRUE(box->isVisible()); // the box stays open
}

// A desktop with no program for a link says so, instead of a click that does nothing.
TEST_F(AboutTest, ALinkTheDesktopCannotOpenIsReported) {
    about* box = OpenAbout(main());
    ASSERT_NE(box, nullptr);
    // Earlier messages are discarded so that only the one from this click is counted.
    messages.shown.clear();
    box->Command3->click(); // no handler of mail links here
    ASSERT_EQ(messages.shown.size(), 1u);
    // The message begins with the link because the text puts the link first.
    EXPECT_TRUE(messages.shown[0].text.startsWith("mailto:" + kMakerMailAddress))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains("could not be opened"));
    EXPECT_TRUE(box->isVisible());
}

TEST(MailLinkTest, AppendsTheTitleUnchanged) {
    // The ampersand is not percent-encoded, so it reaches the link as it stands.
    EXPECT_EQ(MailLink("Tessilor & Co"), "mailto:" + kMakerMailAddress + "?subject=Tessilor & Co");
}

// The manual inside the program is the man page: F1 shows it, rendered, with no roff left over.
TEST_F(AboutTest, HelpShowsTheManPageAndAboutShowsTheVersion) {
    struct Case {
        const char* roff;
        const char* html;
    };
    // Each request or text line adds its text plus a trailing space. Requests outside the known
    // set, such as .TH, comments and .na, give nothing at all.
    const Case cases[] = {
        {".SH OPTIONS", "<h2>OPTIONS</h2>"},
        {".B Edit Attributes", "<b>Edit</b> <b>Attributes</b> "},
        {".BR tessilor\\-cli (1)", "<b>tessilor-cli</b>(1) "},
        {".RB [ \\-\\-all\\-editors ]", "[<b>--all-editors</b>] "},
        {"a \\fBbold\\fR word & <tag>", "a <b>bold</b> word &amp; &lt;tag&gt; "},
        {".TP\n.I FILE\nOpen it.", "<dl><dt><i>FILE</i></dt><dd>Open it. </dd></dl>"},
        {".TH TESSILOR 1\n.\\\" a comment\n.na", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ManPageAsHtml(QString::fromLatin1(c.roff)).toStdString(), c.html) << c.roff;

    EXPECT_EQ(main().controls().HelpMnu->shortcut(), QKeySequence(Qt::Key_F1));
    main().controls().HelpMnu->trigger();
    // The help window is a child of the main window, so findChild finds it after F1's action is
    // triggered.
    auto* help = main().findChild<HelpWindow*>();
    ASSERT_NE(help, nullptr);
    // The built-in manual must render with no raw roff requests or font escapes left in its text.
    const QString manual = help->text->toPlainText();
    EXPECT_TRUE(manual.contains("EDIT menu"));
    EXPECT_FALSE(manual.contains(".SH"));
    EXPECT_FALSE(manual.contains("\\f"));

    about* box = OpenAbout(main());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->versionLabel->text(),
              QStringLiteral("Version " TESSILOR_VERSION ", MIT license"));
    // Closing here matters: the box would otherwise leave the main window disabled for the rest of
    // the fixture.
    box->close();
}

} // namespace
} // namespace tessilor::testing

#include "about_test.moc"
