#pragma once
// OpenLink: hands a web or mail link to the desktop, which opens it with its default
// handler, and says whether the desktop took it: a click that does nothing is reported.

#include <QString>

namespace tessilor {

// The maker's web page and mail address (a reserved example domain).
inline const QString kMakerWebPage = QStringLiteral("https://www.example.com/vintrope/");
inline const QString kMakerMailAddress = QStringLiteral("vintrope@example.com");

// "mailto:" + the maker's address + "?subject=" + the title, appended unchanged.
QString MailLink(const QString& title);

bool OpenLink(const QString& link);

} // namespace tessilor
