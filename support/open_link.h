#pragma once
// OpenLink: hands a web or mail link to the desktop, which opens it with its default
// handler. The desktop's answer is ignored; nothing is reported to the user.

#include <QString>

namespace tessilor {

// The maker's web page and mail address (a reserved example domain).
inline const QString kMakerWebPage = QStringLiteral("https://www.example.com/vintrope/");
inline const QString kMakerMailAddress = QStringLiteral("vintrope@example.com");

// "mailto:" + the maker's address + "?subject=" + the title, appended unchanged.
QString MailLink(const QString& title);

void OpenLink(const QString& link);

} // namespace tessilor
