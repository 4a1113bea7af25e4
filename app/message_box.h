#pragma once
// Every message box of the program goes through this one seam, so that tests can answer the
// program's questions. The desktop answers with a real modal QMessageBox (no icon); a test
// installs a MessageResponder that records what was shown and gives scripted answers.
//
// Enter answers a question with its default button: Ok unless the question says otherwise. A
// question whose Ok drops typed work, removes a file or replaces something makes Cancel its
// default, so that a user who presses Enter without reading loses nothing.

#include <QString>

#include <functional>

class QWidget;

namespace tessilor {

enum class MessageButtons { Ok, OkCancel };
enum class MessageAnswer { Ok, Cancel };

struct MessageRequest {
    QString text;
    QString title; // a box without a title of its own shows "Tessilor"
    MessageButtons buttons = MessageButtons::Ok;
    // What the two buttons of a question say, by what they do; empty: "OK" and "Cancel".
    QString okText;
    QString cancelText;
    MessageAnswer defaultAnswer = MessageAnswer::Ok; // what Enter answers
};

using MessageResponder = std::function<MessageAnswer(const MessageRequest&)>;

// Shows a modal message box over parent and returns the button pressed.
MessageAnswer ShowMessage(QWidget* parent, const QString& text, const QString& title = QString(),
                          MessageButtons buttons = MessageButtons::Ok,
                          MessageAnswer defaultAnswer = MessageAnswer::Ok);

// A question whose buttons say what they do ("Discard", "Keep Editing"); Ok is the first.
MessageAnswer AskQuestion(QWidget* parent, const QString& text, const QString& okText,
                          const QString& cancelText, const QString& title = QString(),
                          MessageAnswer defaultAnswer = MessageAnswer::Ok);

// "FILE already exists. Do you want to replace it?", OK and Cancel, Cancel the default. True when
// the user chose to replace it.
bool ConfirmReplace(QWidget* parent, const QString& file, const QString& title);

// Asks before typed work is dropped: "Discard your changes to WHAT?", "Keep Editing" the default.
// True when the user chose to discard them.
bool ConfirmDiscard(QWidget* parent, const QString& what);

// Replaces the real message boxes until the returned guard goes away (tests only).
class ScopedMessageResponder {
  public:
    explicit ScopedMessageResponder(MessageResponder responder);
    ~ScopedMessageResponder();
    ScopedMessageResponder(const ScopedMessageResponder&) = delete;
    ScopedMessageResponder& operator=(const ScopedMessageResponder&) = delete;

  private:
    MessageResponder previous_;
};

} // namespace tessilor
