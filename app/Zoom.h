#pragma once
// The Large Image View: the thumbnail that the main window shows, stretched. It takes
// the picture once, when it is loaded, and keeps it until it is closed.

#include <QWidget>

class QLabel;
class QPushButton;

namespace tessilor {

class FrmMain;

class Zoom : public QWidget {
    Q_OBJECT

  public:
    explicit Zoom(FrmMain& main);

    QLabel* Label1 = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* Command1 = nullptr; // "Close"
};

} // namespace tessilor
