/*
 * Builds the Large Image View, a fixed 191 by 190 dialog that stretches the given picture into one
 * label, closes by its button or Escape, and opens centred on the owner's screen.
 */
#include "app/Zoom.h"

#include "app/screen_fit.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

namespace tessilor {

Zoom::Zoom(QWidget* owner, const QPixmap& picture) : QWidget(owner, Qt::Dialog) {
    // Fixed dialog border, no minimize or maximize button; as the main window's dialog it is not
    // in the task bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Closing destroys the dialog, so the main window's QPointer to it becomes null and the next
    // open makes a new one.
    setAttribute(Qt::WA_DeleteOnClose); // "Close" unloads it
    setWindowTitle(QStringLiteral("Large Image View "));
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    // Escape closes it only while this dialog or one of its children has focus.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    setFixedSize(191, 190);

    Label1 = new QLabel(QStringLiteral("QUALITY MAY BE POOR"), this);
    Label1->setGeometry(8, 8, 153, 17);
    Label1->setAlignment(Qt::AlignCenter);

    Image1 = new QLabel(this);
    Image1->setGeometry(16, 24, 153, 129);
    // The picture is stretched to the label's 153 by 129, whatever its own size.
    Image1->setScaledContents(true);
    Image1->setPixmap(picture);

    Command1 = new QPushButton(QStringLiteral("Close"), this);
    Command1->setGeometry(48, 160, 89, 25);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);

    FitToScreen(*this);
    // `owner` must not be null.
    if (const QScreen* display = owner->screen())
        move(display->availableGeometry().center() - rect().center());
}

} // namespace tessilor
