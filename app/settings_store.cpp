#include "app/settings_store.h"

#include <QSettings>

#include <optional>

#ifdef Q_OS_WIN
#include <string>

#include <windows.h>
#endif

namespace tessilor {

namespace {

#ifdef Q_OS_WIN
// A text value of the registry: the key is opened for querying, the value's size asked for
// first, the value read into a buffer of that size, and the key closed. Nothing when the key or
// the value cannot be read, or the value is no text.
std::optional<QString> RegistryText(HKEY hive, const wchar_t* key, const wchar_t* name,
                                    REGSAM view) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(hive, key, 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<QString> text;
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(opened, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        if (::RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                               &size) == ERROR_SUCCESS) {
            buffer.resize(size / sizeof(wchar_t));
            // The text ends at its terminating NUL, when the value holds one.
            if (const std::size_t end = buffer.find(L'\0'); end != std::wstring::npos)
                buffer.resize(end);
            text = QString::fromStdWString(buffer);
        }
    }
    ::RegCloseKey(opened);
    return text;
}
#endif

QSettings::Format& StoreFormat() {
    static QSettings::Format format = QSettings::NativeFormat;
    return format;
}

} // namespace

QSettings::Format SettingsFormat() {
    return StoreFormat();
}

void UseSettingsFilesForTests() {
    StoreFormat() = QSettings::IniFormat;
}

QString ReadInstallPath() {
#ifdef Q_OS_WIN
    if (StoreFormat() == QSettings::NativeFormat) {
        // The game is a 32-bit program: its installer writes the key in the 32-bit view of the
        // registry (WOW6432Node on a 64-bit system), which a 64-bit build reading the native view
        // would miss. The native view comes second, for a key written there by hand. The key is
        // only opened for querying: QSettings would make it where the user may write.
        for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            if (const std::optional<QString> folder = RegistryText(
                    HKEY_LOCAL_MACHINE, L"Software\\Orvane\\The Kelmies", L"InstallPath", view))
                return *folder;
        }
        return QStringLiteral("No Name");
    }
#endif
    const QSettings store(StoreFormat(), QSettings::SystemScope, QStringLiteral("Orvane"),
                          QStringLiteral("The Kelmies"));
    const QVariant value = store.value(QStringLiteral("InstallPath"));
    return value.isValid() ? value.toString() : QStringLiteral("No Name");
}

} // namespace tessilor

namespace tessilor {

namespace {

QSettings UserSettings() {
    return {StoreFormat(), QSettings::UserScope, QStringLiteral("Tessilor"),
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
