#include "app/screen_fit.h"

#include "app/settings_store.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace tessilor {

namespace {

// The window that places `window`: its parent's, or itself.
const QWidget& PlacingWindow(const QWidget& window) {
    return window.parentWidget() ? *window.parentWidget()->window() : window;
}

// Title bar and borders that the window system adds round a window. Known once a window of the
// program is shown (the main window, before any dialog); until then a common title bar of 32
// pixels of the display is assumed, fewer units where the program is scaled up.
QSize FrameExtent(const QWidget& window) {
    for (const QWidget* shown : {&window, &PlacingWindow(window)}) {
        if (shown->isVisible()) {
            const QSize extent = shown->frameGeometry().size() - shown->size();
            if (extent.height() > 0)
                return extent;
        }
    }
    const qreal ratio = window.devicePixelRatioF() > 0 ? window.devicePixelRatioF() : 1.0;
    return {qCeil(8 / ratio), qCeil(32 / ratio)};
}

QRect AvailableArea(const QWidget& window) {
    const QScreen* screen = PlacingWindow(window).screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QScrollArea* ScrollAreaFor(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("screenFitScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    scroll->setWidget(content);
    return scroll;
}

int ScrollBarExtent(const QWidget& window) {
    return window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window);
}

// The room for the window inside the free area; none known, when the screen tells no area.
QSize Room(const QWidget& window, const QRect& available) {
    if (available.isEmpty())
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return available.size() - FrameExtent(window);
}

} // namespace

QSize FittedSize(QSize natural, QSize room, int scrollBarExtent) {
    if (natural.width() <= room.width() && natural.height() <= room.height())
        return natural;
    QSize fitted = natural.boundedTo(room);
    // A side that scrolls takes a scroll bar across the other side.
    if (natural.height() > room.height())
        fitted.setWidth(std::min(room.width(), natural.width() + scrollBarExtent));
    if (natural.width() > room.width())
        fitted.setHeight(std::min(room.height(), natural.height() + scrollBarExtent));
    return fitted.expandedTo(QSize(1, 1));
}

bool FitToScreen(QWidget& window) {
    return FitToScreen(window, AvailableArea(window));
}

bool FitToScreen(QWidget& window, const QRect& available) {
    if (QLayout* layout = window.layout())
        layout->activate();
    const QSize natural = window.size();
    const QSize fitted = FittedSize(natural, Room(window, available), ScrollBarExtent(window));
    if (fitted == natural)
        return false;

    // The controls move, as they stand, onto a page of the window's own size inside a scroll area.
    auto* page = new QWidget;
    if (QLayout* layout = window.layout()) {
        // A window's layout has wider margins than a page's: they are kept as they were.
        layout->setContentsMargins(layout->contentsMargins());
        page->setLayout(layout); // takes the layout, and its widgets, from the window
    } else {
        for (QObject* child : window.children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (control != nullptr && !control->isWindow())
                control->setParent(page);
        }
    }
    page->setFixedSize(natural);
    auto* whole = new QVBoxLayout(&window);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSizeConstraint(QLayout::SetDefaultConstraint);
    whole->addWidget(ScrollAreaFor(page, &window));
    window.setMinimumSize(0, 0);
    window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window.setFixedSize(fitted);
    return true;
}

bool FitToScreen(QMainWindow& window) {
    return FitToScreen(window, AvailableArea(window));
}

bool FitToScreen(QMainWindow& window, const QRect& available) {
    QWidget* central = window.centralWidget();
    if (central == nullptr)
        return false;
    const int menuHeight = window.menuBar()->sizeHint().height();
    const QSize natural = central->size();
    const QSize room = Room(window, available) - QSize(0, menuHeight);
    const QSize fitted = FittedSize(natural, room, ScrollBarExtent(window));
    if (fitted == natural)
        return false;
    window.takeCentralWidget();
    window.setCentralWidget(ScrollAreaFor(central, &window));
    window.setFixedSize(fitted + QSize(0, menuHeight));
    return true;
}

void KeepOnScreen(QWidget& window) {
    KeepOnScreen(window, AvailableArea(window));
}

void KeepOnScreen(QWidget& window, const QRect& available) {
    if (available.isEmpty())
        return;
    // A main window's controls scroll when they need more room than the window has: it can then
    // shrink to any screen, however long the texts its lists are filled with later, and every
    // control is still reached. Where they fit, nothing scrolls.
    if (auto* main = qobject_cast<QMainWindow*>(&window)) {
        QWidget* central = main->centralWidget();
        if (central != nullptr && central->objectName() != QStringLiteral("screenFitScrollArea")) {
            main->takeCentralWidget();
            QScrollArea* scroll = ScrollAreaFor(central, main);
            scroll->setWidgetResizable(true);
            main->setCentralWidget(scroll);
        }
    }
    const QSize frame = FrameExtent(window);
    const QSize size = window.size().boundedTo(Room(window, available)).expandedTo(QSize(1, 1));
    if (size != window.size())
        window.resize(size);
    // The frame's top left corner inside the area, and as much of the rest as fits.
    const QSize whole = size + frame;
    const int x = std::clamp(window.x(), available.left(),
                             std::max(available.left(), available.right() + 1 - whole.width()));
    const int y = std::clamp(window.y(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - whole.height()));
    if (QPoint(x, y) != window.pos())
        window.move(x, y);
}

void PlaceAsLeft(QWidget& window, const QString& key, QSize firstSize) {
    window.resize(firstSize);
    if (const QByteArray geometry = ReadUserSetting(key).toByteArray(); !geometry.isEmpty())
        window.restoreGeometry(geometry);
    // A size kept from a larger screen, or the first one on a small screen, shrinks to fit.
    KeepOnScreen(window);
}

} // namespace tessilor
