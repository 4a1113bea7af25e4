#pragma once
// The program's manual inside the program: the text of the tessilor(1) man page, built into the
// program and shown by Qt's text browser, so the manual and the man page never disagree. Opened
// by F1 and Help > "Tessilor Help"; resizable, closed by Escape.

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace tessilor {

// The man page's roff source as HTML. It knows the few requests the page uses (.TH, .SH, .SS,
// .TP, .PP, .br, .B, .I and their alternating forms such as .BR and .IR, \fB \fI \fR, \- and
// \(em); any other request line is left out, never shown as markup.
QString ManPageAsHtml(const QString& roff);

class HelpWindow : public QDialog {
    Q_OBJECT

  public:
    explicit HelpWindow(QWidget* owner);

    QTextBrowser* text = nullptr;
};

} // namespace tessilor
