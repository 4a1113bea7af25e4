/*
 * Builds the about box as a parentless dialog of fixed size, disables the main window it is given,
 * and arranges that each way of closing enables that window again. OK, Escape and the close box
 * all reach enableMainWindow before the box goes. Because the box deletes itself on close, the
 * destructor makes the same call, which also covers a direct delete. The main window is held
 * through a QPointer, so nothing is touched once it has gone. The two link buttons hand their
 * links to OpenLink and report a refusal in a message box, leaving the box open.
 */
#include "support/about.h"

#include "app/message_box.h"
#include "app/program_icon.h"
#include "app/screen_fit.h"
#include "support/open_link.h"
#include "tessilor_version.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

namespace tessilor {

// Worked through: "Name © Maker" has the sign at index 5, so left(4) gives "Name"; "Name©" has it
// at 4 and gives "Nam"; "© Maker" has it at 0, where the max with 0 keeps left from getting -1 and
// gives "".
QString FrameTitle(const QString& title) {
    const qsizetype sign = title.indexOf(QChar(0x00A9));
    if (sign < 0)
        return title;
    // At character position i (from 1) the frame title is the first i - 2 characters.
    return title.left(std::max<qsizetype>(0, sign - 1));
}

about::about(QWidget* owner, const QString& title, const QString& credits)
    : QWidget(nullptr, Qt::Dialog), main_(owner), title_(title) {
    // Not a child of the main window: a child would be disabled along with it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Closing deletes the box, so the destructor runs after every close as well as on a direct
    // delete.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(475, 194);
    setWindowIcon(ProgramIcon());

    Command1 = new QToolButton(this);
    Command1->setText(QStringLiteral("Click Here to Vist The Vintrope"));
    Command1->setIcon(ProgramIcon());
    Command1->setIconSize(QSize(96, 96));
    Command1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Command1->setGeometry(8, 8, 200, 146);
    connect(Command1, &QToolButton::clicked, this, [this] { openLink(kMakerWebPage); });

    Frame1 = new QGroupBox(FrameTitle(title_), this);
    Frame1->setGeometry(216, 4, 251, 150);
    Label1 =
        new QLabel(QString(credits).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), Frame1);
    Label1->setGeometry(8, 20, 235, 124);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Command3 = new QPushButton(QStringLiteral("Send Email"), this);
    Command3->setGeometry(8, 161, 100, 25);
    connect(Command3, &QPushButton::clicked, this, [this] { openLink(MailLink(title_)); });

    Command2 = new QPushButton(QStringLiteral("OK"), this);
    Command2->setGeometry(188, 161, 100, 25);

    // TESSILOR_VERSION has to expand to a string literal, since it is joined to the other two
    // pieces at compile time.
    versionLabel = new QLabel(QStringLiteral("Version " TESSILOR_VERSION ", MIT license"), this);
    versionLabel->setGeometry(300, 161, 167, 25);
    versionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Command2->setDefault(true);
    connect(Command2, &QPushButton::clicked, this, [this] {
        enableMainWindow();
        close();
    });

    setWindowTitle(QStringLiteral("The Vintrope Tools - ") + title_);
    FitToScreen(*this);
    // The box is centred on the owner's available screen area after FitToScreen has settled its
    // size; owner must not be null, as it is dereferenced here and again below.
    if (const QScreen* display = owner->screen())
        move(display->availableGeometry().center() - rect().center());
    // Kept out of the task bar as the main window's transient dialog.
    createWinId();
    // windowHandle is non-null only once a native window exists, hence createWinId above; the
    // owner may still lack one, so both are checked.
    if (windowHandle() && owner->windowHandle())
        windowHandle()->setTransientParent(owner->windowHandle());

    // Not modal in itself: the disabled main window makes it behave as modal.
    owner->setEnabled(false);
}

about::~about() {
    enableMainWindow();
}

void about::closeEvent(QCloseEvent* event) {
    enableMainWindow();
    event->accept();
}

void about::keyPressEvent(QKeyEvent* event) {
    // Escape closes the box as OK does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Command2->click();
        return;
    }
    // Every other key, and Escape with any modifier held, goes to QWidget's usual handling.
    QWidget::keyPressEvent(event);
}

// main_ turns null if the main window has been destroyed, making this a no-op. One OK click can
// run it three times (the lambda, closeEvent, the destructor), and each run only sets the window
// enabled.
void about::enableMainWindow() {
    if (main_)
        main_->setEnabled(true);
}

void about::openLink(const QString& link) {
    if (!OpenLink(link))
        ShowMessage(this,
                    QStringLiteral("%1 could not be opened: the desktop has no program that opens "
                                   "such links.")
                        .arg(link),
                    QStringLiteral("Tessilor"));
}

} // namespace tessilor
