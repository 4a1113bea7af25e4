/*
 * Show is the one place a message box is made: it hands the request to the installed responder if
 * there is one, otherwise it builds and runs a modal QMessageBox. ShowMessage, AskQuestion and the
 * two Confirm helpers only fill in a MessageRequest, with "Tessilor" for an empty title. The
 * responder is one static shared by every caller, so guards must end in the reverse order they
 * began.
 */
#include "app/message_box.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>

namespace tessilor {

namespace {

// Empty until a guard installs a responder; built on first use.
MessageResponder& CurrentResponder() {
    static MessageResponder responder;
    return responder;
}

MessageAnswer Show(QWidget* parent, const MessageRequest& request) {
    // A set responder answers alone: no box is built or shown.
    if (CurrentResponder())
        return CurrentResponder()(request);
    QMessageBox box(QMessageBox::NoIcon, request.title, request.text,
                    request.buttons == MessageButtons::OkCancel
                        ? QMessageBox::Ok | QMessageBox::Cancel
                        : QMessageBox::Ok,
                    parent);
    // Cancel is the default only for a two-button box that asks for it; a Cancel default on an
    // Ok-only box falls back to Ok, its only button.
    box.setDefaultButton(request.buttons == MessageButtons::OkCancel &&
                                 request.defaultAnswer == MessageAnswer::Cancel
                             ? QMessageBox::Cancel
                             : QMessageBox::Ok);
    // A button that says what it does loses the style's OK or Cancel picture, which would say
    // otherwise (a cross on "Keep Editing").
    if (!request.okText.isEmpty()) {
        box.button(QMessageBox::Ok)->setText(request.okText);
        box.button(QMessageBox::Ok)->setIcon(QIcon());
    }
    // An Ok-only box has no Cancel button, so cancelText is not applied there.
    if (!request.cancelText.isEmpty() && box.button(QMessageBox::Cancel) != nullptr) {
        box.button(QMessageBox::Cancel)->setText(request.cancelText);
        box.button(QMessageBox::Cancel)->setIcon(QIcon());
    }
    // Any result other than Ok counts as Cancel.
    return box.exec() == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

} // namespace

MessageAnswer ShowMessage(QWidget* parent, const QString& text, const QString& title,
                          MessageButtons buttons, MessageAnswer defaultAnswer) {
    return Show(parent, {.text = text,
                         .title = title.isEmpty() ? QStringLiteral("Tessilor") : title,
                         .buttons = buttons,
                         .okText = {},
                         .cancelText = {},
                         .defaultAnswer = defaultAnswer});
}

MessageAnswer AskQuestion(QWidget* parent, const QString& text, const QString& okText,
                          const QString& cancelText, const QString& title,
                          MessageAnswer defaultAnswer) {
    return Show(parent, {.text = text,
                         .title = title.isEmpty() ? QStringLiteral("Tessilor") : title,
                         .buttons = MessageButtons::OkCancel,
                         .okText = okText,
                         .cancelText = cancelText,
                         .defaultAnswer = defaultAnswer});
}

bool ConfirmReplace(QWidget* parent, const QString& file, const QString& title) {
    return ShowMessage(parent,
                       file + QStringLiteral(" already exists.\nDo you want to replace it?"), title,
                       MessageButtons::OkCancel, MessageAnswer::Cancel) == MessageAnswer::Ok;
}

bool ConfirmDiscard(QWidget* parent, const QString& what) {
    return AskQuestion(parent, QStringLiteral("Discard your changes to %1?").arg(what),
                       QStringLiteral("Discard"), QStringLiteral("Keep Editing"), QString(),
                       MessageAnswer::Cancel) == MessageAnswer::Ok;
}

// The current responder moves into previous_ before the new one is stored, so nested guards stack
// and each destructor restores the one it replaced.
ScopedMessageResponder::ScopedMessageResponder(MessageResponder responder)
    : previous_(std::move(CurrentResponder())) {
    CurrentResponder() = std::move(responder);
}

ScopedMessageResponder::~ScopedMessageResponder() {
    CurrentResponder() = std::move(previous_);
}

} // namespace tessilor
