#pragma once
// The main window's file dialog (CommonDialog1): a filter in the program's "description|pattern"
// form, an initial folder and, after it was shown, the chosen path and file name. Every file
// dialog of the program goes through one seam, as the message boxes do, so that tests can
// choose files: the desktop shows Qt's own file dialog, a test installs a responder.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace tessilor {

enum class FileDialogMode { Open, Save, Folder };

struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    QString filter;        // "Kelmies Object Files (*.IFF)|*.iff|All Files (*.*)|*.*"
    QString initialFolder; // empty: the dialog's own default folder
};

// Returns the chosen full path, or an empty text when the user cancelled.
using FileDialogResponder = std::function<QString(const FileDialogRequest&)>;

class CommonDialog {
  public:
    QString filter;
    // The folder to start in, or a file's path: its folder, with that name proposed.
    QString initialFolder;
    // For a save: the suffix ("iff", without the dot) given to a name chosen without one. Empty:
    // the name is taken exactly as chosen.
    QString defaultSuffix;
    QString fileName;  // the full path chosen last; empty after a cancelled dialog
    QString fileTitle; // its file name without the folder

    // Shows the dialog; false when the user cancelled (fileName is then empty).
    bool ShowOpen(QWidget* parent) { return Show(parent, FileDialogMode::Open); }
    bool ShowSave(QWidget* parent) { return Show(parent, FileDialogMode::Save); }

  private:
    bool Show(QWidget* parent, FileDialogMode mode);
};

// Asks for a folder, starting in `start`; empty when the user cancelled.
QString ChooseFolder(QWidget* parent, const QString& title, const QString& start);

// Qt name filters for a "description|pattern|description|pattern" filter: each description
// keeps its text, its pattern list follows in parentheses ("*.*" meaning every file, as "*").
QStringList QtNameFilters(const QString& filter);

// Replaces the real file dialogs until the guard goes away (tests only).
class ScopedFileDialogResponder {
  public:
    explicit ScopedFileDialogResponder(FileDialogResponder responder);
    ~ScopedFileDialogResponder();
    ScopedFileDialogResponder(const ScopedFileDialogResponder&) = delete;
    ScopedFileDialogResponder& operator=(const ScopedFileDialogResponder&) = delete;

  private:
    FileDialogResponder previous_;
};

} // namespace tessilor
