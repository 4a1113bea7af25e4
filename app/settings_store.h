#pragma once
// The one setting Tessilor reads: the game's installation folder, from the system settings
// store. On Windows that is HKEY_LOCAL_MACHINE\Software\Orvane\The Kelmies, value InstallPath,
// in the registry's 32-bit view (where the game's installer writes it), else in the native one;
// elsewhere the system-wide settings file of organisation "Orvane", application "The Kelmies"
// (on Linux /etc/xdg/Orvane/The Kelmies.conf, key InstallPath).

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tessilor {

// The installation folder, or "No Name" when the store holds no such value.
QString ReadInstallPath();

// The format of every store here: the system's own (the registry on Windows), or, after
// UseSettingsFilesForTests(), files in the folders that QSettings::setPath gives that format,
// which tests can empty (they cannot move the registry).
QSettings::Format SettingsFormat();
void UseSettingsFilesForTests();

} // namespace tessilor

namespace tessilor {

// The File menu's recent files: the last archives opened, newest first, at most four. They are
// the user's own, kept in the user's settings of Tessilor (on Linux
// ~/.config/Tessilor/Tessilor.conf), never in the system store above.
inline constexpr int kRecentFileCount = 4;
QStringList ReadRecentFiles();
void WriteRecentFiles(const QStringList& paths);

// The list after `path` was opened: it comes first, once, and the oldest fall off.
QStringList WithRecentFile(QStringList paths, const QString& path);

// The folders opened in the Downloads browser, kept as the recent files are.
QStringList ReadRecentFolders();
void WriteRecentFolders(const QStringList& paths);

// Any other value of the user's settings (a window's size and place, say).
QVariant ReadUserSetting(const QString& key);
void WriteUserSetting(const QString& key, const QVariant& value);

} // namespace tessilor
