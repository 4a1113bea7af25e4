// The floor of the start-up figure: a Qt program that shows one empty window of the main
// window's size and ends once that window has been painted for the first time, as
// `tessilor --quit-when-shown` ends once its object list has been painted.
//
//   bare_window [Qt options]

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

class BareWindow : public QWidget {
  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QWidget::event(event);
    }

  private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    BareWindow window;
    window.resize(529, 357);
    window.show();
    return QApplication::exec();
}
