#include "app/message_box.h"

#include <QMessageBox>

namespace tessilor {

namespace {

MessageResponder& CurrentResponder() {
    static MessageResponder responder;
    return responder;
}

} // namespace

MessageAnswer ShowMessage(QWidget* parent, const QString& text, const QString& title,
                          MessageButtons buttons) {
    const MessageRequest request{text, title.isEmpty() ? QStringLiteral("Tessilor") : title,
                                 buttons};
    if (CurrentResponder())
        return CurrentResponder()(request);
    QMessageBox box(QMessageBox::NoIcon, request.title, request.text,
                    buttons == MessageButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                        : QMessageBox::Ok,
                    parent);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

ScopedMessageResponder::ScopedMessageResponder(MessageResponder responder)
    : previous_(std::move(CurrentResponder())) {
    CurrentResponder() = std::move(responder);
}

ScopedMessageResponder::~ScopedMessageResponder() {
    CurrentResponder() = std::move(previous_);
}

} // namespace tessilor
