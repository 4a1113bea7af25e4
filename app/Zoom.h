#pragma once
// The Large Image View: the thumbnail that the main window shows, stretched. It takes
// the picture once, when it is loaded, and keeps it until it is closed.

#include <QPixmap>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tessilor {

class Zoom : public QWidget {
    Q_OBJECT

  public:
    // Shows `picture` over `owner`, the main window.
    Zoom(QWidget* owner, const QPixmap& picture);

    QLabel* Label1 = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* Command1 = nullptr; // "Close"
};

} // namespace tessilor
