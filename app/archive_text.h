#pragma once
// Archive text (single-byte, Windows-1252) as the windows show it.

#include "iff/code_page.h"

#include <QString>

#include <string>

namespace tessilor {

inline QString ArchiveText(const std::string& text) {
    return QString::fromStdString(Windows1252ToUtf8(text));
}

} // namespace tessilor
