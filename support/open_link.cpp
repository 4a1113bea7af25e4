/*
 * MailLink builds a mailto link whose subject is the given title, and OpenLink hands a link to the
 * desktop and returns whether the desktop took it.
 */
#include "support/open_link.h"

#include <QDesktopServices>
#include <QUrl>

namespace tessilor {

QString MailLink(const QString& title) {
    return QStringLiteral("mailto:") + kMakerMailAddress + QStringLiteral("?subject=") + title;
}

bool OpenLink(const QString& link) {
    return QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

} // namespace tessilor
