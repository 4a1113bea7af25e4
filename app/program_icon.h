#pragma once
// The program's icon: warp and weft threads crossing on a dark blue square. The same pictures
// are installed for the desktop (data/icons); every window shows them.

#include <QIcon>

namespace tessilor {

// Every size of the icon, from the program's resources.
QIcon ProgramIcon();

} // namespace tessilor
