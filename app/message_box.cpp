#include "app/message_box.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace tessilor {

namespace {

MessageResponder& CurrentResponder() {
    static MessageResponder responder;
    return responder;
}

MessageAnswer Show(QWidget* parent, const MessageRequest& request) {
    if (CurrentResponder())
        return CurrentResponder()(request);
    QMessageBox box(QMessageBox::NoIcon, request.title, request.text,
                    request.buttons == MessageButtons::OkCancel
                        ? QMessageBox::Ok | QMessageBox::Cancel
                        : QMessageBox::Ok,
                    parent);
    box.setDefaultButton(QMessageBox::Ok);
    if (!request.okText.isEmpty())
        box.button(QMessageBox::Ok)->setText(request.okText);
    if (!request.cancelText.isEmpty() && box.button(QMessageBox::Cancel) != nullptr)
        box.button(QMessageBox::Cancel)->setText(request.cancelText);
    return box.exec() == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

} // namespace

MessageAnswer ShowMessage(QWidget* parent, const QString& text, const QString& title,
                          MessageButtons buttons) {
    return Show(parent,
                {text, title.isEmpty() ? QStringLiteral("Tessilor") : title, buttons, {}, {}});
}

MessageAnswer AskQuestion(QWidget* parent, const QString& text, const QString& okText,
                          const QString& cancelText, const QString& title) {
    return Show(parent, {text, title.isEmpty() ? QStringLiteral("Tessilor") : title,
                         MessageButtons::OkCancel, okText, cancelText});
}

bool ConfirmDiscard(QWidget* parent, const QString& what) {
    return AskQuestion(parent, QStringLiteral("Discard your changes to %1?").arg(what),
                       QStringLiteral("Discard"),
                       QStringLiteral("Keep Editing")) == MessageAnswer::Ok;
}

ScopedMessageResponder::ScopedMessageResponder(MessageResponder responder)
    : previous_(std::move(CurrentResponder())) {
    CurrentResponder() = std::move(responder);
}

ScopedMessageResponder::~ScopedMessageResponder() {
    CurrentResponder() = std::move(previous_);
}

} // namespace tessilor
