/*
 * Routes every file and folder dialog through one responder slot. A test's installed responder
 * answers the request; otherwise a modal Qt (non-native) QFileDialog is built from it.
 * CommonDialog::Show adds the default suffix to a saved name that lacks one and derives the file
 * title. QtNameFilters turns the pipe-separated filter into Qt's strings. Nested guards restore
 * their predecessors correctly only when destroyed in reverse order of creation.
 */
#include "app/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace tessilor {

namespace {

// A function-local static, made on first use; an empty function means no responder is installed,
// so the real dialog is shown.
FileDialogResponder& CurrentResponder() {
    static FileDialogResponder responder;
    return responder;
}

QString AskTheUser(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent, request.mode == FileDialogMode::Open ? QStringLiteral("Open")
                               : request.mode == FileDialogMode::Folder
                                   ? QStringLiteral("Open Folder")
                                   : QStringLiteral("Save As"));
    // Qt's own dialog on every desktop: it shows the program's filter texts unchanged, adds no
    // extension to a typed name and replaces an existing file without a question, as the
    // thumbnail editor's save requires.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(QtNameFilters(request.filter));
    // An existing folder starts the dialog there; any other non-empty text is taken as a file's
    // path, and if that file's folder does not exist either, the dialog keeps its default folder.
    if (!request.initialFolder.isEmpty() && QFileInfo(request.initialFolder).isDir()) {
        dialog.setDirectory(request.initialFolder);
    } else if (!request.initialFolder.isEmpty()) {
        // A file's path: its folder, with the name ready to be taken.
        const QFileInfo suggested(request.initialFolder);
        if (suggested.absoluteDir().exists()) {
            dialog.setDirectory(suggested.absolutePath());
            dialog.selectFile(suggested.fileName());
        }
    }
    if (request.mode == FileDialogMode::Folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else if (request.mode == FileDialogMode::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) yields an empty text if no file was selected, the same as a cancel.
    return dialog.selectedFiles().value(0);
}

} // namespace

bool CommonDialog::Show(QWidget* parent, FileDialogMode mode) {
    const FileDialogRequest request{mode, filter, initialFolder};
    const QString chosen =
        CurrentResponder() ? CurrentResponder()(request) : AskTheUser(parent, request);
    fileName = chosen;
    // Example with suffix "iff": "/a/chair" becomes "/a/chair.iff", while "/a/chair.IFF" and
    // "/a/chair.old" stay as chosen.
    if (mode == FileDialogMode::Save && !chosen.isEmpty() && !defaultSuffix.isEmpty() &&
        QFileInfo(chosen).suffix().isEmpty())
        fileName += QLatin1Char('.') + defaultSuffix;
    fileTitle = fileName.isEmpty() ? QString() : QFileInfo(fileName).fileName();
    return !fileName.isEmpty();
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
    const FileDialogRequest request{FileDialogMode::Folder, QString(), start};
    if (CurrentResponder())
        return CurrentResponder()(request);
    QString chosen = AskTheUser(parent, request);
    (void)title; // the dialog names itself "Open Folder"
    return chosen;
}

QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Takes description and pattern in pairs; a last description without a pattern is dropped.
    // Example: "All Files (*.*)|*.*" gives "All Files (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.isEmpty())
                patterns << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
        }
        // With HideNameFilterDetails the dialog shows the description alone.
        filters << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

ScopedFileDialogResponder::ScopedFileDialogResponder(FileDialogResponder responder)
    : previous_(std::move(CurrentResponder())) {
    CurrentResponder() = std::move(responder);
}

ScopedFileDialogResponder::~ScopedFileDialogResponder() {
    CurrentResponder() = std::move(previous_);
}

} // namespace tessilor
