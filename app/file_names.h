#pragma once
// Between the window's file names (QString) and the archive core's, which are the system's own
// bytes. On Linux a name need not be valid UTF-8, and no QString holds such a name: a path that
// comes in as bytes (the command line, a dropped file's URL) is kept as bytes for every read, and
// only its shown text goes through a QString.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

#include <string>

namespace tessilor {

// The system's bytes for a name the window holds. On Windows the core takes UTF-8 and opens the
// file through its UTF-16 name; the ANSI code page could not hold every name.
inline std::string SystemFileName(const QString& name) {
#if defined(Q_OS_WIN)
    return name.toStdString();
#else
    return QFile::encodeName(name).toStdString();
#endif
}

// The text shown for the system's bytes; a byte that the system's encoding does not take shows
// as a replacement character.
inline QString ShownFileName(const std::string& name) {
#if defined(Q_OS_WIN)
    return QString::fromStdString(name);
#else
    return QFile::decodeName(QByteArray::fromStdString(name));
#endif
}

// The system's bytes for a local file's URL. On Linux the URL's path is the name's bytes with
// percent escapes, whatever they are; a QString in between would lose those that are not UTF-8.
inline std::string SystemFileName(const QUrl& url) {
#if defined(Q_OS_WIN)
    return SystemFileName(url.toLocalFile());
#else
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
#endif
}

} // namespace tessilor
