#include "app/settings_store.h"

#include <QSettings>

namespace tessilor {

QString ReadInstallPath() {
#ifdef Q_OS_WIN
    // The game is a 32-bit program: its key lies in the 32-bit view of the registry, which a
    // 64-bit build reading the native view would miss.
    const QSettings store(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Orvane\\The Kelmies"),
                          QSettings::Registry32Format);
#else
    const QSettings store(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Orvane"),
                          QStringLiteral("The Kelmies"));
#endif
    const QVariant value = store.value(QStringLiteral("InstallPath"));
    return value.isValid() ? value.toString() : QStringLiteral("No Name");
}

} // namespace tessilor

namespace tessilor {

namespace {

QSettings UserSettings() {
    return {QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tessilor"),
            QStringLiteral("Tessilor")};
}

const QString kRecentFilesKey = QStringLiteral("RecentFiles");

} // namespace

QStringList ReadRecentFiles() {
    QStringList paths = UserSettings().value(kRecentFilesKey).toStringList();
    paths.removeAll(QString());
    return paths.mid(0, kRecentFileCount);
}

void WriteRecentFiles(const QStringList& paths) {
    // Opening the newest archive again changes nothing: the file is not written (and flushed)
    // for it.
    const QStringList kept = paths.mid(0, kRecentFileCount);
    QSettings settings = UserSettings();
    if (settings.value(kRecentFilesKey).toStringList() != kept)
        settings.setValue(kRecentFilesKey, kept);
}

QStringList ReadRecentFolders() {
    QStringList paths = UserSettings().value(QStringLiteral("RecentFolders")).toStringList();
    paths.removeAll(QString());
    return paths.mid(0, kRecentFileCount);
}

void WriteRecentFolders(const QStringList& paths) {
    QSettings settings = UserSettings();
    const QStringList kept = paths.mid(0, kRecentFileCount);
    if (settings.value(QStringLiteral("RecentFolders")).toStringList() != kept)
        settings.setValue(QStringLiteral("RecentFolders"), kept);
}

QVariant ReadUserSetting(const QString& key) {
    return UserSettings().value(key);
}

void WriteUserSetting(const QString& key, const QVariant& value) {
    UserSettings().setValue(key, value);
}

QStringList WithRecentFile(QStringList paths, const QString& path) {
    paths.removeAll(path);
    paths.prepend(path);
    return paths.mid(0, kRecentFileCount);
}

} // namespace tessilor
