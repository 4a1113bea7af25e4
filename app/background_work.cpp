#include "app/background_work.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace tessilor {
namespace {

int runningWork = 0;

// How long work may take before the waiting window shows: most writes end well before it.
constexpr int kQuietMilliseconds = 400;

// Swallows what a user does to any window (clicks, keys, the wheel, closing) while work runs.
// Painting, timers and the system's own events go on.
class InputBlocker : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::ContextMenu:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            // A close the program asks for itself still happens; the user's waits.
            if (event->spontaneous()) {
                event->ignore();
                return true;
            }
            return false;
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

QWidget* WaitingWindow(QWidget* parent, const QString& waiting) {
    auto* window = new QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setWindowTitle(QStringLiteral("Tessilor"));
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel(waiting, window));
    auto* busy = new QProgressBar(window);
    busy->setRange(0, 0); // moves without a measure of how far it got
    layout->addWidget(busy);
    return window;
}

} // namespace

void RunInBackground(QWidget* parent, const QString& waiting, const std::function<void()>& work) {
    ++runningWork;
    InputBlocker blocker;
    qApp->installEventFilter(&blocker);
    std::unique_ptr<QWidget> window;
    QTimer showWindow;
    showWindow.setSingleShot(true);
    QObject::connect(&showWindow, &QTimer::timeout, [&] {
        window.reset(
            WaitingWindow(parent != nullptr ? parent : QApplication::activeWindow(), waiting));
        window->show();
    });
    showWindow.start(kQuietMilliseconds);

    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create(work));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(); // the blocker swallows input: nothing typed now is done later
    thread->wait();

    showWindow.stop();
    window.reset();
    qApp->removeEventFilter(&blocker);
    --runningWork;
}

bool BackgroundWorkRunning() {
    return runningWork > 0;
}

} // namespace tessilor
