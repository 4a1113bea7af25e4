#pragma once
// The one setting Tessilor reads: the game's installation folder, from the system settings
// store. On Windows that is HKEY_LOCAL_MACHINE\Software\Orvane\The Kelmies, value InstallPath;
// elsewhere the system-wide settings file of organisation "Orvane", application "The Kelmies"
// (on Linux /etc/xdg/Orvane/The Kelmies.conf, key InstallPath).

#include <QString>

namespace tessilor {

// The installation folder, or "No Name" when the store holds no such value.
QString ReadInstallPath();

} // namespace tessilor
