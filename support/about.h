#pragma once
// The about box: the program's title and credits, a link to the maker's web page and
// one that starts a mail to the maker. While it is open the main window takes no input; it is
// enabled again however the box closes.

#include <QPointer>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace tessilor {

// The frame title: the title without its first "©", the character before it and everything
// after it ("Name © Maker" gives "Name"); the whole title when it has no "©".
QString FrameTitle(const QString& title);

class about : public QWidget {
    Q_OBJECT

  public:
    // Loads the box from the program's title and credits and disables `owner`, the main window,
    // until the box closes.
    about(QWidget* owner, const QString& title, const QString& credits);
    ~about() override;

    QToolButton* Command1 = nullptr; // "Click Here to Vist The Vintrope" over the program icon
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;        // the credits
    QPushButton* Command3 = nullptr; // "Send Email"
    QPushButton* Command2 = nullptr; // "OK"
    QLabel* versionLabel = nullptr;  // "Version " and the program's version

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void enableMainWindow();
    // OpenLink, and a message when the desktop has no program that opens the link.
    void openLink(const QString& link);

    QPointer<QWidget> main_;
    QString title_;
};

} // namespace tessilor
