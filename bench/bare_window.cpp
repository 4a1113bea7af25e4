// The floors of the start-up figure: a Qt program that shows one window of the main window's size
// and ends once it has been painted for the first time, as `tessilor --quit-when-shown` ends once
// its object list has been painted.
//
//   bare_window [--list] [Qt options]
//
// Bare, the window is empty. With --list it draws what every start of Tessilor must draw at the
// least: one text label and a list of 255 texts, the most objects an archive lists; it ends once
// the list has been painted.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include <cstring>

namespace {

// Ends the program after the first paint of the widget it watches.
class QuitOnFirstPaint : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const bool withList = argc > 1 && std::strcmp(argv[1], "--list") == 0;
    QuitOnFirstPaint quitter;
    QWidget window;
    window.resize(529, 357);
    if (withList) {
        auto* label = new QLabel(QStringLiteral("Price: 450"), &window);
        label->setGeometry(300, 20, 200, 20);
        auto* list = new QListWidget(&window);
        list->setGeometry(10, 10, 280, 330);
        for (int row = 0; row < 255; ++row)
            list->addItem(QStringLiteral("Object number %1  %2").arg(row).arg(128 + row));
        list->viewport()->installEventFilter(&quitter);
    } else {
        window.installEventFilter(&quitter);
    }
    window.show();
    return QApplication::exec();
}
