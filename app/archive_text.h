#pragma once
// Archive text (single-byte, Windows-1252) as the windows show it.

#include "iff/code_page.h"

#include <QString>

#include <string>

namespace tessilor {

inline QString ArchiveText(const std::string& text) {
    return QString::fromStdString(Windows1252ToUtf8(text));
}

// Archive text for a multi-line box, where a CR LF pair is one line break.
inline QString ArchiveLines(const std::string& text) {
    QString shown = ArchiveText(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

} // namespace tessilor
