#include "support/open_link.h"

#include <QDesktopServices>
#include <QUrl>

namespace tessilor {

QString MailLink(const QString& title) {
    return QStringLiteral("mailto:") + kMakerMailAddress + QStringLiteral("?subject=") + title;
}

void OpenLink(const QString& link) {
    // The answer is ignored: a link the desktop cannot open produces no message.
    (void)QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

} // namespace tessilor
