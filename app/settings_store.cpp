#include "app/settings_store.h"

#include <QSettings>

namespace tessilor {

QString ReadInstallPath() {
    const QSettings store(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Orvane"),
                          QStringLiteral("The Kelmies"));
    const QVariant value = store.value(QStringLiteral("InstallPath"));
    return value.isValid() ? value.toString() : QStringLiteral("No Name");
}

} // namespace tessilor
