#pragma once
// "Save a Copy with New GUIDs...": a copy of an archive whose objects hold fresh GUIDs
// (objects/guid_clone.h). The main window offers it for the open archive, the Downloads browser
// for the archive of a row; both ask, write and report through this one function.

#include "app/file_dialog.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tessilor {

struct SavedCopy {
    std::string path; // the system's bytes
    QString shown;
    int objects = 0; // how many got a new GUID
};

// Asks where to save the copy of `source` (shown to the user as `shownSource`), starting in its
// folder, and writes it with GUIDs unique in `uniqueIn` (empty: the copy's own folder). Every
// failure and refusal is said in a message box; nothing when nothing was written.
std::optional<SavedCopy> SaveCopyWithNewGuids(QWidget* owner, CommonDialog& dialog,
                                              const std::string& source, const QString& shownSource,
                                              const std::vector<std::string>& uniqueIn = {});

inline const QString kCopyTitle = QStringLiteral("Save a Copy with New GUIDs");

} // namespace tessilor
